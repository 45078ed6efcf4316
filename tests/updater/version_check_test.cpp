/*
 * Tests the updater's version check: parsing the service reply, deciding whether an update is
 * needed, the small HTTP client that fetches replies, and CheckForUpdate, which joins them against
 * a local PeerUpdateHost. Table-driven cases run under SCOPED_TRACE so a failing row names itself.
 * In the HTTP cases the host is given a raw reply, and the result is checked either for the body
 * after the first blank line or for an "ERROR:" prefix, which is how the client reports failure
 * here.
 */
#include "updater/version_check.h"

#include <gtest/gtest.h>

#include <climits>

#include "framework/base/string_util.h"
#include "peer/peer_update_host.h"
#include "updater/update_http_client.h"
#include "updater/update_startup.h"
#include "updater/zip_test_util.h"

namespace {

using updater::VersionInfo;
using updater::VersionReply;

// Wraps a JSON body in a minimal HTTP 200 reply and widens it to UTF-16, the form
// ParseVersionReply takes.
std::wstring Reply(const std::string& body) {
  return nbase::UTF8ToUTF16("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" + body);
}

TEST(VersionCheckTest, ParsesTheVersionReply) {
  // The rows show that info is a JSON string nested inside data and holds its own code, which may
  // be text or a number; a code without digits reads as 0; a brace in a header does not start the
  // JSON; and an empty reply, a connection error text, a missing or zero top-level code, and
  // broken or code-less info each map to their own VersionReply.
  struct Case {
    const char* label;
    std::wstring reply;
    VersionReply expected;
    // code and content are compared only for rows that expect kOk.
    int code;
    std::string content;
  } cases[] = {
      {"normal", Reply(R"({"code":1,"data":{"info":"{\"code\":\"12\",\"content\":\"a\\nb\"}"}})"), VersionReply::kOk,
       12, "a\nb"},
      {"code as text", Reply(R"({"code":"1","data":{"info":"{\"code\":\"7\"}"}})"), VersionReply::kOk, 7, ""},
      {"current without digits", Reply(R"({"code":1,"data":{"info":"{\"code\":\"v\"}"}})"), VersionReply::kOk, 0,
       ""},
      {"brace in a header", L"HTTP/1.1 200 OK\r\nX-A: {x}\r\n\r\n{\"code\":1,\"data\":{\"info\":\"{\\\"code\\\":3}\"}}",
       VersionReply::kOk, 3, ""},
      {"empty", L"", VersionReply::kEmpty, 0, ""},
      {"connection error", L"ERROR:111", VersionReply::kNoJson, 0, ""},
      {"code 0", Reply(R"({"code":0,"data":{"info":"{\"code\":\"12\"}"}})"), VersionReply::kRefused, 0, ""},
      {"no code", Reply(R"({"data":{"info":"{\"code\":\"12\"}"}})"), VersionReply::kRefused, 0, ""},
      {"not json", Reply("{code:1"), VersionReply::kBadInfo, 0, ""},
      {"no info", Reply(R"({"code":1,"data":{}})"), VersionReply::kBadInfo, 0, ""},
      {"info not json", Reply(R"({"code":1,"data":{"info":"{oops"}})"), VersionReply::kBadInfo, 0, ""},
      {"info without code", Reply(R"({"code":1,"data":{"info":"{\"content\":\"x\"}"}})"), VersionReply::kBadInfo,
       0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    VersionInfo info;
    EXPECT_EQ(updater::ParseVersionReply(c.reply, &info), c.expected);
    if (c.expected == VersionReply::kOk) {
      EXPECT_EQ(info.current_code, c.code);
      EXPECT_EQ(info.content, c.content);
    }
  }
}

TEST(VersionCheckTest, DecidesOnAnyDifference) {
  // The rows show the installed text read as a number: " 7" and "8a" give 7 and 8, so leading
  // space is skipped and reading stops at the first non-digit; "abc" gives 0; a value too large
  // for int reads as INT_MAX; any difference from the current code means an update.
  struct Case {
    std::wstring installed;
    int current;
    bool update;
  } cases[] = {
      {L"12", 12, false}, {L"12", 11, true}, {L"11", 12, true}, {L"", 5, true},
      {L" 7", 7, false},  {L"8a", 8, false}, {L"abc", 0, false}, {L"abc", 3, true},
      {L"99999999999999", INT_MAX, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.installed));
    EXPECT_EQ(updater::NeedsUpdate(c.installed, c.current), c.update);
  }
  // ReadDecimal keeps a leading minus, stops at the first non-digit, and clamps a value below
  // int's range to INT_MIN.
  EXPECT_EQ(updater::ReadDecimal("-3x"), -3);
  EXPECT_EQ(updater::ReadDecimal("-99999999999999999999"), INT_MIN);
}

TEST(VersionCheckTest, InstalledCodeIsCutToFourteenCharacters) {
  auto folder = updater_test::MakeTempFolder("version");
  auto ini = updater::ConfigIniPath(folder);
  updater_test::WriteTextFile(ini, "[config]\ncode=12345678901234567890\n");
  // Of the 20 digits only the first 14 are kept; the next write drops the code key, which gives an
  // empty string.
  EXPECT_EQ(updater::ReadInstalledCode(ini), L"12345678901234");
  updater_test::WriteTextFile(ini, "[config]\nname=x\n");
  EXPECT_EQ(updater::ReadInstalledCode(ini), L"");
  std::filesystem::remove_all(folder);
}

// Each Fetch registers a raw reply, with an optional delay, at the version-check path on a
// PeerUpdateHost and reads it through UpdateHttpClient pointed at the host's port.
class UpdateHttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.Start());
    client_.SetPort(host_.port());
    // Both limits at 2000 ms are well above the default 0 ms delay; the timeout test sets its own.
    client_.SetTimeouts(std::chrono::milliseconds(2000), std::chrono::milliseconds(2000));
  }
  std::wstring Fetch(const std::string& raw, int delay_ms = 0) {
    peer::UpdateResource r;
    r.raw_reply = raw;
    r.delay_ms = delay_ms;
    host_.SetResource("/lumora/mall/kefu/verCheck", r);
    return client_.Get("127.0.0.1", updater::kVersionCheckPath);
  }
  peer::PeerUpdateHost host_;
  updater::UpdateHttpClient client_;
};

TEST_F(UpdateHttpClientTest, ReadsBodiesByLengthOrChunks) {
  const std::string head = "HTTP/1.1 200 OK\r\n";
  // Length-framed bodies are taken as they are, even with lines that look like chunk sizes.
  // Chunked bodies are joined without their size lines: "3" takes {"a, then hex "b" = 11 takes
  // ":12345678}, giving {"a":12345678}. The header is matched in any case, and ";x=y" after the
  // size is ignored. With neither header the body runs until close. A body shorter than its length
  // or chunk, a reply that is not HTTP, and a 300000-byte body all give ERROR:.
  struct Case {
    const char* label;
    std::string raw;
    std::string body;  // empty: an "ERROR:" text is expected
  } cases[] = {
      {"length", head + "Content-Length: 7\r\n\r\n{\"a\":1}", "{\"a\":1}"},
      {"length keeps chunk-like lines", head + "Content-Length: 11\r\n\r\n{\r\n1f\r\n\"x\"}", "{\r\n1f\r\n\"x\"}"},
      {"chunked lower case", head + "Transfer-Encoding: chunked\r\n\r\n3\r\n{\"a\r\nb\r\n\":12345678}\r\n0\r\n\r\n",
       "{\"a\":12345678}"},
      {"chunked upper case and extension",
       head + "transfer-encoding: Chunked\r\n\r\nA;x=y\r\n0123456789\r\n0\r\n\r\n", "0123456789"},
      {"until close", head + "\r\n{\"b\":2}", "{\"b\":2}"},
      {"cut body", head + "Content-Length: 50\r\n\r\n{\"a\":", ""},
      {"cut chunk", head + "Transfer-Encoding: chunked\r\n\r\n10\r\n{\"a\"", ""},
      {"not http", "garbage", ""},
      {"too large", head + "Content-Length: 300000\r\n\r\n" + std::string(300000, 'x'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string text = nbase::UTF16ToUTF8(Fetch(c.raw));
    if (c.body.empty()) {
      EXPECT_EQ(text.rfind("ERROR:", 0), 0u) << text;
    } else {
      // The client returns the head as well, so the body is whatever follows the first blank line.
      ASSERT_NE(text.find("\r\n\r\n"), std::string::npos) << text;
      EXPECT_EQ(text.substr(text.find("\r\n\r\n") + 4), c.body);
    }
  }
}

TEST_F(UpdateHttpClientTest, RefusesAHostOrTargetThatWouldBreakTheRequest) {
  peer::UpdateResource r;
  r.raw_reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
  host_.SetResource("/x", r);
  // Each pair puts CR, LF or a space into the host or the target; Get must refuse before sending,
  // so the host counts no request, while the percent-encoded space goes through and returns the
  // raw reply unchanged.
  for (const auto& [host, path] : std::vector<std::pair<std::string, std::string>>{
           {"127.0.0.1", "/x HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET /x"},
           {"127.0.0.1", "/x?a=b c"},
           {"127.0.0.1\r\nX-Injected: 1", "/x"},
       }) {
    SCOPED_TRACE(path);
    EXPECT_EQ(client_.Get(host, path).rfind(L"ERROR:", 0), 0u);
  }
  EXPECT_EQ(host_.CountRequests("/x"), 0u);
  EXPECT_EQ(client_.Get("127.0.0.1", "/x?a=b%20c"), L"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
}

TEST_F(UpdateHttpClientTest, GivesUpOnSilentPeersAndClosedPorts) {
  client_.SetTimeouts(std::chrono::milliseconds(500), std::chrono::milliseconds(300));
  // Both limits are below the host's 3000 ms delay, so the wait ends in exactly ERROR:timeout.
  EXPECT_EQ(Fetch("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", 3000), L"ERROR:timeout");
  int port = host_.port();
  host_.Stop();
  client_.SetPort(port);
  std::wstring text = client_.Get("127.0.0.1", updater::kVersionCheckPath);
  // With the host stopped its port is closed: the refused connection gives ERROR: followed by an
  // error number, while a name under the reserved .invalid domain gives a bare ERROR:.
  EXPECT_EQ(text.rfind(L"ERROR:", 0), 0u);
  EXPECT_GT(text.size(), 6u) << "a refused connection carries its error number";
  EXPECT_EQ(client_.Get("no-such-host.invalid", "/"), L"ERROR:");
}

}  // namespace

namespace {

// CheckForUpdate asks the service at settings.rest_port and compares its code with the installed
// one: equal codes mean no update, while a newer, older or missing installed code means an update.
// info.current_code is filled with the service's 12 every time, and four rows make four requests.
TEST(UpdateStartupTest, EqualCodesDoNothingAnyDifferenceUpdates) {
  peer::PeerUpdateHost host;
  ASSERT_TRUE(host.Start());
  auto install = updater_test::MakeTempFolder("startup");
  updater::UpdateSettings settings;
  settings.rest_port = host.port();
  peer::UpdateResource reply;
  reply.content_type = "application/json";
  reply.body = R"({"code":1,"data":{"info":"{\"code\":\"12\",\"content\":\"fix\"}"}})";
  host.SetResource("/lumora/mall/kefu/verCheck", reply);

  struct Case {
    const char* label;
    std::string ini;
    bool update;
  } cases[] = {
      {"equal", "[config]\ncode=12\n", false},
      {"installed newer", "[config]\ncode=13\n", true},
      {"installed older", "[config]\ncode=11\n", true},
      {"no code", "[config]\nname=x\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    updater_test::WriteTextFile(updater::ConfigIniPath(install), c.ini);
    updater::VersionInfo info;
    EXPECT_EQ(updater::CheckForUpdate(settings, install, &info), c.update);
    EXPECT_EQ(info.current_code, 12);
  }
  EXPECT_EQ(host.CountRequests("/lumora/mall/kefu/verCheck"), 4u);

  // No answer at all: nothing to update to.
  host.Stop();
  updater::VersionInfo info;
  // With the host stopped no reply arrives, so CheckForUpdate reports nothing to update to.
  EXPECT_FALSE(updater::CheckForUpdate(settings, install, &info));
  std::filesystem::remove_all(install);
}

}  // namespace
