/*
 * Plays the demo customers on every agent link of the chat socket. The socket's network-thread
 * events are only queued in Inbox; each Tick, on its own thread or called by a test, takes the
 * queue under Script's lock, lets Script register links, record agent messages and schedule
 * replies, then sends the replies that are due and at most one spontaneous message per link. The
 * greeting, spontaneous messages and replies count against per-link and per-run caps, while
 * assignments and pushes do not. Chat messages sent either way are also appended to PeerState's
 * history. Stop unhooks the socket first, then marks the inbox stopping, joins the thread and
 * forgets the links.
 */
#include "peer/peer_customer_side.h"

#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "framework/base/logger.h"
#include "peer/peer_chat_envelope.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_demo_data.h"
#include "peer/peer_state.h"

namespace peer {

namespace {

const char kLogSource[] = "peer_customers";

// Agents' frames waiting for the next tick, all links together. A client
// may send far faster than customers read; past this, frames are only
// acknowledged.
constexpr std::size_t kInboxLimit = 1000;

// Face codes the customers use; low ids, which every face table has.
const int kFaces[] = {1, 2, 4, 6, 13, 14, 20, 28};

// A copied business card, which only agents send.
constexpr int kKindCard = 28;

// The chat kinds an agent sends to a customer.
bool IsAgentChatKind(int kind) {
  // Voice is not among them, so an agent's voice clip is neither recorded nor answered.
  return kind == kKindText || kind == kKindPicture || kind == kKindFile || kind == kKindVideo ||
         kind == kKindOrderCard || kind == kKindCard;
}

// Only a JSON object counts as parsed; a reader that throws is treated as a failed parse.
bool ParseJson(const std::string& text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  try {
    return reader->parse(text.data(), text.data() + text.size(), root, &errors) && root->isObject();
  } catch (const std::exception&) {
    return false;
  }
}

// Ids and kinds come as numbers from the client and as texts from others.
std::string TextOf(const Json::Value& value) {
  if (value.isString()) return value.asString();
  if (value.isIntegral()) return std::to_string(value.asLargestInt());
  return {};
}

// A string must be a whole number: "34" gives 34, while "34a" or an absent field gives 0, which is
// not a chat kind here.
int KindOf(const Json::Value& value) {
  if (value.isIntegral()) return static_cast<int>(value.asLargestInt());
  if (value.isString()) {
    const std::string text = value.asString();
    char* end = nullptr;
    const long kind = std::strtol(text.c_str(), &end, 10);
    if (end != text.c_str() && *end == '\0') return static_cast<int>(kind);
  }
  return 0;
}

// Wall-clock milliseconds for envelope and history times, unlike Now(), which drives scheduling.
std::int64_t WallMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// What the chat socket reports, handed from its network thread to the
// ticking one. Shared with the socket's handlers, which may still run for a
// moment after Stop() unhooked them.
struct CustomerSide::Inbox {
  enum class Kind { kOpened, kReceived, kClosed };
  struct Event {
    Kind kind;
    LinkId link;
    std::string text;  // the query of an opening, or the frame received
  };

  std::mutex lock;
  std::condition_variable wake;
  std::deque<Event> events;
  std::size_t frames = 0;
  bool stopping = false;

  // Dropped once Stop has marked the inbox, so a handler still running on the network thread
  // cannot queue into a stopped side.
  void Put(Event event) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (stopping) return;
      if (event.kind == Kind::kReceived) {
        // Only received frames count toward the limit; openings and closings are always queued so
        // the link bookkeeping stays complete.
        if (frames >= kInboxLimit) return;
        ++frames;
      }
      events.push_back(std::move(event));
    }
    wake.notify_all();
  }

  // Hands over the whole queue at once and restarts the frame count, so the limit applies between
  // two takes.
  std::deque<Event> Take() {
    std::lock_guard<std::mutex> guard(lock);
    frames = 0;
    return std::exchange(events, {});
  }
};

// The customers' side of every link. Its links and random numbers are used
// under `lock` only, by whoever ticks; the figures are read from anywhere.
class CustomerSide::Script {
 public:
  // options is held by reference, so it must outlive the Script; CustomerSide passes its own
  // member.
  Script(PeerState& state, ChatSocketServer& chat, const CustomerSideOptions& options)
      : state_(state), chat_(chat), options_(options), random_(options.seed) {}

  int OnOpened(LinkId id, const std::string& query, std::int64_t now);
  std::string Push(const CustomerPush& push);
  int PushRaw(const std::string& text);
  void OnReceived(LinkId id, const std::string& text, std::int64_t now);
  // Replies still scheduled for a closed link go with it.
  void OnClosed(LinkId id) { links_.erase(id); }
  int RunDue(std::int64_t now);
  void Clear() {
    links_.clear();
    links_figure = 0;
  }

  std::mutex lock;
  std::atomic<bool> active{false};  // between Start and Stop
  std::thread thread;
  // The figures are atomics so the public counters can be read without taking `lock`.
  std::atomic<int> sent_figure{0};
  std::atomic<std::size_t> links_figure{0};
  std::atomic<std::size_t> agent_figure{0};

 private:
  struct Reply {
    std::int64_t due = 0;
    std::string customer_id;
    std::string read_id;  // the agent's message
    bool answer = false;  // an answer to it rather than a read receipt
  };
  struct Link {
    PeerAgent agent;
    std::vector<PeerCustomer> customers;
    int sent = 0;
    std::int64_t next_write = 0;
    std::vector<Reply> replies;  // by due time, equal times in arrival order
  };

  // Plain modulo of the seeded generator, so a given seed replays the same choices; an empty range
  // gives 0.
  std::size_t Pick(std::size_t count) { return count == 0 ? 0 : random_() % count; }
  std::int64_t Gap();
  std::int64_t NextWallTime();
  EnvelopeHead CustomerHead(const PeerCustomer& customer, const PeerAgent& agent);
  std::string WithFace(std::string text);
  bool MayCount(const Link& link) const {
    return link.sent < options_.max_per_link && run_sent_ < options_.max_per_run;
  }
  bool SendCounted(LinkId id, Link& link, const std::string& line, int kind, const std::string& customer_id,
                   bool keep);
  // Keeps a customer's chat message in the history getMsgs serves.
  void Keep(const std::string& line, int kind, const std::string& customer_id);
  int Write(LinkId id, Link& link);
  int SendReply(LinkId id, Link& link, const Reply& reply);

  PeerState& state_;
  ChatSocketServer& chat_;
  const CustomerSideOptions& options_;
  std::mt19937 random_;
  std::map<LinkId, Link> links_;
  int run_sent_ = 0;
  std::int64_t last_time_ = 0;
};

// Two calls within wall millisecond 1000 return 1000 then 1001; a wall clock that steps back still
// yields the last value plus one.
std::int64_t CustomerSide::Script::NextWallTime() {
  // Strictly increasing: the client names a received picture after it.
  last_time_ = std::max(WallMs(), last_time_ + 1);
  return last_time_;
}

// Uniform over [mean/2, mean/2 + mean]: write_every of 1000 ms gives 500 to 1500, averaging the
// mean; the floor of 2 keeps the range from collapsing.
std::int64_t CustomerSide::Script::Gap() {
  const std::int64_t mean = std::max<std::int64_t>(2, options_.write_every.count());
  return mean / 2 + static_cast<std::int64_t>(random_() % static_cast<std::uint64_t>(mean + 1));
}

// Sends a counted envelope and, for a chat message, keeps it in the
// customer's history under the id the client stores it by.
bool CustomerSide::Script::SendCounted(LinkId id, Link& link, const std::string& line, int kind,
                                       const std::string& customer_id, bool keep) {
  // A send the socket refuses is not counted and nothing is kept.
  if (!MayCount(link) || !chat_.SendTo(id, line)) return false;
  ++link.sent;
  ++run_sent_;
  ++sent_figure;
  if (keep) Keep(line, kind, customer_id);
  return true;
}

// Reads id, content and send time back out of the built envelope, so the record matches what went
// on the wire; an unparsable line keeps nothing.
void CustomerSide::Script::Keep(const std::string& line, int kind, const std::string& customer_id) {
  Json::Value root;
  if (!ParseJson(line, &root)) return;
  PeerHistoryMessage message;
  message.direction = 1;
  message.customer_id = customer_id;
  message.msg_id = root["msgId"].asString();
  message.content = root["content"].asString();
  message.msg_type = kind;
  message.create_time = root["sendTime"].asInt64();
  state_.AppendHistory(std::move(message), options_.history_kept);
}

// Unlike Write, a push goes to every link whatever the caps say and is not counted in SentCount.
std::string CustomerSide::Script::Push(const CustomerPush& push) {
  const std::vector<PeerCustomer> customers = state_.Customers();
  // Defaults to the first customer; a named id that matches nobody leaves that default in place,
  // which the check below then rejects.
  const PeerCustomer* customer = customers.empty() ? nullptr : &customers.front();
  for (const PeerCustomer& candidate : customers) {
    if (candidate.user_id == push.customer_id) customer = &candidate;
  }
  if (customer == nullptr || (!push.customer_id.empty() && customer->user_id != push.customer_id)) {
    QLOG_WAR(kLogSource, L"push for unknown customer {0}") << push.customer_id;
    return {};
  }
  CustomerPush fixed = push;
  // One id on every link, so a test can name the message.
  if (fixed.msg_id.empty()) fixed.msg_id = NewMessageId();
  const std::vector<PeerOrder> orders = state_.Orders();
  std::string first;
  bool kept = false;
  for (auto& [id, link] : links_) {
    const std::string line = CustomerPushLine(fixed, *customer, link.agent, orders);
    if (!chat_.SendTo(id, line)) continue;
    if (first.empty()) first = line;
    // Kept once only, from the first link that took it, since every link carries the same msgId.
    if (!kept && IsHistoryKind(fixed.kind)) {
      Keep(line, fixed.kind, customer->user_id);
      kept = true;
    }
  }
  // Empty when no link accepted the line.
  return first;
}

// Sent verbatim, neither parsed nor kept, to each link the Script knows, which leaves out links
// whose token named no agent.
int CustomerSide::Script::PushRaw(const std::string& text) {
  int reached = 0;
  for (const auto& entry : links_) {
    if (chat_.SendTo(entry.first, text)) ++reached;
  }
  return reached;
}

// Send and receive times are equal and come from NextWallTime, so no two envelopes share a time.
EnvelopeHead CustomerSide::Script::CustomerHead(const PeerCustomer& customer, const PeerAgent& agent) {
  EnvelopeHead head;
  head.from_id = customer.user_id;
  head.dest_id = agent.user_id;
  head.from_type = 1;
  head.send_time = NextWallTime();
  head.receive_time = head.send_time;
  return head;
}

// Half the time appends one face code, formatted to three digits: 13 becomes "f[013]".
std::string CustomerSide::Script::WithFace(std::string text) {
  if (random_() % 2 == 0) return text;
  char face[16];
  std::snprintf(face, sizeof face, "f[%03d]", kFaces[Pick(std::size(kFaces))]);
  return text + face;
}

// One message a customer writes of their own accord.
int CustomerSide::Script::Write(LinkId id, Link& link) {
  if (link.customers.empty()) return 0;
  const PeerCustomer& customer = link.customers[Pick(link.customers.size())];
  const EnvelopeHead head = CustomerHead(customer, link.agent);
  std::vector<PeerOrder> orders;
  for (const PeerOrder& order : state_.Orders()) {
    if (order.customer_id == customer.user_id) orders.push_back(order);
  }
  // Out of 16: 0 and 1 give a goods picture, 2 a demo file, 3 an order card when the customer has
  // orders, the rest a text, so a customer without orders writes text 13 times in 16.
  const std::uint32_t roll = random_() % 16;
  int kind = kKindText;
  std::string line;
  if (roll < 2) {
    std::vector<std::string> pictures;
    for (const DemoPicture& picture : DemoPictures()) {
      if (picture.address.rfind("/images/goods/", 0) == 0) pictures.push_back(picture.address);
    }
    kind = kKindPicture;
    line = PictureEnvelope(head, pictures[Pick(pictures.size())], customer.nickname, customer.avatar);
  } else if (roll == 2) {
    const std::vector<DemoFile> files = DemoFiles();
    const DemoFile& file = files[Pick(files.size())];
    char size[32];
    std::snprintf(size, sizeof size, "%.2fKB", static_cast<double>(file.bytes.size()) / 1024.0);
    kind = kKindFile;
    line = FileEnvelope(head, file.name, size, file.address, customer.nickname, customer.avatar);
  } else if (roll == 3 && !orders.empty()) {
    const PeerOrder& order = orders[Pick(orders.size())];
    OrderCard card;
    card.title = order.goods.empty() ? std::string() : order.goods.front().title;
    card.order_no = order.order_no;
    card.image = order.goods.empty() ? std::string() : order.goods.front().images;
    card.status = std::to_string(order.order_status);
    card.amount = order.order_amount;
    kind = kKindOrderCard;
    line = OrderCardEnvelope(head, card, customer.nickname, customer.avatar);
  } else {
    const std::vector<std::string> lines = DemoCustomerLines();
    line = TextEnvelope(head, WithFace(lines[Pick(lines.size())]), customer.nickname, customer.avatar);
  }
  // Spontaneous messages are always kept in history, pictures and files included.
  return SendCounted(id, link, line, kind, customer.user_id, true) ? 1 : 0;
}

// A reply for a customer the link does not hold sends nothing.
int CustomerSide::Script::SendReply(LinkId id, Link& link, const Reply& reply) {
  const auto customer = std::find_if(link.customers.begin(), link.customers.end(),
                                     [&](const PeerCustomer& c) { return c.user_id == reply.customer_id; });
  if (customer == link.customers.end()) return 0;
  const EnvelopeHead head = CustomerHead(*customer, link.agent);
  // Read receipts count against the caps but are never kept.
  if (!reply.answer) {
    const std::string line = ReadReceiptEnvelope(head, reply.read_id);
    return SendCounted(id, link, line, kKindReadReceipt, customer->user_id, false) ? 1 : 0;
  }
  const std::vector<std::string> answers = DemoCustomerAnswers();
  const std::string text = WithFace(answers[Pick(answers.size())]);
  const std::string line = TextEnvelope(head, text, customer->nickname, customer->avatar);
  return SendCounted(id, link, line, kKindText, customer->user_id, true) ? 1 : 0;
}

// Every link is given all current customers, each announced by an assignment outside the caps;
// only the optional greeting is counted.
int CustomerSide::Script::OnOpened(LinkId id, const std::string& query, std::int64_t now) {
  std::optional<PeerAgent> agent = state_.AgentByToken(ChatSocketServer::QueryValue(query, "token"));
  if (!agent) {
    // Only a host with its token check off lets such a link in.
    QLOG_WAR(kLogSource, L"link {0} names no agent; no customers for it") << id;
    return 0;
  }
  Link link;
  link.agent = *agent;
  link.customers = state_.Customers();
  int sent = 0;
  for (const PeerCustomer& customer : link.customers) {
    const EnvelopeHead head = CustomerHead(customer, link.agent);
    if (chat_.SendTo(id, CustomerAssignedEnvelope(head, customer.user_id, link.agent.user_id))) ++sent;
  }
  if (options_.greet && !link.customers.empty()) {
    const PeerCustomer& customer = link.customers.front();
    const std::string line = TextEnvelope(CustomerHead(customer, link.agent), "您好，在吗？f[001]", customer.nickname,
                                          customer.avatar);
    if (SendCounted(id, link, line, kKindText, customer.user_id, true)) ++sent;
  }
  // The first spontaneous write comes one Gap after the opening.
  link.next_write = now + Gap();
  // Returns how many envelopes the socket took, assignments plus the greeting.
  links_[id] = std::move(link);
  links_figure = links_.size();
  return sent;
}

void CustomerSide::Script::OnReceived(LinkId id, const std::string& text, std::int64_t now) {
  auto found = links_.find(id);
  if (found == links_.end()) return;
  Link& link = found->second;
  Json::Value root;
  if (!ParseJson(text, &root)) return;
  const int kind = KindOf(root["messageType"]);
  const std::string msg_id = TextOf(root["msgId"]);
  const std::string customer_id = TextOf(root["destId"]);
  // Receipts, acknowledgements and the start-up line are not addressed to
  // a customer; a message for a customer this link was not given is not
  // ours to answer.
  if (!IsAgentChatKind(kind) || msg_id.empty()) return;
  // destId of the agent's message must be one of the customers this link was given.
  const bool ours = std::any_of(link.customers.begin(), link.customers.end(),
                                [&](const PeerCustomer& c) { return c.user_id == customer_id; });
  if (!ours) return;
  PeerHistoryMessage message;
  message.direction = 2;
  message.customer_id = customer_id;
  message.msg_id = msg_id;
  // Non-string content is kept as empty.
  message.content = root["content"].isString() ? root["content"].asString() : std::string();
  message.msg_type = kind;
  message.create_time = WallMs();
  state_.AppendHistory(std::move(message), options_.history_kept);
  ++agent_figure;

  // upper_bound places a new reply after every reply due at the same time, keeping arrival order.
  auto schedule = [&](std::int64_t due, bool answer) {
    auto at = std::upper_bound(link.replies.begin(), link.replies.end(), due,
                               [](std::int64_t time, const Reply& r) { return time < r.due; });
    link.replies.insert(at, Reply{due, customer_id, msg_id, answer});
  };
  // Every agent chat message gets a read receipt after read_after and texts also an answer after
  // answer_after, both measured on the Now() clock.
  schedule(now + options_.read_after.count(), false);
  if (kind == kKindText) schedule(now + options_.answer_after.count(), true);
}

// A reply leaves the queue even when the caps stop SendCounted, so a capped reply is never sent
// later.
int CustomerSide::Script::RunDue(std::int64_t now) {
  int sent = 0;
  for (auto& [id, link] : links_) {
    while (!link.replies.empty() && link.replies.front().due <= now) {
      const Reply reply = link.replies.front();
      link.replies.erase(link.replies.begin());
      sent += SendReply(id, link, reply);
    }
    // One message per tick at most: a clock that jumped far ahead does not
    // turn into a burst.
    if (now >= link.next_write && MayCount(link)) {
      sent += Write(id, link);
      // The next write is measured from this tick, not from the missed due time.
      link.next_write = now + Gap();
    }
  }
  links_figure = links_.size();
  return sent;
}

// script_ takes references to the stored state_, chat_ and options_, so those members must already
// be initialised when it is built.
CustomerSide::CustomerSide(PeerState& state, ChatSocketServer& chat, CustomerSideOptions options)
    : state_(state),
      chat_(chat),
      options_(std::move(options)),
      inbox_(std::make_shared<Inbox>()),
      script_(std::make_unique<Script>(state_, chat_, options_)) {}

CustomerSide::~CustomerSide() { Stop(); }

// The handlers each hold a share of the Inbox, which keeps it alive for a handler still running on
// the network thread after Stop unhooks them.
void CustomerSide::Start() {
  std::shared_ptr<Inbox> inbox = inbox_;
  LinkEvents events;
  events.opened = [inbox](LinkId link, const std::string& query) {
    inbox->Put({Inbox::Kind::kOpened, link, query});
  };
  events.received = [inbox](LinkId link, const std::string& text) {
    inbox->Put({Inbox::Kind::kReceived, link, text});
  };
  events.closed = [inbox](LinkId link) { inbox->Put({Inbox::Kind::kClosed, link, {}}); };
  chat_.SetLinkEvents(std::move(events));
  script_->active = true;
  // Without own_thread nothing ticks on its own; the caller must call Tick.
  if (options_.own_thread && !script_->thread.joinable()) script_->thread = std::thread([this] { Run(); });
  QLOG_APP(kLogSource, L"demo customers on (seed {0})") << options_.seed;
}

// Runs once: unhooking first stops new events, clearing drops queued ones, and the thread is
// joined before the links are cleared.
void CustomerSide::Stop() {
  if (stopped_) return;
  stopped_ = true;
  script_->active = false;
  chat_.SetLinkEvents({});
  {
    std::lock_guard<std::mutex> guard(inbox_->lock);
    inbox_->stopping = true;
    inbox_->events.clear();
  }
  inbox_->wake.notify_all();
  if (script_->thread.joinable()) script_->thread.join();
  std::lock_guard<std::mutex> guard(script_->lock);
  script_->Clear();
}

bool CustomerSide::running() const { return script_->active; }

int CustomerSide::SentCount() const { return script_->sent_figure; }
std::size_t CustomerSide::OpenLinks() const { return script_->links_figure; }
std::size_t CustomerSide::AgentMessages() const { return script_->agent_figure; }

void CustomerSide::Run() {
  // The inbox lock is released around Tick because Absorb's Take locks the same mutex; the wait
  // ends after beat, on any new event, or on Stop.
  std::unique_lock<std::mutex> guard(inbox_->lock);
  while (!inbox_->stopping) {
    guard.unlock();
    Tick();
    guard.lock();
    inbox_->wake.wait_for(guard, options_.beat, [this] { return inbox_->stopping || !inbox_->events.empty(); });
  }
}

// A configured clock replaces the steady clock so a test can move time by hand; due times and
// next_write are on this clock.
std::int64_t CustomerSide::Now() const {
  return options_.clock ? options_.clock()
                        : std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
}

// Events are applied in arrival order, so an opening registers its link before that link's frames;
// frames of an unknown link are ignored.
int CustomerSide::Absorb(std::int64_t now) {
  std::deque<Inbox::Event> events = inbox_->Take();
  int sent = 0;
  for (const Inbox::Event& event : events) {
    switch (event.kind) {
      case Inbox::Kind::kOpened:
        sent += script_->OnOpened(event.link, event.text, now);
        break;
      case Inbox::Kind::kReceived:
        script_->OnReceived(event.link, event.text, now);
        break;
      case Inbox::Kind::kClosed:
        script_->OnClosed(event.link);
        break;
    }
  }
  return sent;
}

// Both steps use the same `now`, so a reply due exactly then goes out in this tick.
int CustomerSide::Tick() {
  std::lock_guard<std::mutex> guard(script_->lock);
  const std::int64_t now = Now();
  const int sent = Absorb(now);
  return sent + script_->RunDue(now);
}

// Absorbs pending events first so a link opened since the last tick receives the push too; empty
// once stopped.
std::string CustomerSide::Push(const CustomerPush& push) {
  std::lock_guard<std::mutex> guard(script_->lock);
  if (!script_->active) return {};
  Absorb(Now());
  return script_->Push(push);
}

// 0 once stopped; pending events are absorbed first, as for Push.
int CustomerSide::PushRaw(const std::string& text) {
  std::lock_guard<std::mutex> guard(script_->lock);
  if (!script_->active) return 0;
  Absorb(Now());
  return script_->PushRaw(text);
}

}  // namespace peer
