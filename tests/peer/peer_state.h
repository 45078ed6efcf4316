#pragma once
// What the local service host knows and what it saw: demo data, the
// requests it received, and the faults a test asked it to play. Every
// member takes the state's own lock, so tests may read and script it from
// their thread while the servers answer on theirs.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace peer {

// One request as it arrived on the REST port.
struct SeenRequest {
  std::string method;
  std::string target;  // as on the request line, query included
  std::string path;    // the target up to "?"
  std::string query;   // the raw text after "?" (empty when none)
  std::vector<std::pair<std::string, std::string>> headers;  // in order, names as sent
  std::string body;
  bool media = false;  // seen by the https media server, not the REST port

  // First header of that name (ASCII case ignored); empty when absent.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
  // A query or form value, percent-decoded; nullopt when the key is absent.
  std::optional<std::string> QueryValue(const std::string& key) const;
  std::optional<std::string> FormValue(const std::string& key) const;
};

// Ways the REST port and the media server can misbehave for the client's
// failure tests. Media paths are matched as the client asks for them
// ("/lumora/upload/...").
enum class ReplyFault {
  kNone,
  kCutReply,          // headers announce more body than is sent, then close
  kChunkedUpperCase,  // a good JSON reply in chunks with upper-case hex sizes
  kHugeBody,          // a 200 reply of huge_body_bytes
  kStatus500Json,     // status 500 with a JSON body
  kNoBrace,           // a 200 reply whose body holds no "{"
  kSlowReply,         // waits delay_ms before anything is sent
  kNoReply,           // reads the request, sends nothing, closes
  kHoldOpen,          // reads the request and keeps the connection silent until Stop
  kRaw,               // sends raw_reply as it is, then closes
  kStatusCode,        // status with a JSON body {"code":status,...}
  kTrickle,           // the whole head, then the body in a hundred pieces (a byte each at least) delay_ms apart:
                      // no stall limit of the client fires, and the end comes at a time the test knows
};

// A gate a test opens once it is ready for the replies held at it, so that
// a reply comes after what the test did meanwhile, however slow that was.
class ReplyGate {
 public:
  void Open();
  // Waits at most `limit` for the gate to open; true once it is open.
  bool WaitOpen(std::chrono::milliseconds limit);

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

struct ScriptedFault {
  ReplyFault fault = ReplyFault::kNone;
  std::string path_prefix;    // only requests whose path starts with it; empty: all
  int delay_ms = 0;           // kSlowReply, kTrickle; also a delay before any other fault
  size_t huge_body_bytes = 1 << 20;
  std::string raw_reply;      // kRaw
  int times = -1;             // how many requests it applies to; -1: until cleared
  int status = 401;           // kStatusCode
  bool media = false;         // for the media server instead of the REST port
  std::shared_ptr<ReplyGate> gate;  // when set, the reply waits until it opens (or the host stops)
};

struct PeerAgent {
  std::string user_id;
  std::string login_name;
  std::string password;  // the clear password; the wire carries its MD5
  std::string store_id;
  std::string nickname;
  std::string avatar;    // relative media address
  std::string token;     // issued at start; sign-in hands it out
  std::string status;    // last setUserStatus value ("" before any)
};

struct PeerCustomer {
  std::string user_id;
  std::string nickname;
  std::string avatar;
  std::string mobile;
};

struct PeerGoodsLine {
  std::string images;
  std::string title;
  std::string params;
  std::string market_price;
  std::string coupon_amount;
};

struct PeerOrder {
  std::string order_no;
  std::string customer_id;
  std::string store_id;
  int order_status = 0;  // 0..8
  std::string order_amount;
  std::string add_date;
  std::string pay_date;
  std::string addr_name, addr_mobile, addr_region, addr_detail;
  std::vector<PeerGoodsLine> goods;
};

struct PeerGoods {
  std::string spu_no;
  std::string name;
  std::string title;
  std::string images;
  double market_price = 0, single_price = 0, supply_price = 0, offical_price = 0;
  int good_type = 0, inventory_manner = 0, status = 1, inventory = 0;
  std::string publish_date;
};

// The version record the version check answers with.
struct PeerVersion {
  std::string code = "1";       // decimal text; above 1 asks the client to update
  std::string versions = "1.0.0";
  std::string content;          // change list, items separated by blanks
};

// One message of a getMsgs reply.
struct PeerHistoryMessage {
  int direction = 1;
  std::string customer_id;
  std::string msg_id;
  std::string content;  // a JSON text
  int msg_type = 34;
  int64_t create_time = 0;
};

class PeerState {
 public:
  PeerState();

  // --- what was seen ---
  std::vector<SeenRequest> Requests() const;
  // The latest request whose path equals `path`; nullopt when none.
  std::optional<SeenRequest> LastRequest(const std::string& path) const;
  size_t CountRequests(const std::string& path) const;
  // Requests to the media server whose path ends in suffix.
  size_t CountMediaRequests(const std::string& suffix) const;
  void ClearRequests();

  // --- scripting ---
  void AddFault(const ScriptedFault& fault);
  void ClearFaults();
  // Every sign-in is answered with code -1 and this text while set.
  void SetRefuseLogin(bool refuse, const std::string& info = "账号或密码错误");
  void SetVersion(const PeerVersion& version);
  PeerVersion Version() const;
  // Signature and token checks can be turned off to see raw client traffic.
  void SetCheckAuth(bool check);
  bool CheckAuth() const;
  void SetHistory(const std::string& customer_id, std::vector<PeerHistoryMessage> messages);

  // --- demo data ---
  std::vector<PeerAgent> Agents() const;
  std::optional<PeerAgent> AgentByLogin(const std::string& login_name) const;
  std::optional<PeerAgent> AgentByToken(const std::string& token) const;
  // Hands every agent a new token, as a restarted service does: those handed
  // out before are no longer taken.
  void RenewTokens();
  std::vector<PeerCustomer> Customers() const;
  std::vector<PeerOrder> Orders() const;
  std::optional<PeerOrder> OrderByNo(const std::string& order_no) const;
  std::vector<PeerGoods> Goods() const;
  std::vector<PeerHistoryMessage> History(const std::string& customer_id) const;
  // Adds a message to its customer's history, keeping only the newest
  // `keep`: a long-running host must neither grow without bound nor answer
  // getMsgs with more than the client reads.
  void AppendHistory(PeerHistoryMessage message, size_t keep);
  // Records a status change; false for an unknown token.
  bool SetAgentStatus(const std::string& token, const std::string& status);
  // The nickname the sign-in hands out for that account from now on.
  void SetAgentNickname(const std::string& login_name, const std::string& nickname);
  // Customer -> agent hand-overs seen through kfSwitch, oldest first.
  std::vector<std::pair<std::string, std::string>> Transfers() const;
  void AddTransfer(const std::string& customer_id, const std::string& agent_id);

  // --- agents offered for a transfer, and the transfer's answer ---
  // getUserList lists the online agents (status "1") of the caller's store
  // and the caller, in the agents' order, unless a test replaced the list.
  // Each entry: userId, nickName, avatar.
  struct ListedAgent {
    std::string user_id;
    std::string nickname;
    std::string avatar;
  };
  std::vector<ListedAgent> AgentList(const PeerAgent& caller) const;
  void SetAgentList(std::optional<std::vector<ListedAgent>> agents);
  // The "code" getUserList answers with; 1 unless a test set another.
  void SetAgentListCode(int code);
  int AgentListCode() const;
  // While set, kfSwitch answers with code -1 and this text and hands
  // nothing over.
  void SetRefuseSwitch(std::optional<std::string> message);
  std::optional<std::string> SwitchRefusal() const;

  // Goods picture addresses starting with kDemoMediaBase get the media
  // server's address; the host calls it once its media port is known.
  void SetMediaBase(const std::string& media_base_url);

  // kTrickle answers begun, and those whose last piece was sent (the
  // others were cut by the client or by Stop): counted before that piece
  // leaves.
  size_t TricklesBegun() const;
  size_t TricklesFinished() const;
  void CountTrickle(bool finished);

  // Files stored by uploads, as relative media addresses, oldest first.
  std::vector<std::string> Uploads() const;
  void AddUpload(const std::string& address);

  // Used by the servers.
  void RecordRequest(SeenRequest request);
  // The fault for this path on the REST port (or the media server),
  // consuming one use; kNone when none applies.
  ScriptedFault TakeFault(const std::string& path, bool media = false);
  std::optional<std::string> RefusedLoginInfo() const;

 private:
  mutable std::mutex mutex_;
  std::vector<SeenRequest> requests_;
  std::vector<ScriptedFault> faults_;
  bool refuse_login_ = false;
  std::string refuse_info_;
  bool check_auth_ = true;
  PeerVersion version_;
  std::vector<PeerAgent> agents_;
  std::vector<PeerCustomer> customers_;
  std::vector<PeerOrder> orders_;
  std::vector<PeerGoods> goods_;
  std::map<std::string, std::vector<PeerHistoryMessage>> history_;
  std::vector<std::pair<std::string, std::string>> transfers_;
  std::optional<std::vector<ListedAgent>> agent_list_;
  int agent_list_code_ = 1;
  std::optional<std::string> switch_refusal_;
  std::vector<std::string> uploads_;
  size_t trickles_begun_ = 0;
  size_t trickles_finished_ = 0;
};

}  // namespace peer
