/*
 * Checks that TraceSink::Redact swaps the values of secret-named keys for three stars across HTTP
 * headers, query strings, form bodies, JSON (also JSON escaped inside a JSON string) and free
 * text, and that it leaves look-alike words unchanged. It also checks that Trace writes nothing
 * until the shared sink is given a file, writes redacted lines while it has one, and stops once it
 * is given an empty path.
 */
#include "framework/base/trace.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace nbase {
namespace {

namespace fs = std::filesystem;

TEST(TraceRedact, SecretsBecomeStars) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // Each case shows one shape a secret takes: whether a value is quoted, numeric, escaped, empty
  // or made of non-ASCII text decides where its end is found.
  const Case cases[] = {
      {"request headers",
       "POST /lumora/x HTTP/1.1\r\nHost: h:19090\r\nX-Token:abc.DEF-123\r\nmcode: 99 88\r\nContent-Length: 2\r\n\r\n{}",
       "POST /lumora/x HTTP/1.1\r\nHost: h:19090\r\nX-Token:***\r\nmcode: ***\r\nContent-Length: 2\r\n\r\n{}"},
      {"websocket address", "ws://h:22345/im?token=ab12&mcode=FF00&mapId=0&uniqueId=X",
       "ws://h:22345/im?token=***&mcode=***&mapId=0&uniqueId=X"},
      {"form body", "username=bob&password=s%21cret&remember=1", "username=bob&password=***&remember=1"},
      {"json string with an escaped quote", R"({"token":"a\"b","name":"x"})", R"({"token":"***","name":"x"})"},
      {"json with blanks and upper case", R"({ "Password" : "p w", "Pwd":"q" })",
       R"({ "Password" : "***", "Pwd":"***" })"},
      {"json number", R"({"mcode":12345,"n":1})", R"({"mcode":***,"n":1})"},
      {"json carried inside a json string", R"({"data":"{\"pass_ward\":\"e10adc3949ba59abbe56e057f20f883e\"}"})",
       R"({"data":"{\"pass_ward\":\"***\"}"})"},
      {"digest after the key", "pwd e10adc3949ba59abbe56e057f20f883e ok", "pwd *** ok"},
      {"ini line", "passwd=abc def", "passwd=*** def"},
      {"non-ascii value", "登录 password=密码123 完成", "登录 password=*** 完成"},
      {"unterminated string", R"({"token":"abc)", R"({"token":"***)"},
      {"several in one line", "token=a token=b", "token=*** token=***"},
      {"every token of an address", "ws://h:22345/im?token=a1&uniqueId=X&token=b2&mapId=0&Token=c3",
       "ws://h:22345/im?token=***&uniqueId=X&token=***&mapId=0&Token=***"},
      {"an address inside a log line", "refused ws://h/im?token=a1 and ws://h/im?mapId=1&token=b2#f",
       "refused ws://h/im?token=*** and ws://h/im?mapId=1&token=***#f"},
      {"an empty token before a real one", "ws://h/im?token=&token=b2", "ws://h/im?token=&token=***"},
  };
  // SCOPED_TRACE puts the case name on any failure, so a mismatch says which shape broke.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TraceSink::Redact(c.input), c.expected);
  }
}

TEST(TraceRedact, OrdinaryTextIsLeftAlone) {
  // Near misses: keys that only contain a secret word, an empty value, and a hex run one digit
  // longer than a digest must all come back byte for byte.
  const char* kept[] = {
      "tokenizer=1&mytoken=2&token_type=bearer",
      "the token expired",
      "GET /api/token/refresh",
      "token=&x=1",
      "password 1234",  // not a digest: only 32 hex digits count without a separator
      "pwd e10adc3949ba59abbe56e057f20f883e0",
      R"({"userName":"bob","passwordHint":"pet"})",
      "",
  };
  for (const char* text : kept) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TraceSink::Redact(text), text);
  }
}

// The sink is a process-wide singleton, so this test relies on nothing having enabled it earlier
// in the run.
TEST(TraceSinkFile, OffUntilAFileIsSetAndRedactedWhenOn) {
  TraceSink& sink = TraceSink::Instance();
  ASSERT_FALSE(sink.IsEnabled()) << "tracing must be off by default";
  // The process id keeps parallel runs out of each other's folders, and remove_all clears anything
  // left behind so that the is_empty check below starts from an empty folder.
  fs::path folder = fs::temp_directory_path() / ("orv_trace_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::path file = folder / "trace.txt";

  Trace("before: token=abc");
  // With no file set, a trace line must not create or write anything.
  EXPECT_TRUE(fs::is_empty(folder));

  sink.SetFile(file);
  EXPECT_TRUE(sink.IsEnabled());
  Trace("sign-in password=hunter2");
  // The wide string is expected in the file as the same UTF-8 bytes as the narrow literal checked
  // below.
  Trace(std::wstring(L"文件创建成功。"));
  // An empty path turns tracing off again, so the "after" line must be missing from the file.
  sink.SetFile({});
  Trace("after: token=abc");

  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  // Only the redacted form may appear, with a newline added to each line; the raw secret must be
  // absent.
  EXPECT_NE(text.find("sign-in password=***\n"), std::string::npos) << text;
  EXPECT_NE(text.find("文件创建成功。\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.find("before"), std::string::npos);
  EXPECT_EQ(text.find("after"), std::string::npos);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace nbase
