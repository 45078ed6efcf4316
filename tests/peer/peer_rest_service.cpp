/*
 * Answers the client's REST calls from the shared PeerState. Serve reads one request with a
 * per-path body limit, records it, takes any scripted fault for its path, and hands the computed
 * answer and the fault to SendAnswer. Answer strips the "/lumora" prefix and dispatches. Sign-in,
 * version check and upload go straight to their handlers. Every other operation is looked up in a
 * route table, checked for method, and passed through Authorize before its handler runs. Handlers
 * read or change data only through PeerState's locked accessors and build jsoncpp values that
 * WriteJson turns into compact UTF-8 text.
 */
#include "peer/peer_rest_service.h"

#include <json/json.h>

#include <chrono>

#include "framework/base/logger.h"
#include "peer/peer_fault_player.h"
#include "peer/peer_http_message.h"
#include "peer/peer_listener.h"
#include "peer/peer_signature.h"
#include "peer/peer_stream.h"

namespace peer {

namespace {

// Builds the getMsgs payload: code 1 and a data array with one object per message, kept in the
// order given. An empty history still yields an empty array rather than a null "data".
Json::Value HistoryReplyValue(const std::vector<PeerHistoryMessage>& messages) {
  Json::Value value;
  value["code"] = 1;
  value["data"] = Json::Value(Json::arrayValue);
  for (const auto& message : messages) {
    Json::Value item;
    item["direction"] = message.direction;
    item["mallUserId"] = message.customer_id;
    item["msgId"] = message.msg_id;
    item["content"] = message.content;
    item["msgType"] = message.msg_type;
    // The explicit cast picks jsoncpp's 64-bit integer overload for the int64_t time.
    item["createTime"] = static_cast<Json::Int64>(message.create_time);
    value["data"].append(item);
  }
  return value;
}

}  // namespace

std::string HistoryReplyBody(const std::vector<PeerHistoryMessage>& messages) {
  // Uses the builder's default settings, so its text is indented, unlike the compact text of
  // WriteJson.
  return Json::writeString(Json::StreamWriterBuilder(), HistoryReplyValue(messages));
}

namespace {

constexpr const char* kPrefix = "/lumora";
constexpr const char* kUploadPath = "/lumora/chat/uploadImage";
constexpr const char* kJsonType = "application/json;charset=UTF-8";
// Body cap for every path except the upload, applied while the request is read.
constexpr size_t kMaxFormBody = 1024 * 1024;
// The client refuses files over 50 MB; the multipart texts add a few
// hundred bytes. Anything far beyond is a runaway client.
constexpr size_t kMaxUploadBody = 64 * 1024 * 1024;
// How far a signature's time may stray from ours.
constexpr int64_t kSignatureWindowSeconds = 300;

std::string WriteJson(const Json::Value& value) {
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  writer["precision"] = 10;
  return Json::writeString(writer, value);
}

HttpAnswer JsonReply(int status, const Json::Value& value) { return {status, kJsonType, WriteJson(value)}; }

// Application-level outcome: HTTP 200 always, with the success or refusal carried in "code" (1 or
// -1 here).
HttpAnswer Result(int code, const std::string& msg) {
  Json::Value value;
  value["code"] = code;
  value["msg"] = msg;
  return JsonReply(200, value);
}

// Transport-level refusal: the same number serves as the HTTP status and the body's "code", e.g.
// 401 for a bad token.
HttpAnswer Failure(int status, const std::string& msg) {
  Json::Value value;
  value["code"] = status;
  value["msg"] = msg;
  return JsonReply(status, value);
}

// Only plain digit strings of up to 18 characters convert. Any such value fits int64, so stoll
// cannot throw. Anything else, e.g. "" or "12a", gives 0.
Json::Int64 DecimalOrZero(const std::string& text) {
  if (text.empty() || text.size() > 18) return 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
  }
  return std::stoll(text);
}

Json::Value GoodsLineJson(const PeerGoodsLine& line) {
  Json::Value value;
  value["images"] = line.images;
  value["title"] = line.title;
  value["params"] = line.params;
  value["marketPrice"] = line.market_price;
  value["couponAmount"] = line.coupon_amount;
  return value;
}

Json::Value OrderJson(const PeerOrder& order) {
  Json::Value value;
  value["orderNo"] = order.order_no;
  value["orderAmount"] = order.order_amount;
  value["addDate"] = order.add_date;
  value["payDate"] = order.pay_date;
  value["storeId"] = order.store_id;
  value["orderStatus"] = order.order_status;
  value["goods"] = Json::Value(Json::arrayValue);
  // The goods array is created first so an order without lines still sends [] rather than null.
  for (const auto& line : order.goods) value["goods"].append(GoodsLineJson(line));
  return value;
}

Json::Value GoodsJson(const PeerGoods& goods) {
  Json::Value value;
  value["spuNo"] = goods.spu_no;
  value["name"] = goods.name;
  value["title"] = goods.title;
  value["images"] = goods.images;
  value["marketPrice"] = goods.market_price;
  value["singlePrice"] = goods.single_price;
  value["supplyPrice"] = goods.supply_price;
  value["officalPrice"] = goods.offical_price;
  value["goodType"] = goods.good_type;
  value["inventoryManner"] = goods.inventory_manner;
  value["status"] = goods.status;
  value["inventory"] = goods.inventory;
  value["publishDate"] = goods.publish_date;
  return value;
}

}  // namespace

RestService::RestService(PeerState& state, std::string sign_text, std::filesystem::path media_root)
    : state_(state), sign_text_(std::move(sign_text)), uploads_(std::move(media_root)) {}

// Handles exactly one request on the stream. The caller closes the connection afterwards.
void RestService::Serve(Stream& stream, Listener& listener) {
  RequestLimits limits;
  // Uploads may carry up to 64 MiB; every other path is held to 1 MiB before the body is read.
  limits.body_limit = [](const SeenRequest& request) {
    return request.path == kUploadPath ? kMaxUploadBody : kMaxFormBody;
  };
  SeenRequest request;
  RequestRead read = ReadHttpRequest(stream, limits, &request);
  // The peer went away before a full request arrived, so there is nobody to answer.
  if (read == RequestRead::kClosed) return;
  if (read != RequestRead::kOk) {
    // An oversized body gets 413; every other read failure gets 400, answered directly without
    // recording the request or taking a fault.
    int status = read == RequestRead::kTooLarge ? 413 : 400;
    QLOG_WAR("peer", L"rest: refused a request ({0})") << status;
    stream.WriteAll(HttpReply(status, kJsonType, Failure(status, ReasonPhrase(status)).body));
    return;
  }
  // Recorded before the fault is taken, so tests see requests even when the reply is faulted.
  state_.RecordRequest(request);
  // Consumes one use of the first matching fault, or yields kNone. The normal answer is still
  // computed and passed along with it.
  ScriptedFault fault = state_.TakeFault(request.path);
  SendAnswer(Answer(request), fault, stream, listener, state_);
}

// Decides whether a routed call may run and on whose behalf. When checks are off, neither token
// nor signature is inspected.
std::optional<PeerAgent> RestService::Authorize(const SeenRequest& request, bool needs_mcode, HttpAnswer* reply) {
  std::optional<PeerAgent> agent = state_.AgentByToken(request.Header("X-Token"));
  if (!state_.CheckAuth()) {
    if (agent) return agent;
    auto agents = state_.Agents();
    // Without checks, an unknown or missing token is treated as the first demo agent.
    return agents.front();
  }
  if (!agent) {
    QLOG_APP("peer", L"rest: {0} refused: no valid token") << request.path;
    *reply = Failure(401, "token invalid");
    return std::nullopt;
  }
  if (needs_mcode) {
    // Current Unix time in whole seconds, compared with the time inside the signature.
    int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch()).count();
    // Only POST routes (setUserStatus, kfSwitch) need the mcode header. GET routes need just a
    // valid X-Token.
    if (!CheckMcode(request.Header("mcode"), sign_text_, now, kSignatureWindowSeconds)) {
      QLOG_APP("peer", L"rest: {0} refused: bad signature") << request.path;
      *reply = Failure(401, "sign invalid");
      return std::nullopt;
    }
  }
  return agent;
}

HttpAnswer RestService::Answer(const SeenRequest& request) {
  const std::string prefix = kPrefix;
  // Anything outside "/lumora" is 404, e.g. "/other/x".
  if (request.path.compare(0, prefix.size(), prefix) != 0) return Failure(404, "not found");
  const std::string op = request.path.substr(prefix.size());
  const bool get = request.method == "GET";
  const bool post = request.method == "POST";

  // These three skip Authorize: sign-in hands out the token, and the version check and upload are
  // answered without one.
  if (op == "/mall/kefu/login") return post ? Login(request) : Failure(405, "method not allowed");
  if (op == "/mall/kefu/verCheck") return get ? VerCheck() : Failure(405, "method not allowed");
  if (op == "/chat/uploadImage") return post ? Upload(request) : Failure(405, "method not allowed");

  struct Route {
    const char* op;
    bool post;
  };
  // Each operation's required method. A POST route also requires a signature in Authorize.
  static const Route kRoutes[] = {
      {"/mall/kefu/setUserStatus", true}, {"/mall/kefu/kfSwitch", true},     {"/mall/kefu/getMsgs", false},
      {"/mall/kefu/getGoodInChat", false}, {"/mall/kefu/getOrderInChat", false}, {"/mall/kefu/getUserOrders", false},
      {"/mall/kefu/getGoods", false},      {"/mall/kefu/getUserList", false},
  };
  const Route* route = nullptr;
  for (const auto& candidate : kRoutes) {
    if (op == candidate.op) route = &candidate;
  }
  if (route == nullptr) return Failure(404, "not found");
  // The method check comes before authorization, so a GET to kfSwitch gets 405 even without a
  // token.
  if (route->post ? !post : !get) return Failure(405, "method not allowed");
  HttpAnswer refusal;
  std::optional<PeerAgent> agent = Authorize(request, route->post, &refusal);
  if (!agent) return refusal;

  if (op == "/mall/kefu/setUserStatus") return SetUserStatus(request, *agent);
  if (op == "/mall/kefu/kfSwitch") return KfSwitch(request);
  if (op == "/mall/kefu/getUserList") return GetUserList(*agent);
  if (op == "/mall/kefu/getMsgs") return GetMsgs(request);
  // Both goods operations return the same full goods list.
  if (op == "/mall/kefu/getGoodInChat" || op == "/mall/kefu/getGoods") return GetGoods();
  if (op == "/mall/kefu/getOrderInChat") return GetOrderInChat(request);
  // The table's only route not matched above is getUserOrders.
  return GetUserOrders(request);
}

HttpAnswer RestService::Login(const SeenRequest& request) {
  Json::Value value;
  std::string login = request.FormValue("loginName").value_or("");
  std::string digest = request.FormValue("passwd").value_or("");
  std::optional<PeerAgent> agent = state_.AgentByLogin(login);
  std::optional<std::string> refused = state_.RefusedLoginInfo();
  // A scripted refusal wins even over correct credentials. The client sends the lower-case hex MD5
  // of the clear password, compared here with the stored password's digest.
  if (refused || !agent || digest != Md5HexLower(agent->password)) {
    QLOG_APP("peer", L"rest: sign-in refused for {0}") << login;
    value["code"] = -1;
    // The refusal text, or the default text for unknown accounts and wrong passwords.
    value["data"]["info"] = refused ? *refused : "账号或密码错误";
    return JsonReply(200, value);
  }
  value["code"] = 1;
  Json::Value& data = value["data"];
  // Ids go out as numbers, as the service sends them; the client takes
  // their decimal text.
  data["userId"] = DecimalOrZero(agent->user_id);
  // A store id that is not plain digits goes out as 0.
  data["storeId"] = DecimalOrZero(agent->store_id);
  data["token"] = agent->token;
  data["nickname"] = agent->nickname;
  data["avatar"] = agent->avatar;
  return JsonReply(200, value);
}

HttpAnswer RestService::VerCheck() {
  PeerVersion version = state_.Version();
  Json::Value record;
  record["code"] = version.code;
  record["versions"] = version.versions;
  record["content"] = version.content;
  Json::Value value;
  value["code"] = 1;
  // The record travels as a JSON text inside the reply, not as an object.
  value["data"]["info"] = WriteJson(record);
  return JsonReply(200, value);
}

HttpAnswer RestService::SetUserStatus(const SeenRequest& request, const PeerAgent& agent) {
  std::string status = request.FormValue("status").value_or("");
  // An empty or missing status is refused with code -1 and changes nothing.
  if (status.empty()) return Result(-1, "status missing");
  // The agent came from the request's token, so the status lands on that token's agent.
  state_.SetAgentStatus(agent.token, status);
  return Result(1, "ok");
}

HttpAnswer RestService::KfSwitch(const SeenRequest& request) {
  std::string customer = request.FormValue("mallUserId").value_or("");
  std::string target = request.FormValue("switchKefuId").value_or("");
  bool known = false;
  // The target must be the user_id of some agent, in any store.
  for (const auto& agent : state_.Agents()) known = known || agent.user_id == target;
  // A missing customer or an unknown target is refused before any scripted refusal is consulted.
  if (customer.empty() || !known) return Result(-1, "unknown agent");
  // A scripted refusal returns its own text and records no transfer.
  if (std::optional<std::string> refusal = state_.SwitchRefusal()) return Result(-1, *refusal);
  state_.AddTransfer(customer, target);
  return Result(1, "ok");
}

HttpAnswer RestService::GetMsgs(const SeenRequest& request) {
  std::string customer = request.QueryValue("mallUserId").value_or("");
  // An unknown or missing customer yields code 1 with an empty data array.
  return JsonReply(200, HistoryReplyValue(state_.History(customer)));
}

HttpAnswer RestService::GetGoods() {
  Json::Value value;
  value["code"] = 1;
  value["data"]["list"] = Json::Value(Json::arrayValue);
  for (const auto& goods : state_.Goods()) value["data"]["list"].append(GoodsJson(goods));
  return JsonReply(200, value);
}

HttpAnswer RestService::GetOrderInChat(const SeenRequest& request) {
  std::optional<PeerOrder> order = state_.OrderByNo(request.QueryValue("orderNo").value_or(""));
  if (!order) return Result(-1, "order not found");
  Json::Value value;
  value["code"] = 1;
  Json::Value& data = value["data"];
  // The order fields are copied into data first; the address object is then added alongside them.
  data = OrderJson(*order);
  data["addr"]["name"] = order->addr_name;
  data["addr"]["mobile"] = order->addr_mobile;
  data["addr"]["region"] = order->addr_region;
  data["addr"]["addr"] = order->addr_detail;
  return JsonReply(200, value);
}

HttpAnswer RestService::GetUserOrders(const SeenRequest& request) {
  std::string customer = request.QueryValue("mallUserId").value_or("");
  std::string store = request.QueryValue("storeId").value_or("");
  Json::Value value;
  value["code"] = 1;
  value["data"]["list"] = Json::Value(Json::arrayValue);
  for (const auto& order : state_.Orders()) {
    // Only orders whose customer matches exactly are listed. The store filter applies only when
    // storeId is given.
    if (order.customer_id != customer || (!store.empty() && order.store_id != store)) continue;
    value["data"]["list"].append(OrderJson(order));
  }
  // total counts the filtered list, not all orders.
  value["data"]["total"] = value["data"]["list"].size();
  return JsonReply(200, value);
}

HttpAnswer RestService::GetUserList(const PeerAgent& caller) {
  Json::Value value;
  // The code comes from the test-settable value, so a test can pair a normal list with a failing
  // code.
  value["code"] = state_.AgentListCode();
  value["data"] = Json::Value(Json::arrayValue);
  for (const auto& agent : state_.AgentList(caller)) {
    Json::Value item;
    item["userId"] = agent.user_id;
    item["nickName"] = agent.nickname;
    item["avatar"] = agent.avatar;
    value["data"].append(item);
  }
  return JsonReply(200, value);
}

HttpAnswer RestService::Upload(const SeenRequest& request) {
  std::string error;
  // Store signals failure with an empty address and a reason in error.
  std::string address = uploads_.Store(request, &error);
  if (address.empty()) {
    QLOG_WAR("peer", L"rest: upload refused: {0}") << error;
    return Failure(400, error);
  }
  // Recorded so tests can read the stored files' addresses.
  state_.AddUpload(address);
  Json::Value value;
  value["code"] = 1;
  value["data"] = Json::Value(Json::arrayValue);
  // The single stored address is wrapped in a one-element array.
  value["data"].append(address);
  return JsonReply(200, value);
}

}  // namespace peer
