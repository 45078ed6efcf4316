/*
 * Tests ReadIncomingEnvelope, which turns one received text, narrow or wide, into a verdict and,
 * on dispatch, the parsed tree and its routing keys. Envelope builds the texts, and LogCapture
 * points the singleton logger at a temporary file so a test can count the lines a read writes. The
 * cases cover key types, line endings, every skip verdict, nesting depth, the byte limit and where
 * it comes from, unknown kinds and a long mixed burst. A read uses the limit it is given, or else
 * the ServiceSettings singleton's.
 */
#include "messaging/incoming_envelope.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/service_settings.h"
#include "framework/base/logger.h"

namespace {

// kind, from and dest are spliced in as raw JSON, so callers pass "34" for a number or "\"34\""
// for a text. An empty msg_id leaves the key out entirely. content is a string holding the JSON
// {"msgString":"hi"}.
std::string Envelope(const std::string& kind, const std::string& msg_id, const std::string& from = "\"1001\"",
                     const std::string& dest = "\"5\"") {
  std::string text = "{\"messageType\":" + kind + ",\"fromType\":1,";
  if (!msg_id.empty()) text += "\"msgId\":\"" + msg_id + "\",";
  return text + "\"fromId\":" + from + ",\"destId\":" + dest + ",\"content\":\"{\\\"msgString\\\":\\\"hi\\\"}\"}";
}

// Captures the log lines written while it lives.
class LogCapture {
 public:
  // Any file left from an earlier run with the same process id is removed, so counts start at
  // zero. The logger is a single instance, so two captures alive at once would share it, and the
  // first destructor would turn it off for both. The loops below build one capture per pass.
  LogCapture()
      : file_(std::filesystem::temp_directory_path() / ("orv_incoming_" + std::to_string(getpid()) + ".log")) {
    std::filesystem::remove(file_);
    nbase::Logger::Instance().SetLogFile(file_);
  }
  ~LogCapture() {
    nbase::Logger::Instance().SetLogFile({});
    std::filesystem::remove(file_);
  }
  std::string Text() const {
    std::ifstream in(file_);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  int Count(const std::string& what) const {
    std::string text = Text();
    int count = 0;
    // Each search restarts one byte past the last hit, so overlapping matches are counted too.
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
  }

 private:
  std::filesystem::path file_;
};

// A kind that is not a whole number, or is too big for an int, reads as 0 rather than as a partial
// or wrapped value. For example, 4294967330 is 2^32 + 34, which a 32-bit cast would turn into 34.
// A non-text where a text belongs reads as empty. A dotted key is matched only as a whole name.
// fromType still reads 1 when the kind fails.
TEST(IncomingEnvelopeTest, RoutingKeysReadAsNumbersOrTexts) {
  struct Case {
    const char* name;
    std::string text;
    int kind;
    int from_type;
    std::string msg_id, from_id, dest_id;
  } cases[] = {
      {"numbers", Envelope("34", "a", "1001", "5"), 34, 1, "a", "1001", "5"},
      {"kind as text is the same kind", Envelope("\"34\"", "a"), 34, 1, "a", "1001", "5"},
      {"kind that is no whole number", R"({"messageType":"34x","fromType":"1"})", 0, 1, "", "", ""},
      {"kind that would wrap into 34", R"({"messageType":4294967330})", 0, 0, "", "", ""},
      {"missing keys", R"({"content":""})", 0, 0, "", "", ""},
      {"numeric msgId", R"({"messageType":801,"msgId":77})", 801, 0, "77", "", ""},
      {"object where a text belongs", R"({"messageType":33,"fromId":{"a":"1"}})", 33, 0, "", "", ""},
      {"dotted key is not a path", R"({"messageType":33,"a.b":"x","destId":"5"})", 33, 0, "", "", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IncomingEnvelope in = ReadIncomingEnvelope(c.text);
    // Every case dispatches, though several lack msgId or ids. The skip test rejects kind 34 with
    // no msgId, so the checks depend on the kind; kinds 0, 33 and 801 pass without them.
    ASSERT_EQ(in.verdict, IncomingVerdict::kDispatch);
    EXPECT_EQ(in.messageType, c.kind);
    EXPECT_EQ(in.fromType, c.from_type);
    EXPECT_EQ(in.msgId, c.msg_id);
    EXPECT_EQ(in.fromId, c.from_id);
    EXPECT_EQ(in.destId, c.dest_id);
  }
}

// The content's \\r\\n is an escape inside a JSON string, not a raw line break, so only the layout
// between tokens changes. Both variants must give the same tree as the LF text.
TEST(IncomingEnvelopeTest, CarriageReturnLinesReadLikeLineFeeds) {
  const std::string lf = "{\n\"messageType\": 34,\n\"msgId\": \"a\",\n\"fromId\": \"1001\",\n\"destId\": \"5\",\n"
                         "\"content\": \"{\\\"msgString\\\":\\\"a\\\\r\\\\nb\\\"}\"\n}";
  std::string crlf, cr;
  for (char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    cr += c == '\n' ? '\r' : c;
  }
  IncomingEnvelope base = ReadIncomingEnvelope(lf);
  ASSERT_EQ(base.verdict, IncomingVerdict::kDispatch);
  for (const std::wstring& text : {std::wstring(crlf.begin(), crlf.end()), std::wstring(cr.begin(), cr.end())}) {
    IncomingEnvelope in = ReadIncomingEnvelope(text);
    ASSERT_EQ(in.verdict, IncomingVerdict::kDispatch);
    EXPECT_EQ(in.tree, base.tree);
    EXPECT_EQ(in.messageType, 34);
    EXPECT_EQ(in.msgId, "a");
  }
}

// A skipped non-empty text writes exactly one "skipped" line, and the text itself is not logged,
// so the word SECRET planted in rejected texts must not appear. An empty text logs nothing. Under
// the 200-byte limit, a 200-character msgId alone pushes the text over.
TEST(IncomingEnvelopeTest, SkippedTextsAreLoggedWithoutTheirText) {
  struct Case {
    const char* name;
    std::string text;
    IncomingVerdict verdict;
  } cases[] = {
      {"empty queue", "", IncomingVerdict::kEmpty},
      {"not JSON", "SECRET hello {", IncomingVerdict::kNotJson},
      {"binary frame as hex", "00ff10SECRET", IncomingVerdict::kNotJson},
      {"array", "[1,2]", IncomingVerdict::kNotJson},
      {"bare string", "\"SECRET\"", IncomingVerdict::kNotJson},
      {"text without msgId", Envelope("34", ""), IncomingVerdict::kNoMsgId},
      {"picture with empty msgId", R"({"messageType":3,"msgId":"","fromId":"1","destId":"5"})",
       IncomingVerdict::kNoMsgId},
      {"fromId without digits", Envelope("34", "a", "\"SECRET\""), IncomingVerdict::kBadId},
      {"destId missing", R"({"messageType":803,"msgId":"a","fromId":"1"})", IncomingVerdict::kBadId},
      {"negative fromId", Envelope("16", "a", "\"-1\""), IncomingVerdict::kBadId},
      {"destId with a tail", Envelope("4", "a", "\"1\"", "\"5 OR 1\""), IncomingVerdict::kBadId},
      {"over the limit", Envelope("34", std::string(200, 'x')), IncomingVerdict::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    IncomingEnvelope in = ReadIncomingEnvelope(c.text, 200);
    EXPECT_EQ(in.verdict, c.verdict);
    EXPECT_EQ(log.Count("skipped"), c.verdict == IncomingVerdict::kEmpty ? 0 : 1) << log.Text();
    EXPECT_EQ(log.Count("SECRET"), 0);
  }
}

// Within the size limit, nesting deep enough to run the reader off the
// end of the UI thread's stack.
TEST(IncomingEnvelopeTest, DeeplyNestedTextIsSkippedNotACrash) {
  // With braces, each level adds `{"k":` plus a closing brace, six bytes, so 100000 levels make
  // about 600000 bytes. That is under the 1048576-byte default, so the rejection must come from
  // depth, not size.
  for (const char* open_close : {"[]", "{}"}) {
    SCOPED_TRACE(open_close);
    std::string text = R"({"messageType":34,"msgId":"a","fromId":"1","destId":"5","x":)";
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) text += open_close[0] == '[' ? "[" : "{\"k\":";
    text += "1";
    text += std::string(depth, open_close[1]);
    text += "}";
    ASSERT_LT(text.size(), kDefaultEnvelopeLimit);
    EXPECT_EQ(ReadIncomingEnvelope(text).verdict, IncomingVerdict::kNotJson);
  }
  // Nesting a sender may use is read.
  std::string shallow = R"({"messageType":34,"msgId":"a","fromId":"1","destId":"5","x":)";
  shallow += std::string(100, '[') + std::string(100, ']') + "}";
  EXPECT_EQ(ReadIncomingEnvelope(shallow).verdict, IncomingVerdict::kDispatch);
}

// The limit is inclusive: a text exactly at it dispatches, and a limit one byte lower rejects it,
// for both overloads.
TEST(IncomingEnvelopeTest, SizeLimitCountsTheWholeText) {
  std::string text = Envelope("34", "a");
  EXPECT_EQ(ReadIncomingEnvelope(text, text.size()).verdict, IncomingVerdict::kDispatch);
  EXPECT_EQ(ReadIncomingEnvelope(text, text.size() - 1).verdict, IncomingVerdict::kTooLarge);
  std::wstring wide(text.begin(), text.end());
  EXPECT_EQ(ReadIncomingEnvelope(wide, text.size()).verdict, IncomingVerdict::kDispatch);
  EXPECT_EQ(ReadIncomingEnvelope(wide, text.size() - 1).verdict, IncomingVerdict::kTooLarge);
  // The limit is on the UTF-8 bytes: three bytes per character here.
  std::wstring chinese = L"{\"messageType\":34,\"msgId\":\"" + std::wstring(100, L'字') + L"\"}";
  // The wide text is 129 characters, under 250, but in UTF-8 it is 27 + 300 + 2 = 329 bytes, so it
  // is rejected.
  EXPECT_EQ(ReadIncomingEnvelope(chinese, 250).verdict, IncomingVerdict::kTooLarge);
  EXPECT_EQ(kDefaultEnvelopeLimit, 1024u * 1024u);
}

// A read given no limit takes it from the loaded singleton, for both the narrow and the wide
// overload.
TEST(IncomingEnvelopeTest, TheLimitIsASetting) {
  ui::ServiceSettings defaults;
  EXPECT_EQ(defaults.envelope_limit, kDefaultEnvelopeLimit);
  const std::filesystem::path ini =
      std::filesystem::temp_directory_path() / ("orv_envelope_limit_" + std::to_string(getpid()) + ".ini");
  // The temporary stream is flushed and closed at the end of this statement, before Load opens the
  // file.
  std::ofstream(ini) << "[service]\nenvelope_limit=100\n";
  ui::ServiceSettings& settings = ui::ServiceSettings::Instance();
  // The singleton outlives this test, so its limit is put back; the final read shows the 100-byte
  // limit no longer applies.
  const std::uint64_t saved = settings.envelope_limit;
  ASSERT_TRUE(settings.Load(ini));
  std::filesystem::remove(ini);
  EXPECT_EQ(settings.envelope_limit, 100u);
  const std::string text = Envelope("34", std::string(100, 'x'));
  EXPECT_EQ(ReadIncomingEnvelope(text).verdict, IncomingVerdict::kTooLarge);
  EXPECT_EQ(ReadIncomingEnvelope(std::wstring(text.begin(), text.end())).verdict, IncomingVerdict::kTooLarge);
  settings.envelope_limit = saved;
  EXPECT_EQ(ReadIncomingEnvelope(text).verdict, IncomingVerdict::kDispatch);
}

// Kind 28 is logged as unknown because it is never received, and a missing kind is logged too.
// Acknowledgements, withdrawals and assignments pass silently. All of them dispatch.
TEST(IncomingEnvelopeTest, UnknownKindsAreLoggedAndStillDispatched) {
  struct Case {
    const char* name;
    std::string text;
    bool logged;
  } cases[] = {
      {"card kind is never received", Envelope("28", "a"), true},
      {"no kind", R"({"fromType":1,"msgId":"a"})", true},
      {"server acknowledgement", R"({"messageType":998,"fromType":3,"content":"{\"msgId\":\"a\"}"})", false},
      {"withdraw", R"({"messageType":32,"fromId":"x","destId":"y"})", false},
      {"customer assigned", R"({"messageType":801,"fromType":1})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_EQ(ReadIncomingEnvelope(c.text).verdict, IncomingVerdict::kDispatch);
    EXPECT_EQ(log.Count("unknown kind"), c.logged ? 1 : 0);
  }
}

// Each round adds six texts in a fixed order: a good one, cut JSON, all 256 byte values, one
// without msgId, one of unknown kind 4711 and one over the limit. Four of them are skipped, so 20
// rounds give 80 skips and 80 "skipped" lines. Kind 4711 dispatches and is logged once per round.
TEST(IncomingEnvelopeTest, BurstOfGoodAndBadTextsKeepsEveryGoodOneInOrder) {
  std::vector<std::wstring> burst;
  std::vector<std::string> good_ids;
  // The msgId alone is as long as the default limit, so the whole text exceeds it.
  std::string big = Envelope("34", "big" + std::string(kDefaultEnvelopeLimit, 'x'));
  std::string binary;
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  for (int round = 0; round < 20; ++round) {
    const std::string id = "good-" + std::to_string(round);
    good_ids.push_back(id);
    // Even rounds send kind 3 as a text and odd rounds send kind 34 as a number, so both key forms
    // appear among the good ids.
    std::string good = Envelope(round % 2 ? "34" : "\"3\"", id);
    burst.emplace_back(good.begin(), good.end());
    burst.push_back(L"{\"messageType\":34,\"msgId\":\"cut");
    burst.emplace_back(binary.begin(), binary.end());
    burst.push_back(L"{\"messageType\":34,\"fromId\":\"1\",\"destId\":\"5\"}");
    burst.push_back(L"{\"messageType\":4711,\"msgId\":\"u\"}");
    burst.emplace_back(big.begin(), big.end());
  }
  LogCapture log;
  std::vector<std::string> dispatched;
  int skipped = 0;
  for (const std::wstring& text : burst) {
    IncomingEnvelope in = ReadIncomingEnvelope(text);
    if (in.verdict != IncomingVerdict::kDispatch) {
      ++skipped;
    } else if (in.messageType != 4711) {
      dispatched.push_back(in.msgId);
    }
  }
  EXPECT_EQ(dispatched, good_ids);
  EXPECT_EQ(skipped, 20 * 4);
  EXPECT_EQ(log.Count("skipped"), 20 * 4);
  EXPECT_EQ(log.Count("unknown kind 4711"), 20);
}

}  // namespace
