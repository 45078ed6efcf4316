// The local service host itself: what it answers, what it refuses, and
// that no input or scripted fault can hang or crash it.

#include "peer/peer_host.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <json/json.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "connection/file_test_util.h"
#include "connection/peer_link_test_util.h"
#include "core/service_settings.h"
#include "peer/peer_media_server.h"
#include "peer/peer_png.h"
#include "peer/peer_signature.h"
#include "peer/peer_url_codec.h"
#include "updater/update_settings.h"
#include "updater/update_startup.h"

namespace {

// Opens a TCP connection to the loopback address and sets `timeout_ms` as both the receive and the
// send time-out, so a later send or recv that waits too long returns an error instead of blocking.
// It returns the descriptor, or -1 when connect fails.
int Connect(int port, int timeout_ms) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Milliseconds are split into whole seconds and leftover microseconds. For example, 2500 ms
  // becomes {2, 500000}.
  timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // A refused connection closes the socket and returns -1. Exchange turns that into "CONNECT
  // FAILED", which the life tests compare against once the host has stopped.
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends the bytes and reads until the host closes (or the time-out).
std::string Exchange(int port, const std::string& request, int timeout_ms = 10000, bool* timed_out = nullptr) {
  // Every send and recv below shares this time-out. A host that neither answers nor closes makes
  // Exchange return after about `timeout_ms` of silence.
  int fd = Connect(port, timeout_ms);
  if (fd < 0) return "CONNECT FAILED";
  // This is a loop because send may take only part of a large body, such as the 20 MB upload. A
  // send error or zero stops sending, but whatever the host already answered is still read, for
  // example an early 413.
  for (size_t sent = 0; sent < request.size();) {
    // MSG_NOSIGNAL stops a host that closes mid-request from raising SIGPIPE and ending the test
    // process.
    ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  std::string reply;
  char buffer[65536];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    // Only a recv failure with EAGAIN or EWOULDBLOCK sets the flag; that is how SO_RCVTIMEO
    // reports expiry. A clean close (n == 0) leaves the flag alone, so a caller can tell "refused
    // and closed" apart from "kept waiting for more".
    if (n < 0 && timed_out != nullptr && (errno == EAGAIN || errno == EWOULDBLOCK)) *timed_out = true;
    // Zero means the host closed. The reply is everything received up to then, and it is empty for
    // the scripted faults that send nothing.
    if (n <= 0) break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return reply;
}

// The head holds the status line and headers up to the first blank line. The body holds everything
// after it. The status is the numeric code, and json is the body parsed as JSON when that
// succeeds.
struct Reply {
  int status = 0;
  std::string head;
  std::string body;
  Json::Value json;
};

Reply Parse(const std::string& raw) {
  Reply reply;
  // When there is no blank line, substr(0, npos) puts the whole text into head and body stays
  // empty. An empty `raw` gives an empty head, an empty body and status 0.
  size_t end = raw.find("\r\n\r\n");
  reply.head = raw.substr(0, end);
  reply.body = end == std::string::npos ? std::string() : raw.substr(end + 4);
  // The code is read only after "HTTP/1.1 ", and atoi stops at the following space: "HTTP/1.1 404
  // Not Found" gives 404. Any other start leaves status at 0.
  if (raw.compare(0, 9, "HTTP/1.1 ") == 0) reply.status = std::atoi(raw.c_str() + 9);
  Json::CharReaderBuilder builder;
  std::string errors;
  std::istringstream in(reply.body);
  // Parse errors are ignored. A body that is not JSON leaves json null, so `json["code"].asInt()`
  // in the checks gives 0 rather than throwing.
  Json::parseFromStream(builder, in, &reply.json, &errors);
  return reply;
}

// Returns wall-clock seconds since the epoch, the time base that mcode signatures carry.
int64_t Now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Each test gets a freshly started host with default options, so faults, agent status and
// transfers changed by one test never reach the next. `agent_` is the first demo agent; its token,
// password and ids drive the requests.
class PeerHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ASSERT in SetUp stops the test when the host cannot start, so no test body runs against
    // a port of 0.
    ASSERT_TRUE(host_.Start(peer::PeerOptions{}));
    // This is a copy taken at start. Later changes, such as the status set by setUserStatus, must
    // be read back through host_.state().
    agent_ = host_.state().Agents().front();
  }

  // Connection:close asks the host to end the connection after one reply, which ends Exchange's
  // read loop. The X-Token header is left out when `token` is empty, and the 401 cases depend on
  // that.
  std::string Get(const std::string& target, const std::string& token) {
    std::string request = "GET " + target + " HTTP/1.1\r\nHost:127.0.0.1\r\n";
    if (!token.empty()) request += "X-Token:" + token + "\r\n";
    return Exchange(host_.rest_port(), request + "Connection:close\r\n\r\n");
  }

  // The form body goes with its exact Content-Length. The mcode and X-Token headers appear only
  // when non-empty, so each case can drop either guard on its own.
  std::string Post(const std::string& target, const std::string& body, const std::string& token = "",
                   const std::string& mcode = "") {
    std::string request = "POST " + target + " HTTP/1.1\r\nHost:127.0.0.1\r\n";
    if (!mcode.empty()) request += "mcode:" + mcode + "\r\n";
    if (!token.empty()) request += "X-Token:" + token + "\r\n";
    request += "Content-Type:application/x-www-form-urlencoded\r\nContent-Length:" + std::to_string(body.size()) +
               "\r\nConnection:close\r\n\r\n" + body;
    return Exchange(host_.rest_port(), request);
  }

  // Signs the current time with the default ServiceSettings sign text. The tests expect a host
  // started with default PeerOptions to accept it.
  std::string Mcode() { return peer::MakeMcode(ui::ServiceSettings().sign_text, Now()); }

  peer::PeerHost host_;
  peer::PeerAgent agent_;
};

// MakeMcode yields the lower-hex MD5 of the sign text joined with the decimal time, then a dash,
// then the time. With a 300-second window, CheckMcode accepts a time 200 s ahead and refuses one
// 301 s behind. A wrong sign text, a missing or non-digit time, or an empty value are refused.
TEST(PeerSignatureTest, DigestsAndSignatures) {
  EXPECT_EQ(peer::Md5HexLower(""), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(peer::Md5HexLower("123456"), "e10adc3949ba59abbe56e057f20f883e");
  const std::string sign = "secret";
  const int64_t now = 1800000000;
  // Worked example: sign "secret" and time 1800000000 give Md5HexLower("secret1800000000") +
  // "-1800000000".
  EXPECT_EQ(peer::MakeMcode(sign, now), peer::Md5HexLower("secret1800000000") + "-1800000000");
  struct Case {
    const char* name;
    std::string mcode;
    bool ok;
  } cases[] = {
      {"fresh", peer::MakeMcode(sign, now), true},
      {"a little early", peer::MakeMcode(sign, now + 200), true},
      {"stale", peer::MakeMcode(sign, now - 301), false},
      {"other sign text", peer::MakeMcode("other", now), false},
      {"upper-case digest", "E" + peer::MakeMcode(sign, now).substr(1), false},
      {"no time", peer::Md5HexLower("secret"), false},
      {"time not digits", peer::Md5HexLower("secret1x") + "-1x", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE adds the case name to any failure, since all cases share one EXPECT.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(peer::CheckMcode(c.mcode, sign, now, 300), c.ok);
  }
}

TEST(PeerUrlCodecTest, DecodesWhatTheClientEncodes) {
  // Encoded CR LF decodes into a real line break; EncodedValuesArriveAsOneValue later sends that
  // value through a query. '+' becomes a space while "%2B" stays a literal plus. Malformed escapes
  // such as "%zz" or a trailing "%4" pass through unchanged.
  EXPECT_EQ(peer::PercentDecode("a%0D%0AX-Injected%3A%201"), "a\r\nX-Injected: 1");
  EXPECT_EQ(peer::PercentDecode("a+b%2Bc"), "a b+c");
  EXPECT_EQ(peer::PercentDecode("bad%zz%4"), "bad%zz%4");
  std::string all;
  // Covers all 256 byte values, NUL and bytes above 0x7F included, so encode then decode must
  // reproduce any byte string.
  for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
  EXPECT_EQ(peer::PercentDecode(peer::PercentEncode(all)), all);
}

// Sign-in compares `passwd` with the lower-hex MD5 of the agent's password. A wrong digest, the
// clear password, an unknown account or no fields all fail. Every outcome is HTTP 200; success or
// failure shows only as JSON code 1 or -1.
TEST_F(PeerHostTest, SignInChecksTheDigest) {
  const std::string digest = peer::Md5HexLower(agent_.password);
  struct Case {
    const char* name;
    std::string body;
    int code;
  } cases[] = {
      {"right digest", "loginName=" + agent_.login_name + "&passwd=" + digest, 1},
      {"account in upper case", "loginName=KEFU01&passwd=" + digest, 1},
      {"the clear password", "loginName=" + agent_.login_name + "&passwd=" + agent_.password, -1},
      {"upper-case digest", "loginName=" + agent_.login_name + "&passwd=E1DB6F0379E148A24BE84916D1457BD0", -1},
      {"unknown account", "loginName=nobody&passwd=" + digest, -1},
      {"no fields", "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply = Parse(Post("/lumora/mall/kefu/login", c.body));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json["code"].asInt(), c.code);
    if (c.code == 1) {
      EXPECT_EQ(reply.json["data"]["token"].asString(), agent_.token);
      EXPECT_EQ(reply.json["data"]["userId"].asString(), agent_.user_id);
      EXPECT_EQ(reply.json["data"]["storeId"].asString(), agent_.store_id);
      EXPECT_EQ(reply.json["data"]["nickname"].asString(), agent_.nickname);
      EXPECT_EQ(reply.json["data"]["avatar"].asString(), agent_.avatar);
    } else {
      // A refused sign-in must still give a reason in data.info, and the agent's token must appear
      // nowhere in the body.
      EXPECT_FALSE(reply.json["data"]["info"].asString().empty());
      EXPECT_EQ(reply.body.find(agent_.token), std::string::npos);
    }
  }
  // SetRefuseLogin makes even the right digest fail, and the given text comes back as the reason.
  host_.state().SetRefuseLogin(true, "账号已停用");
  Reply refused = Parse(Post("/lumora/mall/kefu/login", cases[0].body));
  EXPECT_EQ(refused.json["code"].asInt(), -1);
  EXPECT_EQ(refused.json["data"]["info"].asString(), "账号已停用");
}

// setUserStatus needs a known X-Token and also an mcode that is fresh and signed with the host's
// sign text. Missing or wrong either one gives HTTP 401 with code 401. Only the case with both is
// applied.
TEST_F(PeerHostTest, TokenAndSignatureGuardTheOperations) {
  const std::string body = "status=1&roleType=0";
  const std::string sign = ui::ServiceSettings().sign_text;
  struct Case {
    const char* name;
    std::string token;
    std::string mcode;
    int status;
  } cases[] = {
      {"no token", "", Mcode(), 401},
      {"unknown token", "0123", Mcode(), 401},
      {"no signature", agent_.token, "", 401},
      {"stale signature", agent_.token, peer::MakeMcode(sign, Now() - 3600), 401},
      {"signature with another text", agent_.token, peer::MakeMcode("x", Now()), 401},
      {"token and signature", agent_.token, Mcode(), 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply = Parse(Post("/lumora/mall/kefu/setUserStatus", body, c.token, c.mcode));
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.json["code"].asInt(), c.status == 200 ? 1 : 401);
  }
  // Only the accepted call changes the stored agent, whose status becomes "1", the value the body
  // sent.
  EXPECT_EQ(host_.state().Agents().front().status, "1");
  // getGoods is sent with a token and no mcode and still gets 200, while no token gives 401: this
  // read is guarded by the token alone.
  EXPECT_EQ(Parse(Get("/lumora/mall/kefu/getGoods?", "")).status, 401);
  EXPECT_EQ(Parse(Get("/lumora/mall/kefu/getGoods?", agent_.token)).status, 200);
  // Unknown operations and wrong methods get no demo data.
  EXPECT_EQ(Parse(Get("/lumora/mall/kefu/nothing", agent_.token)).status, 404);
  // A path outside the /lumora prefix gets 404 even with a valid token.
  EXPECT_EQ(Parse(Get("/other/mall/kefu/getGoods?", agent_.token)).status, 404);
  // Sign-in accepts POST only; a GET on that path gets 405 rather than 404.
  EXPECT_EQ(Parse(Get("/lumora/mall/kefu/login", "")).status, 405);
}

// Each case pairs one read operation with a check on the fields and JSON types the client reads.
// The loop applies the shared checks to every case: status, code, and a head without '{' or '['.
TEST_F(PeerHostTest, EveryReadOperationAnswersWithTheFieldsCallersRead) {
  // The first demo order supplies a customer id and an order number, so each query asks about data
  // the host holds.
  const peer::PeerOrder order = host_.state().Orders().front();
  const std::string customer = order.customer_id;
  struct Case {
    const char* name;
    std::string target;
    std::function<void(const Json::Value&)> check;
  } cases[] = {
      {"version check", "/lumora/mall/kefu/verCheck?device=3",
       [](const Json::Value& json) {
         // The record is a JSON text inside the reply.
         ASSERT_TRUE(json["data"]["info"].isString());
         Json::Value record;
         std::istringstream in(json["data"]["info"].asString());
         // parseFromStream returns false on bad JSON, so the ASSERT fails when the embedded record
         // text cannot be parsed.
         ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &record, nullptr));
         EXPECT_TRUE(record["code"].isString());
         EXPECT_TRUE(record.isMember("versions"));
         EXPECT_TRUE(record.isMember("content"));
       }},
      {"goods", "/lumora/mall/kefu/getGoods?",
       [](const Json::Value& json) {
         ASSERT_GT(json["data"]["list"].size(), 0u);
         for (const auto& goods : json["data"]["list"]) {
           for (const char* key : {"spuNo", "name", "title", "images", "publishDate"}) {
             EXPECT_TRUE(goods[key].isString()) << key;
           }
           for (const char* key : {"marketPrice", "singlePrice", "supplyPrice", "officalPrice"}) {
             EXPECT_TRUE(goods[key].isNumeric()) << key;
           }
           for (const char* key : {"goodType", "inventoryManner", "status", "inventory"}) {
             EXPECT_TRUE(goods[key].isInt()) << key;
           }
         }
       }},
      {"goods in chat", "/lumora/mall/kefu/getGoodInChat?spuId=9001",
       [](const Json::Value& json) { EXPECT_GT(json["data"]["list"].size(), 0u); }},
      {"orders of a customer", "/lumora/mall/kefu/getUserOrders?mallUserId=" + customer + "&storeId=9001&page=&pageSize=",
       [&](const Json::Value& json) {
         ASSERT_GT(json["data"]["list"].size(), 1u);
         for (const auto& item : json["data"]["list"]) {
           EXPECT_TRUE(item["orderStatus"].isInt());
           for (const char* key : {"orderNo", "orderAmount", "addDate", "payDate", "storeId"}) {
             EXPECT_TRUE(item[key].isString()) << key;
           }
           ASSERT_GT(item["goods"].size(), 0u);
           for (const auto& line : item["goods"]) {
             for (const char* key : {"images", "title", "params", "marketPrice", "couponAmount"}) {
               EXPECT_TRUE(line[key].isString()) << key;
             }
           }
         }
       }},
      {"order details", "/lumora/mall/kefu/getOrderInChat?orderNo=" + order.order_no,
       [&](const Json::Value& json) {
         // The order's delivery address object must carry these four fields as strings.
         for (const char* key : {"name", "mobile", "region", "addr"}) {
           EXPECT_TRUE(json["data"]["addr"][key].isString()) << key;
         }
         // The amount and the number of goods lines must match the host's own order record.
         EXPECT_EQ(json["data"]["orderAmount"].asString(), order.order_amount);
         EXPECT_EQ(json["data"]["goods"].size(), order.goods.size());
       }},
      {"agents", "/lumora/mall/kefu/getUserList",
       [](const Json::Value& json) {
         // More than one agent is needed; TransferAndStatusAreRecorded takes Agents()[1] as its
         // transfer target.
         ASSERT_GT(json["data"].size(), 1u);
         for (const auto& agent : json["data"]) {
           for (const char* key : {"userId", "nickName", "avatar"}) EXPECT_TRUE(agent[key].isString()) << key;
         }
       }},
      {"history", "/lumora/mall/kefu/getMsgs?mallUserId=" + customer + "&kfUserId=" + agent_.user_id,
       [&](const Json::Value& json) {
         ASSERT_GT(json["data"].size(), 0u);
         for (const auto& message : json["data"]) {
           // Every message returned must belong to the customer that was asked for.
           EXPECT_EQ(message["mallUserId"].asString(), customer);
           EXPECT_TRUE(message["msgType"].isInt());
           EXPECT_TRUE(message["createTime"].isIntegral());
           // Content is a JSON text the client parses a second time.
           Json::Value content;
           std::istringstream in(message["content"].asString());
           ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &content, nullptr));
           EXPECT_FALSE(content["fromName"].asString().empty());
           EXPECT_TRUE(content["imageIconUrl"].isString());
         }
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply = Parse(Get(c.target, agent_.token));
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.json["code"].asInt(), 1);
    // The client takes JSON from the first "{" and an upload address from
    // the first "[" of the whole reply: the head may hold neither.
    EXPECT_EQ(reply.head.find_first_of("{["), std::string::npos);
    c.check(reply.json);
  }
}

// Set equality is exact, so the demo orders must use each status value from 0 to 8 and no other.
TEST_F(PeerHostTest, OrdersCoverEveryStatus) {
  std::set<int> statuses;
  for (const auto& order : host_.state().Orders()) statuses.insert(order.order_status);
  EXPECT_EQ(statuses, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// A switch to a known agent is recorded as a (customer, agent) pair. A switch to the unknown id
// 999 gives code -1 and adds nothing, which leaves exactly one transfer.
TEST_F(PeerHostTest, TransferAndStatusAreRecorded) {
  const std::string other = host_.state().Agents()[1].user_id;
  EXPECT_EQ(Parse(Post("/lumora/mall/kefu/kfSwitch", "mallUserId=20001&switchKefuId=" + other, agent_.token, Mcode()))
                .json["code"]
                .asInt(),
            1);
  EXPECT_EQ(Parse(Post("/lumora/mall/kefu/kfSwitch", "mallUserId=20001&switchKefuId=999", agent_.token, Mcode()))
                .json["code"]
                .asInt(),
            -1);
  ASSERT_EQ(host_.state().Transfers().size(), 1u);
  EXPECT_EQ(host_.state().Transfers()[0], std::make_pair(std::string("20001"), other));
}

// A percent-encoded CR LF in a query value must decode into that one value rather than start a new
// header line. LastRequest gives the host's record of the latest request to the path.
TEST_F(PeerHostTest, EncodedValuesArriveAsOneValue) {
  const std::string value = "2026\r\nX-Injected: 1";
  Get("/lumora/mall/kefu/getOrderInChat?orderNo=" + peer::PercentEncode(value), agent_.token);
  auto seen = host_.state().LastRequest("/lumora/mall/kefu/getOrderInChat");
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->QueryValue("orderNo"), value);
  EXPECT_FALSE(seen->HasHeader("X-Injected"));
  // Header lookup ignores case: "x-token" finds the X-Token header that Get sent.
  EXPECT_EQ(seen->Header("x-token"), agent_.token);
}

// Builds a whole raw request: a "cache" text part, then an "uploadfile" part carrying the given
// file name and bytes, then the closing boundary. Content-Length counts the body exactly, so the
// host can read to its end.
std::string MultipartUpload(const std::string& file_name, const std::string& bytes) {
  const std::string boundary = "71b23e4066ed";
  std::string body = "--" + boundary +
                     "\r\nContent-Disposition: form-data; name=\"cache\"\r\nContent-Type: text/plain; "
                     "charset=UTF-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n1\r\n";
  body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"uploadfile\"; filename=\"" + file_name +
          "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
  // The CR LF before the closing delimiter belongs to the delimiter, and the upload test expects
  // the stored file to equal `bytes` without it.
  body += bytes + "\r\n--" + boundary + "--\r\n";
  return "POST /lumora/chat/uploadImage HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nAccept: */*\r\n"
         "Pragma: no-cache\r\nContent-Type: multipart/form-data; boundary=" +
         boundary + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// GET over TLS, trusting only `ca_file` and checking the name 127.0.0.1.
// Returns the reply, or "TLS FAILED".
std::string TlsGet(int port, const std::filesystem::path& ca_file, const std::string& path,
                   int timeout_ms = 10000) {
  // The peer must be verified. With an empty `ca_file` no trust anchor is loaded, so the host's
  // certificate cannot verify and the handshake fails.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  if (!ca_file.empty()) SSL_CTX_load_verify_locations(ctx, ca_file.c_str(), nullptr);
  int fd = Connect(port, timeout_ms);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), "127.0.0.1");
  std::string reply = "TLS FAILED";
  // The request is sent only after a successful handshake. "TLS FAILED" is cleared only then, so a
  // failed handshake differs from an empty answer.
  if (SSL_connect(ssl) == 1) {
    std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    SSL_write(ssl, request.data(), static_cast<int>(request.size()));
    reply.clear();
    char buffer[65536];
    int n;
    while ((n = SSL_read(ssl, buffer, sizeof buffer)) > 0) reply.append(buffer, static_cast<size_t>(n));
  }
  // The SSL object is freed before its socket is closed and before the context it was made from.
  SSL_free(ssl);
  close(fd);
  SSL_CTX_free(ctx);
  return reply;
}

// Uploads 20 MB of pseudo-random bytes, seeded with 7 so every run sends the same data. The file
// must be stored under media/ byte for byte and then served back over the TLS media port with the
// host's CA.
TEST_F(PeerHostTest, UploadIsStoredAndServedOverHttps) {
  std::string bytes(20 * 1024 * 1024, '\0');
  std::mt19937 random(7);
  // Each 32-bit draw is cut to its low byte.
  for (auto& b : bytes) b = static_cast<char>(random());
  // The boundary text inside the data must not end the part early.
  bytes.replace(1000, 16, "\r\n--71b23e4066ed");
  // The host takes its time over 20 MB on a busy machine: the guard against
  // a hang is long against that work.
  constexpr int kGuardMs = 120000;
  Reply reply = Parse(Exchange(host_.rest_port(), MultipartUpload("1734000000000.png", bytes), kGuardMs));
  ASSERT_EQ(reply.status, 200);
  // The client takes the upload address from the first '[' in the whole reply, so the head must
  // hold none.
  EXPECT_EQ(reply.head.find('['), std::string::npos);
  ASSERT_EQ(reply.json["data"].size(), 1u);
  const std::string address = reply.json["data"][0].asString();
  // rfind with position 0 works as a starts-with test: the address must begin with "/upload/".
  EXPECT_EQ(address.rfind("/upload/", 0), 0u) << address;
  EXPECT_NE(address.find(".png"), std::string::npos);
  // Compared as a flag: a failure must not print 20 MB.
  EXPECT_TRUE(connection_test::ReadWholeFile(host_.data_dir() / "media" / address.substr(1)) == bytes);

  // Media URLs put "/lumora" in front of the upload address.
  std::string fetched = TlsGet(host_.media_port(), host_.ca_file(), "/lumora" + address, kGuardMs);
  ASSERT_EQ(fetched.compare(0, 12, "HTTP/1.1 200"), 0) << fetched.substr(0, 100);
  // The body is everything after the first blank line, and it must equal all 20 MB.
  std::string body = fetched.substr(fetched.find("\r\n\r\n") + 4);
  EXPECT_EQ(body.size(), bytes.size());
  EXPECT_TRUE(body == bytes);
  // Without the host's certificate the handshake must fail.
  EXPECT_EQ(TlsGet(host_.media_port(), "", "/lumora" + address), "TLS FAILED");
}

// Client-given file names must not choose where a file lands. The stored name holds no slash or
// backslash and does not start with a dot. It keeps only the extension listed for each case, and
// the file sits directly under media/upload.
TEST_F(PeerHostTest, UploadNamesNeverLeaveTheUploadFolder) {
  struct Case {
    const char* name;
    std::string file_name;
    std::string extension;
  } cases[] = {
      {"climbing", "../../../../tmp/evil.png", ".png"},
      {"backslashes", "..\\..\\evil.sh", ".sh"},
      {"folder with a dot", "C:\\data.d\\file", ""},
      {"odd extension", "123.p/ng", ""},
      {"no name", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reply reply = Parse(Exchange(host_.rest_port(), MultipartUpload(c.file_name, "data")));
    ASSERT_EQ(reply.status, 200);
    std::string address = reply.json["data"][0].asString();
    // Drops the "/upload/" prefix (8 characters) to leave the bare stored name.
    std::string name = address.substr(std::string("/upload/").size());
    EXPECT_EQ(name.find_first_of("/\\"), std::string::npos) << address;
    EXPECT_NE(name.front(), '.');
    EXPECT_EQ(std::filesystem::path(name).extension().string(), c.extension);
    EXPECT_EQ(connection_test::ReadWholeFile(host_.data_dir() / "media" / "upload" / name), "data");
  }
  // Two uploads under the same client name keep both files.
  Reply first = Parse(Exchange(host_.rest_port(), MultipartUpload("1.png", "one")));
  Reply second = Parse(Exchange(host_.rest_port(), MultipartUpload("1.png", "two")));
  EXPECT_NE(first.json["data"][0].asString(), second.json["data"][0].asString());
}

// Each malformed upload must get 400 with no '[' in the body. Afterwards Uploads() must be empty,
// so none of them was recorded.
TEST_F(PeerHostTest, BrokenUploadsGetNoAddress) {
  const std::string good = MultipartUpload("1.png", "x");
  struct Case {
    const char* name;
    std::string request;
  } cases[] = {
      {"empty file", MultipartUpload("1.png", "")},
      {"no boundary", "POST /lumora/chat/uploadImage HTTP/1.1\r\nContent-Type: multipart/form-data\r\n"
                      "Content-Length: 3\r\n\r\nabc"},
      {"form post", "POST /lumora/chat/uploadImage HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                    "Content-Length: 3\r\n\r\na=b"},
      {"part never closed", good.substr(0, good.size() - 20) + "\r\n\r\n"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Keep the announced length honest for the cut request.
    if (std::string(c.name) == "part never closed") {
      size_t at = c.request.find("\r\n\r\n") + 4;
      // 16 is the length of "Content-Length: ", so `length_at` points at the first digit of the
      // value.
      size_t length_at = c.request.find("Content-Length: ") + 16;
      size_t length_end = c.request.find("\r\n", length_at);
      c.request.replace(length_at, length_end - length_at, std::to_string(c.request.size() - at));
    }
    Reply reply = Parse(Exchange(host_.rest_port(), c.request));
    EXPECT_EQ(reply.status, 400);
    EXPECT_EQ(reply.body.find('['), std::string::npos);
  }
  EXPECT_TRUE(host_.state().Uploads().empty());
}

// The demo avatar is served over TLS as image/png, starting with the PNG signature. Resolve maps a
// request path to a file under media/ and must return empty for every path in the list. Over the
// wire such a path gets 404.
TEST_F(PeerHostTest, MediaServesDemoPicturesAndNothingOutside) {
  std::string avatar = TlsGet(host_.media_port(), host_.ca_file(), "/lumora" + agent_.avatar);
  ASSERT_EQ(avatar.compare(0, 12, "HTTP/1.1 200"), 0);
  EXPECT_NE(avatar.find("Content-Type: image/png"), std::string::npos);
  EXPECT_EQ(avatar.substr(avatar.find("\r\n\r\n") + 4, 8), std::string("\x89PNG\r\n\x1a\n", 8));

  peer::MediaServer media(host_.state(), host_.data_dir() / "media");
  // The paths cover climbing out plainly and percent-encoded, a double slash, backslash climbs, a
  // bare folder, a dotted hidden name, and a file that does not exist.
  for (const char* path : {"/lumora/../peer_ca.pem", "/lumora/%2e%2e/peer_ca.pem", "/lumora/upload/..",
                           "/lumora//etc/passwd", "/lumora/images\\..\\..\\peer_ca.pem", "/lumora/images",
                           "/lumora/upload/.hidden.part", "/lumora/images/avatar/none.png"}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(media.Resolve(path).empty());
  }
  EXPECT_FALSE(media.Resolve("/lumora" + agent_.avatar).empty());
  EXPECT_EQ(TlsGet(host_.media_port(), host_.ca_file(), "/lumora/../peer_ca.pem").compare(0, 12, "HTTP/1.1 404"), 0);
}

// Each ScriptedFault shapes one getGoods reply. Setting times to 1 limits it to a single use, and
// the request after it must be served normally with code 1.
TEST_F(PeerHostTest, ScriptedFaultsShapeTheReply) {
  const std::string target = "/lumora/mall/kefu/getGoods?";
  struct Case {
    const char* name;
    peer::ScriptedFault fault;
    std::function<void(const std::string&)> check;
  } cases[] = {
      {"cut reply", {peer::ReplyFault::kCutReply},
       [](const std::string& raw) {
         Reply reply = Parse(raw);
         // stoul stops at the CR after the number. The announced length must exceed the body
         // actually received.
         size_t announced = std::stoul(reply.head.substr(reply.head.find("Content-Length: ") + 16));
         EXPECT_LT(reply.body.size(), announced);
       }},
      {"chunked, upper-case sizes", {peer::ReplyFault::kChunkedUpperCase},
       [](const std::string& raw) {
         EXPECT_NE(raw.find("Transfer-Encoding: chunked"), std::string::npos);
         // Chunk sizes are written in upper-case hex: "1A" announces 26 bytes.
         EXPECT_NE(raw.find("\r\n1A\r\n"), std::string::npos);
         // The chunked body must end with the zero-size chunk and its closing blank line.
         EXPECT_EQ(raw.substr(raw.size() - 5), "0\r\n\r\n");
       }},
      {"huge body", {peer::ReplyFault::kHugeBody, "", 0, 5u << 20},
       [](const std::string& raw) { EXPECT_EQ(Parse(raw).body.size(), 5u << 20); }},
      {"500 with JSON", {peer::ReplyFault::kStatus500Json},
       [](const std::string& raw) {
         Reply reply = Parse(raw);
         EXPECT_EQ(reply.status, 500);
         EXPECT_EQ(reply.json["code"].asInt(), 500);
       }},
      {"no brace", {peer::ReplyFault::kNoBrace},
       [](const std::string& raw) {
         EXPECT_EQ(Parse(raw).status, 200);
         EXPECT_EQ(raw.find('{'), std::string::npos);
       }},
      {"no reply", {peer::ReplyFault::kNoReply}, [](const std::string& raw) { EXPECT_EQ(raw, ""); }},
      {"status 401", {peer::ReplyFault::kStatusCode},
       [](const std::string& raw) {
         Reply reply = Parse(raw);
         EXPECT_EQ(reply.status, 401);
         EXPECT_EQ(reply.json["code"].asInt(), 401);
       }},
      {"raw bytes", {peer::ReplyFault::kRaw, "", 0, 0, "HTTP/1.1 200 OK\r\n\r\n[\"/x.png\"]"},
       [](const std::string& raw) { EXPECT_EQ(raw, "HTTP/1.1 200 OK\r\n\r\n[\"/x.png\"]"); }},
      {"slow but whole", {peer::ReplyFault::kSlowReply, "", 300},
       [](const std::string& raw) { EXPECT_EQ(Parse(raw).json["code"].asInt(), 1); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case is forced to a single use here, whatever its own value for times.
    c.fault.times = 1;
    host_.state().AddFault(c.fault);
    c.check(Get(target, agent_.token));
    // One use only: the next request is served normally.
    EXPECT_EQ(Parse(Get(target, agent_.token)).json["code"].asInt(), 1);
  }
}

// Two gated faults on the same path, each with times 1. The first request must be held by the
// fault added first, since opening `gate` releases it. The second request is then held by a gate
// that is never opened and ends only when the host stops.
TEST_F(PeerHostTest, AHeldReplyWaitsForItsGateOrTheHostsStop) {
  const std::string path = "/lumora/mall/kefu/getGoods";
  auto held_until_stop = std::make_shared<peer::ReplyGate>();
  auto gate = std::make_shared<peer::ReplyGate>();
  for (const auto& each : {gate, held_until_stop}) {
    peer::ScriptedFault held;
    held.path_prefix = path;
    held.times = 1;
    held.gate = each;
    host_.state().AddFault(held);
  }
  // Polls CountRequests every 5 ms for up to 10 s and reports whether `count` was reached. A
  // request that never arrives therefore fails the ASSERT instead of hanging the test.
  auto seen = [&](std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host_.state().CountRequests(path) < count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return host_.state().CountRequests(path) >= count;
  };
  auto first = std::async(std::launch::async, [&] { return Get(path + "?", agent_.token); });
  ASSERT_TRUE(seen(1));
  // Seen, and held until the gate opens.
  EXPECT_EQ(first.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  gate->Open();
  EXPECT_EQ(Parse(first.get()).json["code"].asInt(), 1);

  // A gate never opened holds its reply only until the host stops.
  auto second = std::async(std::launch::async, [&] { return Get(path + "?", agent_.token); });
  ASSERT_TRUE(seen(2));
  // Stop must release the held connection, closing it with nothing written, so the second Get
  // returns an empty string.
  host_.Stop();
  EXPECT_EQ(second.get(), "");
}

// This fault has no times value and matches by path prefix. It answers 500 on both getUserList
// calls, leaves getGoods at 200, and stops only after ClearFaults.
TEST_F(PeerHostTest, FaultsFollowTheirPathPrefix) {
  peer::ScriptedFault fault{peer::ReplyFault::kStatus500Json, "/lumora/mall/kefu/getUserList"};
  host_.state().AddFault(fault);
  EXPECT_EQ(Parse(Get("/lumora/mall/kefu/getUserList", agent_.token)).status, 500);
  EXPECT_EQ(Parse(Get("/lumora/mall/kefu/getUserList", agent_.token)).status, 500);
  EXPECT_EQ(Parse(Get("/lumora/mall/kefu/getGoods?", agent_.token)).status, 200);
  host_.state().ClearFaults();
  EXPECT_EQ(Parse(Get("/lumora/mall/kefu/getUserList", agent_.token)).status, 200);
}

// Collects every picture address the demo data names: agent and customer avatars, comma-separated
// goods images, and order line images. Each must resolve on the media server, and exactly one of
// them is written with the full media base URL.
TEST_F(PeerHostTest, EveryPictureTheDemoDataNamesIsServed) {
  std::vector<std::string> addresses;
  for (const auto& agent : host_.state().Agents()) addresses.push_back(agent.avatar);
  for (const auto& customer : host_.state().Customers()) addresses.push_back(customer.avatar);
  for (const auto& goods : host_.state().Goods()) {
    std::stringstream pieces(goods.images);
    std::string piece;
    while (std::getline(pieces, piece, ',')) addresses.push_back(piece);
  }
  for (const auto& order : host_.state().Orders()) {
    for (const auto& line : order.goods) addresses.push_back(line.images);
  }
  peer::MediaServer media(host_.state(), host_.data_dir() / "media");
  const std::string base = host_.media_base_url();
  int absolute = 0;
  // Taken by value so the absolute address can be cut down to its path.
  for (std::string address : addresses) {
    SCOPED_TRACE(address);
    // No avatar, no picture, or the empty piece after a trailing comma.
    if (address.empty()) continue;
    // Relative, so the client puts its media base in front; one goods
    // picture names the media server in full.
    if (address.compare(0, base.size(), base) == 0) {
      address = address.substr(base.size());
      ++absolute;
    }
    // After the base is cut off, no address may still hold "https"; all of them are relative.
    EXPECT_EQ(address.find("https"), std::string::npos);
    EXPECT_FALSE(media.Resolve("/lumora" + address).empty());
  }
  EXPECT_EQ(absolute, 1);
}

// A fault flagged as media affects only the media port: verCheck on the REST port still answers
// 200. The recorded requests carry a media flag telling which port served them.
TEST_F(PeerHostTest, MediaFaultsAndRequestsAreKeptApart) {
  peer::ScriptedFault cut{peer::ReplyFault::kCutReply, "/lumora/images/"};
  cut.media = true;
  host_.state().AddFault(cut);
  // The REST port ignores a media fault.
  EXPECT_EQ(Parse(Get("/lumora/mall/kefu/verCheck?device=3", "")).status, 200);
  Reply reply = Parse(TlsGet(host_.media_port(), host_.ca_file(), "/lumora" + agent_.avatar));
  // Same arithmetic as the cut-reply case: the announced length must exceed the body actually
  // received.
  size_t announced = std::stoul(reply.head.substr(reply.head.find("Content-Length: ") + 16));
  EXPECT_LT(reply.body.size(), announced);
  auto seen = host_.state().LastRequest("/lumora" + agent_.avatar);
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(seen->media);
  EXPECT_FALSE(host_.state().LastRequest("/lumora/mall/kefu/verCheck")->media);

  host_.state().ClearFaults();
  peer::ScriptedFault gone{peer::ReplyFault::kStatusCode, "/lumora/images/"};
  gone.media = true;
  // An earlier case showed that kStatusCode without a status answers 401. Here the status field
  // makes it answer 503.
  gone.status = 503;
  host_.state().AddFault(gone);
  EXPECT_EQ(Parse(TlsGet(host_.media_port(), host_.ca_file(), "/lumora" + agent_.avatar)).status, 503);
}

// Each malformed request must get its status and a closed connection within 3 s. `timed_out`
// catches a host that kept waiting instead.
TEST_F(PeerHostTest, BadRequestsAreRefusedAndTheHostGoesOn) {
  struct Case {
    const char* name;
    std::string request;
    int status;
  } cases[] = {
      {"not HTTP", "hello\r\n\r\n", 400},
      {"relative target", "GET lumora HTTP/1.1\r\n\r\n", 400},
      {"header without colon", "GET / HTTP/1.1\r\nbroken\r\n\r\n", 400},
      {"two lengths", "POST /lumora/mall/kefu/login HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400},
      {"length not a number", "POST /lumora/mall/kefu/login HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
      {"chunked request", "POST /lumora/mall/kefu/login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
      {"form over the bound", "POST /lumora/mall/kefu/login HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", 413},
      {"upload over the bound", "POST /lumora/chat/uploadImage HTTP/1.1\r\nContent-Length: 999999999999\r\n\r\n", 413},
      {"endless head", "GET / HTTP/1.1\r\nX: " + std::string(100 * 1024, 'a'), 413},
      // Lines end with CR LF only: a peer that reads a bare LF as a line end
      // would see other headers than one that does not.
      {"bare line feeds", "GET /lumora/mall/kefu/verCheck?device=3 HTTP/1.1\nHost:127.0.0.1\n\n", 400},
      {"one bare line feed", "GET /lumora/mall/kefu/verCheck?device=3 HTTP/1.1\r\nHost:h\nX-A:1\r\n\r\n", 400},
      {"bare line feed ending the request line", "GET /lumora/mall/kefu/verCheck HTTP/1.1\nHost:h\r\n\r\n", 400},
      {"bare carriage return", "GET /lumora/mall/kefu/verCheck HTTP/1.1\r\nHost:h\rX-A:1\r\n\r\n", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool timed_out = false;
    EXPECT_EQ(Parse(Exchange(host_.rest_port(), c.request, 3000, &timed_out)).status, c.status);
    EXPECT_FALSE(timed_out) << "the host waited for more instead of refusing";
  }
  // A client that goes away half-way through its body costs nothing.
  Exchange(host_.rest_port(), "POST /lumora/mall/kefu/login HTTP/1.1\r\nContent-Length: 100\r\n\r\nab", 200);
  EXPECT_EQ(Parse(Get("/lumora/mall/kefu/verCheck?device=3", "")).status, 200);
}

// Runs the updater's own version check against the host. It must read the code "37" as 37 and send
// a GET to verCheck with exactly the query "device=3" and a Host header of 127.0.0.1.
TEST_F(PeerHostTest, TheUpdatersVersionCheckIsAWellFormedRequest) {
  peer::PeerVersion version;
  version.code = "37";
  host_.state().SetVersion(version);
  updater::UpdateSettings settings;
  settings.rest_port = host_.rest_port();
  // getpid gives each process its own install folder. The folder is removed right after the check,
  // before any assertion can end the test.
  const auto install = std::filesystem::temp_directory_path() / ("peer_updater_" + std::to_string(::getpid()));
  std::filesystem::create_directories(install);
  updater::VersionInfo info;
  updater::CheckForUpdate(settings, install, &info);
  std::filesystem::remove_all(install);
  EXPECT_EQ(info.current_code, 37);
  std::optional<peer::SeenRequest> seen = host_.state().LastRequest("/lumora/mall/kefu/verCheck");
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->method, "GET");
  EXPECT_EQ(seen->query, "device=3");
  EXPECT_EQ(seen->QueryValue("device"), "3");
  EXPECT_EQ(seen->Header("Host"), "127.0.0.1");
}

// ApplyTo writes the host's loopback address, each port, the CA file and the sign text into the
// client settings. The host then accepts signatures made with that text and refuses, with 401,
// ones made with the default text.
TEST(PeerHostLifeTest, PointsClientSettingsAtItself) {
  peer::PeerOptions options;
  options.sign_text = "another shared text";
  peer::PeerHost host;
  ASSERT_TRUE(host.Start(options));
  ui::ServiceSettings settings;
  host.ApplyTo(&settings);
  EXPECT_EQ(settings.service_host, "127.0.0.1");
  EXPECT_EQ(settings.rest_port, host.rest_port());
  EXPECT_EQ(settings.media_port, host.media_port());
  EXPECT_EQ(settings.ws_port, host.ws_port());
  EXPECT_EQ(settings.update_port, host.update_port());
  EXPECT_EQ(settings.ca_file, host.ca_file().string());
  EXPECT_EQ(settings.sign_text, "another shared text");
  // The host checks signatures with the text it was given.
  auto agent = host.state().Agents().front();
  auto post = [&](const std::string& sign) {
    std::string body = "status=1&roleType=0";
    return Parse(Exchange(host.rest_port(),
                          "POST /lumora/mall/kefu/setUserStatus HTTP/1.1\r\nmcode:" + peer::MakeMcode(sign, Now()) +
                              "\r\nX-Token:" + agent.token + "\r\nContent-Length:" + std::to_string(body.size()) +
                              "\r\n\r\n" + body))
        .status;
  };
  EXPECT_EQ(post("another shared text"), 200);
  // The default text no longer matches the one the host was started with.
  EXPECT_EQ(post(ui::ServiceSettings().sign_text), 401);
}

// A kHoldOpen fault keeps the connection open without any reply. Stop must close it, so the client
// thread gets an empty reply and joins. A second Stop does no harm, rest_port reads 0 afterwards,
// and the old port refuses connections.
TEST(PeerHostLifeTest, StopEndsHeldConnectionsAndIsIdempotent) {
  peer::PeerHost host;
  ASSERT_TRUE(host.Start(peer::PeerOptions{}));
  // No path prefix is given, yet the verCheck request is still held.
  host.state().AddFault({peer::ReplyFault::kHoldOpen});
  int port = host.rest_port();
  std::string reply = "unset";
  std::thread client([&] { reply = Exchange(port, "GET /lumora/mall/kefu/verCheck?device=3 HTTP/1.1\r\n\r\n"); });
  // Waits until the host has recorded the request, so Stop runs while the connection is held.
  while (host.state().CountRequests("/lumora/mall/kefu/verCheck") == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  host.Stop();
  client.join();
  EXPECT_EQ(reply, "");
  host.Stop();
  EXPECT_EQ(host.rest_port(), 0);
  EXPECT_EQ(Exchange(port, "GET / HTTP/1.1\r\n\r\n"), "CONNECT FAILED");
}

// Start fails on a REST port that another host has already bound, and leaves rest_port at 0. Any
// bind address other than loopback is also refused: the wildcard, a LAN address, or text that is
// not an address.
TEST(PeerHostLifeTest, RefusesPortsInUseAndOutsideAddresses) {
  peer::PeerHost first;
  ASSERT_TRUE(first.Start(peer::PeerOptions{}));
  peer::PeerOptions same;
  same.rest_port = first.rest_port();
  peer::PeerHost second;
  EXPECT_FALSE(second.Start(same));
  EXPECT_EQ(second.rest_port(), 0);

  for (const char* address : {"0.0.0.0", "192.168.1.1", "not an address"}) {
    SCOPED_TRACE(address);
    peer::PeerOptions outside;
    outside.bind_address = address;
    peer::PeerHost host;
    EXPECT_FALSE(host.Start(outside));
  }
}

// The WebSocket upgrade answers 101 only for the token issued at sign-in; a made-up token gets
// some other reply.
TEST_F(PeerHostTest, ChatSocketTakesTheTokensOfTheSignIn) {
  ASSERT_GT(host_.ws_port(), 0);
  EXPECT_GT(host_.update_port(), 0);
  auto handshake = [&](const std::string& token) {
    std::string request = "GET /im?token=" + token +
                          "&uniqueId=1&device=3&pc=1&clientBizType=1&mapId=0 HTTP/1.1\r\n"
                          "Host: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    int fd = Connect(host_.ws_port(), 5000);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[1024] = {};
    // A single recv of at most 1023 bytes is enough, because only the start of the status line is
    // compared.
    ssize_t n = recv(fd, buffer, sizeof buffer - 1, 0);
    close(fd);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  };
  EXPECT_EQ(handshake(agent_.token).compare(0, 12, "HTTP/1.1 101"), 0);
  EXPECT_NE(handshake("forged").compare(0, 12, "HTTP/1.1 101"), 0);
}

// The program scripts/run starts, on free ports, with its printed lines
// ("name=value") read.
struct HostProgram {
  // `pid` is the child's id, `out` the read end of its stdout, and `lines` the parsed
  // name-to-value pairs.
  pid_t pid = -1;
  FILE* out = nullptr;
  std::map<std::string, std::string> lines;

  // Forks and runs orv_peer_host with port 0 for REST, WebSocket and update, plus any extra
  // arguments. It then reads stdout until five distinct names are parsed, and returns false if
  // output ends sooner or pipe or fork fail.
  bool Start(const std::vector<std::string>& extra) {
    const std::filesystem::path program = std::filesystem::path(ORV_INSTALL_TREE) / "orv_peer_host";
    std::vector<std::string> args = {program.string(), "--rest-port", "0", "--ws-port", "0", "--update-port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      // The child's stdout goes into the pipe that the parent reads.
      dup2(pipe_fds[1], STDOUT_FILENO);
      close(pipe_fds[0]);
      execv(argv[0], argv.data());
      // If execv fails, _exit(127) ends the child at once without running the parent's exit
      // handlers.
      _exit(127);
    }
    // The parent closes its write end so fgets sees end of file once the child exits, rather than
    // blocking.
    close(pipe_fds[1]);
    out = fdopen(pipe_fds[0], "r");
    char line[1024];
    while (lines.size() < 5 && std::fgets(line, sizeof line, out) != nullptr) {
      std::string text = line;
      size_t eq = text.find('=');
      // The value drops the last character of the line. For example, "rest_port=41234\n" gives key
      // "rest_port" and value "41234". Lines without '=' are skipped.
      if (eq != std::string::npos) lines[text.substr(0, eq)] = text.substr(eq + 1, text.size() - eq - 2);
    }
    return lines.size() == 5;
  }

  // SIGTERM; the exit status, or -1 when it did not exit by itself.
  int Stop() {
    // waitpid blocks until the child ends. A child ended by the signal itself is not WIFEXITED,
    // which gives -1; so 0 means it caught SIGTERM and exited normally with status 0.
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    std::fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// The program tests are skipped when the binary is not in the install tree.
bool ProgramBuilt() { return std::filesystem::exists(std::filesystem::path(ORV_INSTALL_TREE) / "orv_peer_host"); }

// Its lines name the settings to use, and SIGTERM ends it cleanly.
TEST(PeerHostProgramTest, PrintsItsSettingsAndEndsOnSigterm) {
  if (!ProgramBuilt()) GTEST_SKIP() << "orv_peer_host is not built";
  HostProgram host;
  ASSERT_TRUE(host.Start({}));
  for (const char* key : {"rest_port", "media_port", "ws_port", "update_port", "ca_file"}) {
    EXPECT_FALSE(host.lines[key].empty()) << key;
  }
  int rest_port = std::atoi(host.lines["rest_port"].c_str());
  EXPECT_EQ(Parse(Exchange(rest_port, "GET /lumora/mall/kefu/verCheck?device=3 HTTP/1.1\r\n\r\n")).status, 200);
  EXPECT_TRUE(std::filesystem::exists(host.lines["ca_file"]));
  // A zero exit status means the program handled SIGTERM and finished normally.
  EXPECT_EQ(host.Stop(), 0);
  // Its own temporary data folder goes with it.
  EXPECT_FALSE(std::filesystem::exists(host.lines["ca_file"]));
}

// scripts/run's flag: the agent who signs in is given the demo customers,
// who then write.
TEST(PeerHostProgramTest, DemoCustomersTalkToTheAgentWhoSignsIn) {
  // Both runs sign in "kefu01" over REST and open an agent link with the returned token. With
  // --demo-customers, six envelopes must arrive within 60 s and the first must have messageType
  // 801. Without the flag, fewer than six may arrive within 1 s.
  if (!ProgramBuilt()) GTEST_SKIP() << "orv_peer_host is not built";
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool customers;
  } cases[] = {{"off by default", {}, false}, {"on with the flag", {"--demo-customers"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostProgram host;
    ASSERT_TRUE(host.Start(c.args));
    const std::string body = "loginName=kefu01&passwd=" + peer::Md5HexLower("123456");
    const std::string login = "POST /lumora/mall/kefu/login HTTP/1.1\r\nHost:127.0.0.1\r\n"
                              "Content-Type:application/x-www-form-urlencoded\r\nContent-Length:" +
                              std::to_string(body.size()) + "\r\nConnection:close\r\n\r\n" + body;
    Reply reply = Parse(Exchange(std::atoi(host.lines["rest_port"].c_str()), login));
    const std::string token = reply.json["data"]["token"].asString();
    ASSERT_FALSE(token.empty());
    peertest::AgentLink link;
    ASSERT_TRUE(link.Open(std::atoi(host.lines["ws_port"].c_str()), token));
    // Five assignments, then the first message a few seconds later.
    const bool talked = link.WaitForCount(6, std::chrono::milliseconds(c.customers ? 60000 : 1000));
    EXPECT_EQ(talked, c.customers);
    if (c.customers) {
      EXPECT_EQ(link.Envelopes().front()["messageType"].asInt(), 801);
    }
    link.Close();
    EXPECT_EQ(host.Stop(), 0);
  }
}

// Walks EncodePng's output chunk by chunk. Each chunk is a 4-byte big-endian length, a 4-byte
// type, the data, and a CRC over type plus data. The chunks must be exactly IHDR, IDAT, IEND, and
// the IDAT data must inflate to rows of one filter byte plus 4 bytes per pixel.
TEST(PeerPngTest, WritesAValidPng) {
  const int size = 7;
  std::string png = peer::EncodePng(size, size, peer::DrawDisc(size, 10, 20, 30));
  ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Walk the chunks, checking each CRC, and inflate the image data.
  std::string idat;
  size_t at = 8;
  std::vector<std::string> types;
  // 12 bytes is the smallest chunk (length, type, CRC), so the loop stops when no full chunk
  // header remains.
  while (at + 12 <= png.size()) {
    auto u32 = [&](size_t p) {
      return (uint32_t(uint8_t(png[p])) << 24) | (uint32_t(uint8_t(png[p + 1])) << 16) |
             (uint32_t(uint8_t(png[p + 2])) << 8) | uint32_t(uint8_t(png[p + 3]));
    };
    uint32_t length = u32(at);
    // `typed` holds the type and the data, 4 + length bytes, which is exactly what the CRC covers.
    std::string typed = png.substr(at + 4, 4 + length);
    EXPECT_EQ(u32(at + 8 + length), crc32(0, reinterpret_cast<const Bytef*>(typed.data()), typed.size()));
    types.push_back(typed.substr(0, 4));
    if (types.back() == "IDAT") idat += typed.substr(4);
    at += 12 + length;
  }
  // The walk must end exactly at the last byte, with nothing trailing.
  EXPECT_EQ(at, png.size());
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  // 7 rows × (7 × 4 + 1) = 7 × 29 = 203 bytes of inflated data.
  std::vector<Bytef> raw(size * (size * 4 + 1));
  uLongf raw_size = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &raw_size, reinterpret_cast<const Bytef*>(idat.data()), idat.size()), Z_OK);
  EXPECT_EQ(raw_size, raw.size());
  // The centre pixel carries the disc's colour.
  const Bytef* centre = &raw[3 * (size * 4 + 1) + 1 + 3 * 4];
  EXPECT_EQ(centre[0], 10);
  EXPECT_EQ(centre[1], 20);
  EXPECT_EQ(centre[2], 30);
  // A pixel buffer of the wrong size must give an empty result. Here 3 bytes are passed for a 2×2
  // image, which at 4 bytes per pixel needs 16.
  EXPECT_TRUE(peer::EncodePng(2, 2, std::vector<uint8_t>(3)).empty());
}

}  // namespace
