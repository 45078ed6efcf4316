/*
 * Keeps the service host's shared data: demo agents, customers, orders, goods and histories, plus
 * recorded requests, scripted faults and test switches. A single mutable mutex guards every field.
 * Each accessor locks it for its whole body and returns copies, so callers never hold references
 * into the state. The constructor seeds the demo data and a fresh random token per agent.
 * SeenRequest's query and form lookups share one '&'-separated parser. ReplyGate is a one-way
 * latch that replies wait on until a test opens it.
 */
#include "peer/peer_state.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>

#include "framework/base/string_util.h"
#include "peer/peer_demo_data.h"
#include "peer/peer_url_codec.h"

namespace peer {

void ReplyGate::Open() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The flag is set under the lock so a waiter cannot miss it between checking and sleeping.
    open_ = true;
  }
  // Notifies after the lock is released, so woken waiters do not immediately block on it.
  opened_.notify_all();
}

bool ReplyGate::WaitOpen(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate returns true at once if the gate is already open and guards against spurious
  // wake-ups. The result is false only when the limit runs out while the gate is still shut.
  return opened_.wait_for(lock, limit, [this] { return open_; });
}

namespace {

// Produces 2 * bytes lower-case hex characters, e.g. 16 bytes give a 32-character token.
std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) {
    // Tokens only need to differ between agents on a test host; a counter
    // keeps them apart if the generator is unavailable.
    static int fallback = 0;
    for (auto& b : raw) b = static_cast<unsigned char>(++fallback);
  }
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : raw) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

// Scans "a=1&b=x%20y" pair by pair. The name and value are percent-decoded, so key "b" gives "x
// y". The first matching pair wins, and a name with no "=" gives an empty value.
std::optional<std::string> ValueIn(const std::string& text, const std::string& key) {
  size_t pos = 0;
  // The <= also visits the empty pair after a trailing '&' and the single empty pair of an empty
  // text.
  while (pos <= text.size()) {
    size_t end = text.find('&', pos);
    if (end == std::string::npos) end = text.size();
    std::string pair = text.substr(pos, end - pos);
    size_t eq = pair.find('=');
    std::string name = pair.substr(0, eq);
    if (PercentDecode(name) == key) {
      return eq == std::string::npos ? std::string() : PercentDecode(pair.substr(eq + 1));
    }
    pos = end + 1;
  }
  return std::nullopt;
}

}  // namespace

// Both an absent header and an empty one give "". HasHeader tells them apart.
std::string SeenRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (nbase::AsciiEqualsIgnoreCase(key, name)) return value;
  }
  return {};
}

bool SeenRequest::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return nbase::AsciiEqualsIgnoreCase(h.first, name); });
}

std::optional<std::string> SeenRequest::QueryValue(const std::string& key) const {
  return ValueIn(query, key);
}

std::optional<std::string> SeenRequest::FormValue(const std::string& key) const {
  return ValueIn(body, key);
}

PeerState::PeerState() {
  agents_ = DemoAgents();
  // Each start issues new tokens, so a token from an earlier run is never accepted.
  for (auto& agent : agents_) agent.token = RandomHex(16);
  customers_ = DemoCustomers();
  orders_ = DemoOrders();
  goods_ = DemoGoods();
  for (const auto& customer : customers_) {
    // Every customer's demo history is seeded against the first agent.
    history_[customer.user_id] = DemoHistory(customer, agents_.front());
  }
}

std::vector<SeenRequest> PeerState::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::optional<SeenRequest> PeerState::LastRequest(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Scans from the newest request backwards, so the latest match is returned.
  for (auto it = requests_.rbegin(); it != requests_.rend(); ++it) {
    if (it->path == path) return *it;
  }
  return std::nullopt;
}

size_t PeerState::CountRequests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(
      std::count_if(requests_.begin(), requests_.end(), [&](const SeenRequest& r) { return r.path == path; }));
}

size_t PeerState::CountMediaRequests(const std::string& suffix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t count = 0;
  for (const auto& request : requests_) {
    // The length check keeps the offset from underflowing. An empty suffix counts every media
    // request.
    if (request.media && request.path.size() >= suffix.size() &&
        request.path.compare(request.path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      ++count;
    }
  }
  return count;
}

void PeerState::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

void PeerState::AddFault(const ScriptedFault& fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.push_back(fault);
}

void PeerState::ClearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

void PeerState::SetRefuseLogin(bool refuse, const std::string& info) {
  std::lock_guard<std::mutex> lock(mutex_);
  refuse_login_ = refuse;
  refuse_info_ = info;
}

std::optional<std::string> PeerState::RefusedLoginInfo() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The text is returned only while refusing is switched on.
  if (!refuse_login_) return std::nullopt;
  return refuse_info_;
}

void PeerState::SetVersion(const PeerVersion& version) {
  std::lock_guard<std::mutex> lock(mutex_);
  version_ = version;
}

PeerVersion PeerState::Version() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return version_;
}

void PeerState::SetCheckAuth(bool check) {
  std::lock_guard<std::mutex> lock(mutex_);
  check_auth_ = check;
}

bool PeerState::CheckAuth() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return check_auth_;
}

void PeerState::SetHistory(const std::string& customer_id, std::vector<PeerHistoryMessage> messages) {
  std::lock_guard<std::mutex> lock(mutex_);
  history_[customer_id] = std::move(messages);
}

std::vector<PeerHistoryMessage> PeerState::History(const std::string& customer_id) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = history_.find(customer_id);
  // An unknown customer gives an empty history rather than an error.
  return it == history_.end() ? std::vector<PeerHistoryMessage>{} : it->second;
}

void PeerState::AppendHistory(PeerHistoryMessage message, size_t keep) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<PeerHistoryMessage>& history = history_[message.customer_id];
  history.push_back(std::move(message));
  // Keeps only the newest keep messages, e.g. keep 3 with 4 stored drops the oldest one. keep 0
  // empties the history.
  if (history.size() > keep) history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(keep));
}

std::vector<PeerAgent> PeerState::Agents() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return agents_;
}

std::optional<PeerAgent> PeerState::AgentByLogin(const std::string& login_name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& agent : agents_) {
    // The client lower-cases the account before it sends it.
    if (nbase::AsciiEqualsIgnoreCase(agent.login_name, login_name)) return agent;
  }
  return std::nullopt;
}

std::optional<PeerAgent> PeerState::AgentByToken(const std::string& token) const {
  // Checked before locking: an empty token never names an agent.
  if (token.empty()) return std::nullopt;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& agent : agents_) {
    if (agent.token == token) return agent;
  }
  return std::nullopt;
}

void PeerState::RenewTokens() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& agent : agents_) agent.token = RandomHex(16);
}

bool PeerState::SetAgentStatus(const std::string& token, const std::string& status) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& agent : agents_) {
    // An empty token matches no agent, even one whose token is empty.
    if (!token.empty() && agent.token == token) {
      agent.status = status;
      return true;
    }
  }
  return false;
}

void PeerState::SetAgentNickname(const std::string& login_name, const std::string& nickname) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& agent : agents_) {
    // The match is exact and case-sensitive, unlike AgentByLogin. Every agent with that login is
    // renamed.
    if (agent.login_name == login_name) agent.nickname = nickname;
  }
}

std::vector<PeerCustomer> PeerState::Customers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return customers_;
}

std::vector<PeerOrder> PeerState::Orders() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return orders_;
}

std::optional<PeerOrder> PeerState::OrderByNo(const std::string& order_no) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& order : orders_) {
    if (order.order_no == order_no) return order;
  }
  return std::nullopt;
}

std::vector<PeerGoods> PeerState::Goods() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return goods_;
}

std::vector<std::pair<std::string, std::string>> PeerState::Transfers() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return transfers_;
}

void PeerState::AddTransfer(const std::string& customer_id, const std::string& agent_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  transfers_.emplace_back(customer_id, agent_id);
}

std::vector<PeerState::ListedAgent> PeerState::AgentList(const PeerAgent& caller) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // A test-set list replaces the computed one whatever the caller.
  if (agent_list_) return *agent_list_;
  std::vector<ListedAgent> listed;
  for (const auto& agent : agents_) {
    if (agent.store_id != caller.store_id) continue;
    // Other agents are listed only while their status is "1". The caller is always included, in
    // the agents' order.
    if (agent.status != "1" && agent.user_id != caller.user_id) continue;
    listed.push_back({agent.user_id, agent.nickname, agent.avatar});
  }
  return listed;
}

void PeerState::SetAgentList(std::optional<std::vector<ListedAgent>> agents) {
  std::lock_guard<std::mutex> lock(mutex_);
  agent_list_ = std::move(agents);
}

void PeerState::SetAgentListCode(int code) {
  std::lock_guard<std::mutex> lock(mutex_);
  agent_list_code_ = code;
}

int PeerState::AgentListCode() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return agent_list_code_;
}

void PeerState::SetRefuseSwitch(std::optional<std::string> message) {
  std::lock_guard<std::mutex> lock(mutex_);
  switch_refusal_ = std::move(message);
}

std::optional<std::string> PeerState::SwitchRefusal() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return switch_refusal_;
}

void PeerState::SetMediaBase(const std::string& media_base_url) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::string marker = kDemoMediaBase;
  for (auto& goods : goods_) {
    // Every occurrence in the goods images is replaced, not just a leading one. The orders' goods
    // lines and the agents' avatars are untouched.
    for (std::size_t at = goods.images.find(marker); at != std::string::npos; at = goods.images.find(marker, at)) {
      goods.images.replace(at, marker.size(), media_base_url);
      // Resumes after the inserted text, so a URL that itself contains the marker cannot loop.
      at += media_base_url.size();
    }
  }
}

size_t PeerState::TricklesBegun() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return trickles_begun_;
}

size_t PeerState::TricklesFinished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return trickles_finished_;
}

void PeerState::CountTrickle(bool finished) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Exactly one of the two counters goes up per call.
  ++(finished ? trickles_finished_ : trickles_begun_);
}

std::vector<std::string> PeerState::Uploads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return uploads_;
}

void PeerState::AddUpload(const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  uploads_.push_back(address);
}

void PeerState::RecordRequest(SeenRequest request) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Upload bodies can be large; tests read their stored copies instead.
  constexpr size_t kKeptBody = 16 * 1024;
  // Only the first 16 KiB of a body is kept in the record.
  if (request.body.size() > kKeptBody) request.body.resize(kKeptBody);
  // A long-running host (scripts/run) should not grow without bound.
  constexpr size_t kKeptRequests = 2000;
  // At 2000 stored requests the oldest is dropped before the new one is added.
  if (requests_.size() >= kKeptRequests) requests_.erase(requests_.begin());
  requests_.push_back(std::move(request));
}

ScriptedFault PeerState::TakeFault(const std::string& path, bool media) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    // Faults with no uses left, or meant for the other server, are skipped.
    if (it->times == 0 || it->media != media) continue;
    // An empty prefix matches every path.
    if (!it->path_prefix.empty() && path.compare(0, it->path_prefix.size(), it->path_prefix) != 0) continue;
    ScriptedFault fault = *it;
    // Returns a copy taken before the count drops. A positive count is decremented and the fault
    // is removed at zero. A negative count, e.g. -1, never runs out.
    if (it->times > 0 && --it->times == 0) faults_.erase(it);
    return fault;
  }
  // A default ScriptedFault, i.e. kNone.
  return {};
}

}  // namespace peer
