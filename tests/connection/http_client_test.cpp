/*
 * Drives HttpClient against local RawServer peers and checks three things: the exact request bytes
 * it writes, the wide text it returns, and the log lines it adds. The fixture points the shared
 * Logger at a per-process file for each test and restores the earlier file afterwards, so LogSize
 * can measure how much the log grew during one call. Each test binds a server first and copies its
 * port into client_ before any request method runs. Failures come back as text starting with
 * "ERROR:" and not as exceptions. The token builders are expected to hand back empty text instead.
 */
#include "connection/http_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "connection/file_test_util.h"
#include "connection/http_test_util.h"
#include "framework/base/logger.h"

namespace {

using http_test::RawReply;
using http_test::RawServer;
using http_test::Dribble;
using namespace std::chrono_literals;

class HttpClientTest : public ::testing::Test {
 protected:
  // Removing a file left by an earlier run with the same process id makes LogSize start from this
  // test's own lines only.
  void SetUp() override {
    log_ = std::filesystem::temp_directory_path() /
           ("http_client_test_" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(log_);
    // The previous path is kept so TearDown can hand the singleton logger back; without the
    // restore it would stay pointed at a file this test deletes.
    saved_log_ = nbase::Logger::Instance().GetLogFile();
    nbase::Logger::Instance().SetLogFile(log_);
    client_.host = "127.0.0.1";
    // Both limits are two seconds, long enough for a local server yet bounded if one hangs; some
    // tests tighten them.
    client_.SetTimeouts(2000ms, 2000ms);
  }
  void TearDown() override {
    nbase::Logger::Instance().SetLogFile(saved_log_);
    std::filesystem::remove(log_);
  }

  // Reads the whole log on every call; a missing or unreadable file counts as size zero, so
  // comparing sizes before and after a call shows whether anything was logged.
  std::size_t LogSize() const { return connection_test::ReadWholeFile(log_).size(); }

  std::filesystem::path log_;
  std::filesystem::path saved_log_;
  HttpClient client_;
};

// Each client's first line names where it talks to, not bare placeholders.
TEST_F(HttpClientTest, ItsFirstLogLineNamesTheHostAndPort) {
  // client_ was built with the fixture, before SetUp redirected the logger, so only this client's
  // first line can be in log_, and it must name this client's own default host and port.
  HttpClient other;
  const std::string log = connection_test::ReadWholeFile(log_);
  EXPECT_NE(log.find("Http Client: " + other.host + " " + std::to_string(other.port)), std::string::npos) << log;
  // A literal "{0}" in the log would be a format placeholder left unfilled.
  EXPECT_EQ(log.find("{0}"), std::string::npos) << log;
}

TEST_F(HttpClientTest, SendsTheRequestBytesOfEachBuilder) {
  // Content-Length 2 with the body {} makes a complete reply, so each call ends without waiting
  // for a time-out.
  RawServer server(RawReply{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"}});
  client_.port = static_cast<uint16_t>(server.port());

  client_.Get(client_.host, "/lumora/mall/kefu/verCheck?device=3");
  // The expected bytes pin the exact header spelling: no space after colons and Connection:close
  // on every request.
  EXPECT_EQ(server.LastRequest(),
            "GET /lumora/mall/kefu/verCheck?device=3 HTTP/1.1\r\nHost:127.0.0.1\r\nConnection:close\r\n\r\n");

  client_.PostForm(client_.host, "/lumora/mall/kefu/login", "loginName=a&passwd=b");
  // Content-Length:20 is the byte count of loginName=a&passwd=b, which is sent unchanged as the
  // body.
  EXPECT_EQ(server.LastRequest(),
            "POST /lumora/mall/kefu/login HTTP/1.1\r\nHost:127.0.0.1\r\n"
            "Content-Type:application/x-www-form-urlencoded\r\nContent-Length:20\r\nConnection:close\r\n\r\n"
            "loginName=a&passwd=b");
}

TEST_F(HttpClientTest, ReturnsHeadAndDecodedBody) {
  // The head comes back as received while the chunked body comes back decoded: sizes A (10) and 1A
  // (26) join into one 36-byte JSON text with the size lines and CRLFs removed.
  RawServer server(RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n",
                             "A\r\n{\"code\":1,\r\n", "1A\r\n\"data\":\"abcdefghijklmnop\"}\r\n", "0\r\n\r\n"},
                            5ms});
  client_.port = static_cast<uint16_t>(server.port());
  std::wstring reply = client_.Get(client_.host, "/x");
  EXPECT_EQ(reply,
            L"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n{\"code\":1,\"data\":\"abcdefghijklmnop\"}");
}

TEST_F(HttpClientTest, AnInterimReplyIsNotTheAnswer) {
  // The 103 head and its Link header must not appear in the result, which starts at the 200 status
  // line.
  RawServer server(RawReply{{"HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n",
                             "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"code\":1}"},
                            20ms});
  client_.port = static_cast<uint16_t>(server.port());
  EXPECT_EQ(client_.GetWithToken(client_.host, "/x"), L"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{\"code\":1}");
}

TEST_F(HttpClientTest, BadPeersGiveFailureTextsAndALogLine) {
  // A body of exactly kRecvBufferSize bytes plus the head cannot fit the receive bound, so the
  // reply must be refused as too large.
  std::string big_body(HttpClient::kRecvBufferSize, 'x');
  struct Case {
    const char* name;
    RawReply reply;
    // What Get returns: an exact text, or a prefix when exact is false.
    std::wstring expected;
    bool exact;
  } cases[] = {
      {"closed without a reply", RawReply{{}}, L"", true},
      {"reply cut in the middle", RawReply{{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"code\":1"}},
       L"ERROR: Reply cut short", true},
      {"body over the bound", RawReply{{"HTTP/1.1 200 OK\r\n\r\n" + big_body}}, L"ERROR: Reply too large", true},
      {"no reply before the time-out", RawReply{{}, 0ms, true}, L"ERROR: Reply timed out", true},
      {"headers then silence", RawReply{{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n{"}, 0ms, true},
       L"ERROR: Reply timed out", true},
      {"not http", RawReply{{"{\"code\":1,\"data\":{\"token\":\"t\"}}\r\n\r\n"}}, L"ERROR: Malformed reply", true},
      {"a byte now and then, past the reply limit", Dribble("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"),
       L"ERROR: Reply timed out", true},
  };
  // Tighter second and third limits than the fixture's keep the time-out cases short.
  client_.SetTimeouts(2000ms, 300ms, 1500ms);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case, so no connection or script left over from one case feeds the
    // next.
    RawServer server(c.reply);
    client_.port = static_cast<uint16_t>(server.port());
    std::size_t log_before = LogSize();
    std::wstring reply = client_.Get(client_.host, "/lumora/x");
    if (c.exact) {
      EXPECT_EQ(reply, c.expected);
    } else {
      EXPECT_EQ(reply.rfind(c.expected, 0), 0u) << std::string(reply.begin(), reply.end());
    }
    // No failure text may contain a brace: callers look for "{" to find JSON, so a partial body
    // such as {"code":1 must never leak through.
    EXPECT_EQ(reply.find(L'{'), std::wstring::npos);
    // Every kind of failure must add at least one log line.
    EXPECT_GT(LogSize(), log_before);
  }
}

TEST_F(HttpClientTest, ConnectionFailures) {
  // A port with no listener gives a refused connect; the text must carry a reason after " - ".
  client_.port = static_cast<uint16_t>(http_test::UnusedPort());
  std::wstring refused = client_.Get("127.0.0.1", "/x");
  EXPECT_EQ(refused.rfind(L"ERROR:", 0), 0u);
  EXPECT_NE(refused.find(L" - "), std::wstring::npos);
  // Names under the reserved .invalid domain never resolve, which gives the fixed host error.
  EXPECT_EQ(client_.Get("no-such-host.invalid", "/x"), L"ERROR: Invalid host");
}

TEST_F(HttpClientTest, TokenBuildersKeepOnlyStatus200) {
  struct Case {
    const char* name;
    std::string status_line;
    bool kept;
  } cases[] = {
      {"200", "HTTP/1.1 200 OK", true},
      {"401", "HTTP/1.1 401 Unauthorized", false},
      {"500 with json", "HTTP/1.1 500 Internal Server Error", false},
      {"200 only in the reason", "HTTP/1.1 302 see 200", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every status gets the same JSON body, so only the status code decides whether GetWithToken
    // keeps the reply.
    RawServer server(RawReply{{c.status_line + "\r\nContent-Length: 10\r\n\r\n{\"code\":1}"}});
    client_.port = static_cast<uint16_t>(server.port());
    // The last case has 200 only in the reason phrase, so keeping a reply needs the status number
    // itself to be 200.
    std::wstring token_reply = client_.GetWithToken(client_.host, "/x");
    EXPECT_EQ(!token_reply.empty(), c.kept);
    // The plain builder hands back any reply whole.
    EXPECT_NE(client_.Get(client_.host, "/x").find(L"{\"code\":1}"), std::wstring::npos);
  }
}

TEST_F(HttpClientTest, RefusesTargetsThatWouldBreakTheRequest) {
  RawServer server(RawReply{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"}});
  client_.port = static_cast<uint16_t>(server.port());
  // A target holding CR LF could add a header or a second request; it is refused before any
  // connect, which connections() of zero confirms.
  EXPECT_EQ(client_.Get(client_.host, "/x HTTP/1.1\r\nX-Injected: 1\r\n\r\nGET /y"), L"ERROR: Invalid request");
  // The token builder gives empty text for the same refusal instead of an error text.
  EXPECT_EQ(client_.GetWithToken(client_.host, "/x\r\nX-Injected: 1"), L"");
  EXPECT_EQ(server.connections(), 0);
}

// The exchanges on a window's roads end within a moment of their cancel
// flag, however the service holds them: the text says so, and it came
// before the service let go.
TEST_F(HttpClientTest, ACancelEndsTheExchangeUnderWay) {
  // A 200-byte body is long enough that a reply sent a byte at a time is still arriving when the
  // cancel comes.
  const std::string long_reply = "HTTP/1.1 200 OK\r\nContent-Length: 200\r\n\r\n" + std::string(200, 'x');
  struct Case {
    const char* name;
    RawReply reply;
    // Larger than the socket buffers: its send waits on a server that
    // reads nothing.
    bool large_request;
  };
  const Case cases[] = {
      {"reply held back", RawReply{{}, 0ms, true}, false},
      {"reply a byte at a time", Dribble(long_reply, 100ms), false},
      {"request never read", RawReply{{}, 0ms, false, true}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server(c.reply);
    client_.port = static_cast<uint16_t>(server.port());
    std::atomic<bool> cancel{false};
    client_.SetCancel(&cancel);
    // 8 << 20 makes about 8 MiB of query text, larger than the socket buffers, so the client's
    // send blocks on a server that reads nothing.
    const std::string path = c.large_request ? "/lumora/x?" + std::string(8 << 20, 'a') : "/lumora/x";
    std::wstring reply;
    {
      // Once the server has the request (or, reading nothing, the connection).
      http_test::SetFlagWhen exit(
          [&server, &c] { return c.large_request ? server.connections() > 0 : !server.LastRequest().empty(); },
          &cancel);
      reply = client_.Get(client_.host, path);
    }
    // All three ways of holding the exchange must end with the same cancel text.
    EXPECT_EQ(reply, L"ERROR: Cancelled");
  }
  // A set flag keeps an exchange from starting.
  RawServer server(RawReply{{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}"}});
  client_.port = static_cast<uint16_t>(server.port());
  // The flag is already set before the call.
  std::atomic<bool> cancel{true};
  client_.SetCancel(&cancel);
  EXPECT_EQ(client_.Get(client_.host, "/x"), L"ERROR: Cancelled");
  // Zero connections shows the set flag stopped the call before it connected.
  EXPECT_EQ(server.connections(), 0);
}

}  // namespace
