/*
 * Runs HttpClient's service calls against the scripted peer that PeerClientTest provides. Each
 * test then inspects the requests the peer recorded and the agent record held in AppContext.
 * Sign-in is checked for sending the password only as its Md5HexLower digest and for copying the
 * peer's agent fields into UserInfo. Every other call is checked for its path, its X-Token and
 * mcode headers and its values. Faults added to the peer's state make it answer with broken, slow
 * or oversized replies, and a trace capture checks that no token, digest or mcode value is written
 * to the traces.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "connection/file_test_util.h"
#include "connection/http_client.h"
#include "connection/http_test_util.h"
#include "core/app_context.h"
#include "core/digest_util.h"
#include "framework/base/string_util.h"

namespace {

using http_test::PeerClientTest;

// JSON is parsed from the first brace, so any head before it is skipped; with no brace a null
// value comes back, and parse errors are ignored, leaving the checks to fail on missing members.
Json::Value ReplyJson(const std::wstring& reply) {
  Json::Value root;
  std::size_t brace = reply.find(L'{');
  if (brace == std::wstring::npos) return root;
  std::string text = nbase::UTF16ToUTF8(reply.substr(brace));
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  reader->parse(text.data(), text.data() + text.size(), &root, &errors);
  return root;
}

// If AppContext holds no UserInfo, a function-local static is installed and stays for the rest of
// the process, so every test writes into the same record.
UserInfo& Agent() {
  static UserInfo fallback;
  if (AppContext::Instance().userInfo == nullptr) AppContext::Instance().userInfo = &fallback;
  return *AppContext::Instance().userInfo;
}

class HttpRestTest : public PeerClientTest {
 protected:
  void SetUp() override {
    PeerClientTest::SetUp();
    // Clearing the agent before each test keeps a token from one test's sign-in out of the next.
    Agent() = UserInfo();
  }
};

TEST_F(HttpRestTest, SignInSendsTheDigestAndFillsTheAgent) {
  ASSERT_EQ(client_.Login("kefu01", "123456"), 1);
  auto seen = peer_.state().LastRequest("/lumora/mall/kefu/login");
  ASSERT_TRUE(seen.has_value());
  // The password must arrive as its digest, and the plain password followed by a separator must
  // not appear anywhere in the body.
  EXPECT_EQ(seen->FormValue("passwd").value_or(""), Md5HexLower("123456"));
  EXPECT_EQ(seen->body.find("123456&"), std::string::npos);
  // Sign-in is sent without X-Token, since no token exists before it.
  EXPECT_FALSE(seen->HasHeader("X-Token"));

  auto agent = peer_.state().AgentByLogin("kefu01");
  ASSERT_TRUE(agent.has_value());
  EXPECT_EQ(nbase::UTF16ToUTF8(Agent().token), agent->token);
  EXPECT_EQ(nbase::UTF16ToUTF8(Agent().userId), agent->user_id);
  EXPECT_EQ(nbase::UTF16ToUTF8(Agent().storeId), agent->store_id);
  EXPECT_EQ(nbase::UTF16ToUTF8(Agent().nickname), agent->nickname);
  EXPECT_EQ(nbase::UTF16ToUTF8(Agent().avatar), agent->avatar);
  // headPath is expected to hold the same value as avatar.
  EXPECT_EQ(Agent().headPath, Agent().avatar);
  EXPECT_EQ(Agent().loginName, L"kefu01");
  // The stored password is the digest too, not the text that was typed.
  EXPECT_EQ(nbase::UTF16ToUTF8(Agent().password), Md5HexLower("123456"));
}

TEST_F(HttpRestTest, SignInOutcomes) {
  struct Case {
    const char* name;
    std::string raw_body;  // empty: the peer's own answer
    const char* password;
    int expected;
    const wchar_t* info;  // expected UserInfo.info, or null when unchanged
  } cases[] = {
      {"wrong password", "", "bad", -1, L"账号或密码错误"},
      {"other code", "{\"code\":2,\"data\":{}}", "123456", 2, nullptr},
      {"agent without avatar",
       "{\"code\":1,\"data\":{\"userId\":1,\"storeId\":2,\"token\":\"t\",\"nickname\":\"n\"}}", "123456", 0, nullptr},
      {"refusal without a reason", "{\"code\":-1,\"data\":{}}", "123456", 0, nullptr},
      {"code as text", "{\"code\":\"1\"}", "123456", 0, nullptr},
      {"no json", "service down", "123456", 0, nullptr},
      {"broken json", "{\"code\":1,", "123456", 0, nullptr},
  };
  // The expected codes show the rule: the peer's refusal of a bad password gives -1 and sets info,
  // another integer code such as 2 comes back as is, and a code 1 missing avatar, a -1 without a
  // message, a code sent as text, a body without JSON or broken JSON all give 0 with info
  // untouched.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Agent() = UserInfo();
    Agent().info = L"before";
    // Faults are cleared for each case, so only this case's scripted reply applies.
    peer_.state().ClearFaults();
    if (!c.raw_body.empty()) {
      peer::ScriptedFault fault;
      fault.fault = peer::ReplyFault::kRaw;
      fault.path_prefix = "/lumora/mall/kefu/login";
      // The length comes from the body, so the reply is well framed and only its body varies.
      fault.raw_reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.raw_body.size()) +
                        "\r\nConnection: close\r\n\r\n" + c.raw_body;
      peer_.state().AddFault(fault);
    }
    EXPECT_EQ(client_.Login("kefu01", c.password), c.expected);
    EXPECT_EQ(Agent().info, c.info ? std::wstring(c.info) : std::wstring(L"before"));
    // No outcome in the list may leave a token behind.
    EXPECT_TRUE(Agent().token.empty());
  }
  // An unresolvable host also gives 0.
  client_.host = "no-such-host.invalid";
  EXPECT_EQ(client_.Login("kefu01", "123456"), 0);
}

TEST_F(HttpRestTest, EveryOperationReachesTheServiceWithItsValues) {
  ASSERT_TRUE(SignIn());
  // Values come from the peer's seeded data, with the last agent as the transfer target.
  auto agent = *peer_.state().AgentByLogin("kefu01");
  auto customer = peer_.state().Customers().front();
  auto order = peer_.state().Orders().front();
  auto other = peer_.state().Agents().back();
  struct Case {
    const char* name;
    std::function<std::wstring()> call;
    std::string path;
    std::vector<std::pair<std::string, std::string>> values;  // query or form values the service must see
    bool signed_post;
    std::function<void(const Json::Value&)> check;  // what the callers read
  };
  std::vector<Case> cases = {
      {"setUserStatus", [&] { return client_.SetUserStatus(0, "1"); }, "/lumora/mall/kefu/setUserStatus",
       {{"status", "1"}, {"roleType", "0"}}, true, [](const Json::Value& j) { EXPECT_EQ(j["code"].asInt(), 1); }},
      {"kfSwitch", [&] { return client_.KfSwitch(customer.user_id, other.user_id); }, "/lumora/mall/kefu/kfSwitch",
       {{"mallUserId", customer.user_id}, {"switchKefuId", other.user_id}}, true,
       [](const Json::Value& j) { EXPECT_EQ(j["code"].asInt(), 1); }},
      {"getMsgs", [&] { return client_.GetMsgs(customer.user_id, agent.user_id); }, "/lumora/mall/kefu/getMsgs",
       {{"mallUserId", customer.user_id}, {"kfUserId", agent.user_id}}, false,
       [](const Json::Value& j) {
         EXPECT_EQ(j["code"].asInt(), 1);
         EXPECT_TRUE(j["data"].isArray());
       }},
      {"getGoodInChat", [&] { return client_.GetGoodInChat(agent.store_id); }, "/lumora/mall/kefu/getGoodInChat",
       {{"spuId", agent.store_id}}, false, [](const Json::Value& j) { EXPECT_TRUE(j.isMember("code")); }},
      {"getOrderInChat", [&] { return client_.GetOrderInChat(order.order_no); }, "/lumora/mall/kefu/getOrderInChat",
       {{"orderNo", order.order_no}}, false,
       [](const Json::Value& j) {
         EXPECT_TRUE(j["data"]["addr"].isMember("region"));
         EXPECT_TRUE(j["data"]["goods"].isArray());
         EXPECT_TRUE(j["data"].isMember("orderAmount"));
       }},
      {"getUserOrders", [&] { return client_.GetUserOrders(order.customer_id, agent.store_id); },
       "/lumora/mall/kefu/getUserOrders",
       {{"mallUserId", order.customer_id}, {"storeId", agent.store_id}, {"page", ""}, {"pageSize", ""}}, false,
       [](const Json::Value& j) {
         ASSERT_GT(j["data"]["list"].size(), 0u);
         EXPECT_TRUE(j["data"]["list"][0]["orderStatus"].isInt());
         EXPECT_TRUE(j["data"]["list"][0]["goods"].isArray());
       }},
      {"getGoods", [&] { return client_.GetWithToken(client_.host, HttpClient::kGoodsListTarget); },
       "/lumora/mall/kefu/getGoods", {}, false,
       [](const Json::Value& j) {
         ASSERT_GT(j["data"]["list"].size(), 0u);
         for (const char* key : {"spuNo", "name", "title", "images", "marketPrice", "singlePrice", "supplyPrice",
                                 "officalPrice", "goodType", "inventoryManner", "status", "inventory", "publishDate"})
           EXPECT_TRUE(j["data"]["list"][0].isMember(key)) << key;
       }},
      {"getUserList", [&] { return client_.GetWithToken(HttpClient::kAgentListTarget); },
       "/lumora/mall/kefu/getUserList", {}, false,
       [](const Json::Value& j) {
         ASSERT_GT(j["data"].size(), 0u);
         for (const char* key : {"userId", "nickName", "avatar"}) EXPECT_TRUE(j["data"][0].isMember(key)) << key;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring reply = c.call();
    ASSERT_FALSE(reply.empty());
    c.check(ReplyJson(reply));
    auto seen = peer_.state().LastRequest(c.path);
    ASSERT_TRUE(seen.has_value());
    // Every call, signed or not, must send the signed-in agent's token.
    EXPECT_EQ(seen->Header("X-Token"), agent.token);
    // Only the posts carry mcode, and their values are read from the form body; the other calls'
    // values are read from the query.
    EXPECT_EQ(seen->HasHeader("mcode"), c.signed_post);
    for (const auto& [key, value] : c.values) {
      auto got = c.signed_post ? seen->FormValue(key) : seen->QueryValue(key);
      ASSERT_TRUE(got.has_value()) << key;
      EXPECT_EQ(*got, value) << key;
    }
  }
  auto orders = peer_.state().LastRequest("/lumora/mall/kefu/getUserOrders");
  // The exact query also fixes the order of the pairs and shows empty page values are still sent.
  EXPECT_EQ(orders->query, "mallUserId=" + order.customer_id + "&storeId=" + agent.store_id + "&page=&pageSize=");
  // The goods target is sent with its trailing "?" and no pairs after it.
  EXPECT_EQ(peer_.state().LastRequest("/lumora/mall/kefu/getGoods")->target, "/lumora/mall/kefu/getGoods?");
}

TEST_F(HttpRestTest, TracesCarryNoSecrets) {
  // The capture covers both sign-in and a signed post, so token, digest and mcode value have all
  // been sent while it was active.
  connection_test::TraceCapture trace("http_rest_trace");
  ASSERT_TRUE(SignIn());
  ASSERT_FALSE(client_.SetUserStatus(0, "1").empty());
  std::string text = trace.Text();
  // Both markers must be present, so the absence checks below cannot pass on an empty trace.
  ASSERT_NE(text.find("HTTPSend:"), std::string::npos);
  ASSERT_NE(text.find("HTTPRevc:"), std::string::npos);
  EXPECT_EQ(text.find(nbase::UTF16ToUTF8(Agent().token)), std::string::npos);
  EXPECT_EQ(text.find(Md5HexLower("123456")), std::string::npos);
  auto seen = peer_.state().LastRequest("/lumora/mall/kefu/setUserStatus");
  ASSERT_TRUE(seen.has_value());
  // The mcode value of the recorded request must not be in the trace either.
  EXPECT_EQ(text.find(seen->Header("mcode")), std::string::npos);
}

TEST_F(HttpRestTest, VersionCheckNeedsNoSignIn) {
  // No SignIn runs first, so the call has no token to send.
  std::wstring reply = client_.VerCheck();
  Json::Value json = ReplyJson(reply);
  EXPECT_EQ(json["code"].asInt(), 1);
  EXPECT_TRUE(json["data"]["info"].isString());
  auto seen = peer_.state().LastRequest("/lumora/mall/kefu/verCheck");
  ASSERT_TRUE(seen.has_value());
  // The exact target, query included, is fixed.
  EXPECT_EQ(seen->target, "/lumora/mall/kefu/verCheck?device=3");
  EXPECT_FALSE(seen->HasHeader("X-Token"));
  EXPECT_FALSE(seen->HasHeader("mcode"));
}

TEST_F(HttpRestTest, AnInjectedOrderNumberStaysOneValue) {
  ASSERT_TRUE(SignIn());
  const std::string hostile = "2024\r\nX-Injected: 1\r\n\r\nGET /lumora/x HTTP/1.1";
  client_.GetOrderInChat(hostile);
  auto seen = peer_.state().LastRequest("/lumora/mall/kefu/getOrderInChat");
  ASSERT_TRUE(seen.has_value());
  // The whole string comes back as a single orderNo value, so its CR, LF, spaces and request line
  // were encoded and not sent raw.
  EXPECT_EQ(seen->QueryValue("orderNo").value_or(""), hostile);
  EXPECT_FALSE(seen->HasHeader("X-Injected"));
  // No request for the smuggled path ever reached the peer.
  EXPECT_EQ(peer_.state().CountRequests("/lumora/x"), 0u);

  // A sign-in name with pair separators stays one value too.
  client_.Login("kefu01&passwd=x", "123456");
  // A name holding & and = stays one loginName value and adds no passwd pair.
  EXPECT_EQ(peer_.state().LastRequest("/lumora/mall/kefu/login")->FormValue("loginName").value_or(""),
            "kefu01&passwd=x");
}

TEST_F(HttpRestTest, TokenCallsGiveEmptyTextOnFailures) {
  ASSERT_TRUE(SignIn());
  struct Case {
    const char* name;
    peer::ReplyFault fault;
  } cases[] = {
      {"status 500 with json", peer::ReplyFault::kStatus500Json},
      {"cut reply", peer::ReplyFault::kCutReply},
      {"no reply", peer::ReplyFault::kNoReply},
      {"body over the bound", peer::ReplyFault::kHugeBody},
      {"slow reply past the time-out", peer::ReplyFault::kSlowReply},
      {"reply without a brace", peer::ReplyFault::kNoBrace},
  };
  // The 300ms second limit is shorter than the 1000ms delay given to the slow-reply fault below.
  client_.SetTimeouts(std::chrono::milliseconds(2000), std::chrono::milliseconds(300));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.state().ClearFaults();
    peer::ScriptedFault fault;
    fault.fault = c.fault;
    // Only the slow fault gets a delay; the others answer at once.
    fault.delay_ms = c.fault == peer::ReplyFault::kSlowReply ? 1000 : 0;
    peer_.state().AddFault(fault);
    // The empty text, or for a 200 without JSON a text without "{": either
    // way every caller sees a failed request.
    std::wstring reply = client_.GetWithToken(client_.host, HttpClient::kGoodsListTarget);
    EXPECT_EQ(reply.find(L'{'), std::wstring::npos);
    // The no-brace fault is a 200 without JSON, so its text may be non-empty yet still holds no
    // brace.
    if (c.fault != peer::ReplyFault::kNoBrace) {
      EXPECT_EQ(reply, L"");
    }
  }
  peer_.state().ClearFaults();
  peer::ScriptedFault chunked;
  chunked.fault = peer::ReplyFault::kChunkedUpperCase;
  peer_.state().AddFault(chunked);
  // Upper-case chunk sizes must still decode into a JSON object.
  Json::Value json = ReplyJson(client_.GetWithToken(client_.host, HttpClient::kGoodsListTarget));
  EXPECT_TRUE(json.isObject());

  // A signed-out client sends no token and the service refuses it.
  peer_.state().ClearFaults();
  // With the token cleared the peer refuses the call, and the token builder gives empty text.
  Agent().token.clear();
  EXPECT_EQ(client_.GetWithToken(client_.host, HttpClient::kGoodsListTarget), L"");
}

}  // namespace
