/*
 * Serves a websocket chat endpoint on /im for tests of a client. It records every frame a client
 * sends, acknowledges frames that carry a msgId as the ack settings say, and can limit how fast
 * each link is read. Settings and counts live in State, which survives restarts and is guarded by
 * one mutex whose condition variable wakes WaitUntil. Each Start makes a Runtime owning the
 * websocketpp endpoint, its single network thread and the link map. Test threads reach the
 * endpoint only through work posted by OnNetwork, and each received frame passes Pace before
 * Handle records, acknowledges and reports it.
 */
#include "peer/peer_chat_socket.h"

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <json/json.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <iterator>
#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "framework/base/logger.h"
#include "peer/peer_chat_envelope.h"

namespace peer {

namespace {

using Server = websocketpp::server<websocketpp::config::asio>;
using Hdl = websocketpp::connection_hdl;
using MessagePtr = Server::message_ptr;

const char kLogSource[] = "peer_chat_socket";
const char kChatPath[] = "/im";
// How long Stop lets the loop end by itself after closing the links before it forces the loop to
// stop.
constexpr std::chrono::milliseconds kStopGrace{1000};
// A paced link's allowance is topped up this often.
constexpr std::chrono::milliseconds kPaceTick{10};

// Returns the string "msgId" of a frame that parses as a JSON object, and an empty string for
// anything else, which Handle takes as a frame not to acknowledge.
std::string SentMessageId(const std::string& text) {
  // Read on the server's one thread, for every frame a client sends.
  thread_local const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors) || !root.isObject()) return {};
    const Json::Value& id = root["msgId"];
    return id.isString() ? id.asString() : std::string();
  } catch (const std::exception&) {
    return {};
  }
}

// Any JSON value the text holds, or a null value when it does not parse, so callers test for the
// type they need.
Json::Value ParsedJson(const std::string& text) {
  thread_local const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
  Json::Value root;
  std::string errors;
  try {
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return Json::Value();
  } catch (const std::exception&) {
    return Json::Value();
  }
  return root;
}

}  // namespace

// Shared by ChatSocketServer and its current Runtime, so settings and counts survive Stop and
// Start; every member is read and written under lock.
struct ChatSocketServer::State {
  mutable std::mutex lock;
  mutable std::condition_variable changed;

  // Given the handshake's "token" query value, empty when absent; an empty function lets every
  // handshake on the chat path through.
  std::function<bool(const std::string&)> token_check;
  AckMode ack_mode = AckMode::kImmediate;
  std::chrono::milliseconds ack_delay{0};
  // Acknowledgement policy for single message ids, which takes precedence over ack_mode and
  // ack_delay; entries are only added or replaced.
  std::map<std::string, std::pair<AckMode, std::chrono::milliseconds>> ack_for;
  bool refuse = false;
  // HTTP status sent while refuse is set; it applies only to handshakes on the chat path, since
  // other paths already get 404.
  int refuse_status = 400;
  bool answer_pings = true;
  bool close_on_open = false;
  // Frames per second handled on each link; kFullSpeed means no limit.
  std::size_t read_pace = ChatSocketServer::kFullSpeed;
  // Receive buffer size in bytes for the listening socket, read only when a Runtime listens; zero
  // or below keeps the system's size.
  int receive_buffer = 0;
  LinkEvents events;
  // Link ids start at 1 and keep counting across restarts; Handle uses 0 for a frame on no
  // reported link.
  LinkId next_link = 1;

  // Links in the Runtime's map; ChatSocketServer::Stop sets it back to 0, because Runtime::Stop
  // empties the map without calling OnGone.
  std::size_t open = 0;
  // Query string of each accepted handshake, in acceptance order.
  std::vector<std::string> queries;
  std::size_t refused = 0;
  // Payload of every handled frame, text or binary, in the order Handle saw them; for a paced link
  // that is after its wait.
  std::vector<std::string> received;
  std::size_t pings = 0;
  std::size_t acks = 0;
  // Acknowledged ids in send order; a failed send takes its id out again.
  std::vector<std::string> acknowledged;

  template <typename F>
  void Change(F&& change) {
    {
      std::lock_guard<std::mutex> guard(lock);
      change();
    }
    // Notifies after the guard is released, so a woken WaitUntil does not block on the lock
    // straight away.
    changed.notify_all();
  }
};

// One listening session, made by Start and destroyed after Stop. lock_ guards connections_, which
// test threads also read, and state_->lock guards State; no method here holds both at once. The
// endpoint, the timers and held_ are used on the network thread only.
class ChatSocketServer::Runtime {
 public:
  explicit Runtime(std::shared_ptr<State> state) : state_(std::move(state)) {}
  // Stopping here joins the network thread before the endpoint it runs on is destroyed.
  ~Runtime() { Stop(); }

  bool Listen(const std::string& bind_address, int port, int* bound_port);
  void Stop();
  int Send(const std::string& payload, websocketpp::frame::opcode::value opcode);
  int SendAll(const std::vector<std::string>& texts);
  bool SendTo(LinkId link, const std::string& text);
  void DropAll();
  void CloseAll();
  int ReleaseHeld();
  std::size_t BytesWaiting();
  // Frames waiting in all backlogs, counted under lock_ because test threads call this.
  std::size_t FramesHeldBack() {
    std::lock_guard<std::mutex> guard(lock_);
    std::size_t held = 0;
    for (const auto& entry : connections_) held += entry.second.backlog.size();
    return held;
  }
  // The pace set last takes hold on every link.
  void ApplyPace();

 private:
  // websocketpp's endpoint is used from its own thread only; runs `work`
  // there and waits for it (0 when the loop has ended).
  template <typename Work>
  int OnNetwork(Work work);
  bool OnValidate(Hdl hdl);
  void OnOpen(Hdl hdl);
  void OnGone(Hdl hdl);
  void OnMessage(Hdl hdl, MessagePtr message);
  void Handle(Hdl hdl, MessagePtr message);
  bool OnPing(Hdl hdl, std::string payload);
  bool SendAck(Hdl hdl, const std::string& msg_id);
  // Whether a frame just read may be handled now; one that may not waits
  // in the link's backlog, and the link reads no further.
  bool Pace(Hdl hdl, MessagePtr message);
  void PaceTick();
  void ArmPaceTick();
  void ResumePaused();
  std::size_t ReadPace() {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->read_pace;
  }
  void ScheduleAck(Hdl hdl, const std::string& msg_id, std::chrono::milliseconds delay);
  std::vector<Hdl> Connections() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Hdl> all;
    for (const auto& entry : connections_) all.push_back(entry.first);
    return all;
  }
  LinkEvents Events() {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->events;
  }

  // Per-link bookkeeping, copied out of connections_ when a link goes or the Runtime stops.
  struct Link {
    // Taken from State::next_link at open, whether or not the link is reported.
    LinkId id = 0;
    bool reported = false;  // its opening went to the link handlers
    // Frames it may still handle before the next tick (below zero: handled
    // ahead of its pace).
    double allowance = 0;
    // Frames read off its socket that it has not handled yet: past its
    // pace, they wait, unacknowledged, as unread frames would.
    std::deque<MessagePtr> backlog;
    // Held while its reading stops: nothing else of the library's keeps a
    // link alive that has no read under way.
    Server::connection_ptr paused;
  };

  std::shared_ptr<State> state_;
  Server server_;
  std::thread thread_;
  // Ready once server_.run returns or throws; OnNetwork polls it so that it gives up on a loop
  // that has ended.
  std::future<void> done_;
  // Lets Stop act only once.
  bool stopped_ = false;
  std::mutex lock_;
  // Keyed by the weak handle in owner order; an entry lives from OnOpen until OnGone or Stop.
  std::map<Hdl, Link, std::owner_less<Hdl>> connections_;
  // Delayed acknowledgements; network thread only.
  std::unordered_set<std::shared_ptr<boost::asio::steady_timer>> timers_;
  // Held acknowledgements (link, message id), oldest first; network thread only.
  std::vector<std::pair<Hdl, std::string>> held_;
  // Network thread only.
  std::unique_ptr<boost::asio::steady_timer> pace_timer_;
  // A pace tick is pending; at most one wait is armed at a time.
  bool pacing_ = false;
  // Set by Stop: from then on Pace lets every frame straight through, and no tick is armed again.
  bool pace_stopped_ = false;
};

// Sets up the endpoint, binds and starts accepting, and starts the network thread only if all of
// that worked, so a failed Listen leaves no thread and Stop returns at once. With port 0 the
// system picks the port, and bound_port receives the port actually bound.
bool ChatSocketServer::Runtime::Listen(const std::string& bind_address, int port, int* bound_port) {
  // Turns off all of websocketpp's own log output.
  server_.clear_access_channels(websocketpp::log::alevel::all);
  server_.clear_error_channels(websocketpp::log::elevel::all);
  websocketpp::lib::error_code ec;
  server_.init_asio(ec);
  if (ec) {
    QLOG_ERR(kLogSource, L"chat socket transport failed: {0}") << ec.message();
    return false;
  }
  // Made on the endpoint's io_service, so its handlers run on the network thread.
  pace_timer_ = std::make_unique<boost::asio::steady_timer>(server_.get_io_service());
  server_.set_reuse_addr(true);
  // Copied out under the lock and captured by value, so a later SetReceiveBuffer takes effect only
  // at the next Start.
  int receive_buffer = 0;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    receive_buffer = state_->receive_buffer;
  }
  // Set on the listening socket, the links take it from their first
  // window on.
  server_.set_tcp_pre_bind_handler([receive_buffer](std::shared_ptr<boost::asio::ip::tcp::acceptor> acceptor) {
    boost::system::error_code option_ec;
    if (receive_buffer > 0) {
      acceptor->set_option(boost::asio::socket_base::receive_buffer_size(receive_buffer), option_ec);
    }
    // A failure to set the size is ignored and the handler always reports success, so listening
    // goes on with the system's size.
    return websocketpp::lib::error_code();
  });
  server_.set_validate_handler([this](Hdl hdl) { return OnValidate(hdl); });
  server_.set_open_handler([this](Hdl hdl) { OnOpen(hdl); });
  server_.set_close_handler([this](Hdl hdl) { OnGone(hdl); });
  server_.set_fail_handler([this](Hdl hdl) { OnGone(hdl); });
  // Every frame enters through Pace, which may hold it back before Handle sees it.
  server_.set_message_handler([this](Hdl hdl, MessagePtr message) { OnMessage(hdl, std::move(message)); });
  // websocketpp sends a pong only when this returns true.
  server_.set_ping_handler([this](Hdl hdl, std::string payload) { return OnPing(hdl, std::move(payload)); });

  boost::system::error_code address_ec;
  auto address = boost::asio::ip::make_address(bind_address, address_ec);
  if (address_ec) {
    QLOG_ERR(kLogSource, L"chat socket address {0} invalid") << bind_address;
    return false;
  }
  server_.listen(boost::asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port)), ec);
  if (!ec) server_.start_accept(ec);
  if (ec) {
    QLOG_ERR(kLogSource, L"chat socket cannot listen on {0}: {1}") << port << ec.message();
    return false;
  }
  boost::system::error_code local_ec;
  *bound_port = server_.get_local_endpoint(local_ec).port();
  // A packaged_task, so done_ becomes ready once run ends, whether it returns or throws the logged
  // exception.
  std::packaged_task<void()> run([this] {
    try {
      server_.run();
    } catch (const std::exception& e) {
      QLOG_ERR(kLogSource, L"chat socket loop ended: {0}") << e.what();
    }
  });
  done_ = run.get_future();
  thread_ = std::thread(std::move(run));
  return true;
}

// Posts the shutdown to the network thread, waits up to kStopGrace for the loop to run out of
// work, and forces it to stop otherwise. Then it reports closed for each reported link left in the
// map, since no close handler ran for them. It cannot run on the network thread, which it joins.
void ChatSocketServer::Runtime::Stop() {
  if (stopped_ || !thread_.joinable()) return;
  stopped_ = true;
  boost::asio::post(server_.get_io_service(), [this] {
    websocketpp::lib::error_code ec;
    server_.stop_listening(ec);
    // Cancelled timers run their handlers with an error, so no delayed acknowledgement is sent;
    // held ones go away with the Runtime.
    for (const auto& timer : timers_) timer->cancel();
    // Closing handshakes need the links read.
    pace_stopped_ = true;
    // The aborted wait clears pacing_, and with pace_stopped_ set no tick is armed again.
    pace_timer_->cancel();
    ResumePaused();
    // Starts a going-away close handshake on every link still in the map.
    for (const Hdl& hdl : Connections()) server_.close(hdl, websocketpp::close::status::going_away, "", ec);
  });
  // The loop ends by itself only once no link, timer or accept is left; otherwise stop() ends it
  // after the grace period.
  if (done_.wait_for(kStopGrace) != std::future_status::ready) server_.stop();
  thread_.join();
  // Links are copied out and the map emptied under lock_, and the closed handler then runs with no
  // lock held.
  std::vector<Link> left;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& entry : connections_) left.push_back(entry.second);
    connections_.clear();
  }
  const LinkEvents events = Events();
  for (const Link& link : left) {
    if (link.reported && events.closed) events.closed(link.id);
  }
}

// Posts work to the network thread and polls for its result every 20 ms, returning 0 if the loop
// ends in the meantime. The work runs only on that thread, so a call from that thread would wait
// forever.
template <typename Work>
int ChatSocketServer::Runtime::OnNetwork(Work work) {
  // Held by a shared_ptr so that the posted handler can be copied, which a packaged_task cannot.
  auto task = std::make_shared<std::packaged_task<int()>>(std::move(work));
  std::future<int> result = task->get_future();
  boost::asio::post(server_.get_io_service(), [task] { (*task)(); });
  while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (done_.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return 0;
  }
  return result.get();
}

// Counts the links whose send returned no error, meaning websocketpp queued the frame, not that
// the client read it.
int ChatSocketServer::Runtime::Send(const std::string& payload, websocketpp::frame::opcode::value opcode) {
  return OnNetwork([this, &payload, opcode] {
    int sent = 0;
    for (const Hdl& hdl : Connections()) {
      websocketpp::lib::error_code ec;
      server_.send(hdl, payload, opcode, ec);
      if (!ec) ++sent;
    }
    return sent;
  });
}

// Finds the link by id with a linear scan; an unknown id or a link already gone gives false.
bool ChatSocketServer::Runtime::SendTo(LinkId link, const std::string& text) {
  return OnNetwork([this, link, &text] {
    Hdl target;
    {
      std::lock_guard<std::mutex> guard(lock_);
      for (const auto& entry : connections_) {
        if (entry.second.id == link) target = entry.first;
      }
    }
    if (target.expired()) return 0;
    websocketpp::lib::error_code ec;
    server_.send(target, text, websocketpp::frame::opcode::text, ec);
    return ec ? 0 : 1;
  }) == 1;
}

// Sends every text, in order, to each link and counts only the links that took all of them; the
// first failed send skips the rest of that link's texts.
int ChatSocketServer::Runtime::SendAll(const std::vector<std::string>& texts) {
  return OnNetwork([this, &texts] {
    int sent = 0;
    for (const Hdl& hdl : Connections()) {
      bool all = true;
      for (const std::string& text : texts) {
        websocketpp::lib::error_code ec;
        server_.send(hdl, text, websocketpp::frame::opcode::text, ec);
        if (ec) {
          all = false;
          break;
        }
      }
      if (all) ++sent;
    }
    return sent;
  });
}

// Shuts the TCP sockets down in both directions with no close handshake; links leave connections_
// only when the library then calls OnGone.
void ChatSocketServer::Runtime::DropAll() {
  OnNetwork([this] {
    for (const Hdl& hdl : Connections()) {
      websocketpp::lib::error_code ec;
      Server::connection_ptr con = server_.get_con_from_hdl(hdl, ec);
      if (!con) continue;
      boost::system::error_code socket_ec;
      con->get_raw_socket().shutdown(boost::asio::ip::tcp::socket::shutdown_both, socket_ec);
    }
    return 0;
  });
}

// Begins a normal close handshake on each link and returns without waiting for it to finish.
void ChatSocketServer::Runtime::CloseAll() {
  OnNetwork([this] {
    for (const Hdl& hdl : Connections()) {
      websocketpp::lib::error_code ec;
      server_.close(hdl, websocketpp::close::status::normal, "", ec);
    }
    return 0;
  });
}

// Accepts a handshake only on the path /im, otherwise answering 404. It then applies the refuse
// setting with its status, and then the token check with 401, in that order. For
// "/im?token=x&uid=1" the path is "/im" and the query is "token=x&uid=1". Accepted queries are
// recorded and refusals counted.
bool ChatSocketServer::Runtime::OnValidate(Hdl hdl) {
  websocketpp::lib::error_code ec;
  Server::connection_ptr con = server_.get_con_from_hdl(hdl, ec);
  if (!con) return false;
  const std::string resource = con->get_resource();
  const std::size_t question = resource.find('?');
  const std::string path = resource.substr(0, question);
  const std::string query = question == std::string::npos ? std::string() : resource.substr(question + 1);
  bool accept = path == kChatPath;
  std::function<bool(const std::string&)> check;
  int status = 404;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (accept && state_->refuse) {
      accept = false;
      status = state_->refuse_status;
    }
    check = state_->token_check;
  }
  // The check runs outside State's lock, so it may call the server's getters.
  if (accept && check && !check(QueryValue(query, "token"))) {
    accept = false;
    status = 401;
  }
  // websocketpp answers a rejected handshake with this status.
  if (!accept) con->set_status(static_cast<websocketpp::http::status_code::value>(status));
  state_->Change([&] {
    if (accept) {
      state_->queries.push_back(query);
    } else {
      ++state_->refused;
    }
  });
  return accept;
}

// Gives the link its id, stores it, counts it, and then either closes it at once or reports it to
// the opened handler along with its query.
void ChatSocketServer::Runtime::OnOpen(Hdl hdl) {
  bool close = false;
  Link link;
  LinkEvents events;
  state_->Change([&] {
    close = state_->close_on_open;
    link.id = state_->next_link++;
    events = state_->events;
  });
  // A link turned away at once is nobody's to talk on.
  link.reported = !close && events.opened;
  {
    std::lock_guard<std::mutex> guard(lock_);
    connections_[hdl] = link;
  }
  // Counted only once a push reaches it: whoever saw the count may push.
  state_->Change([&] { ++state_->open; });
  if (close) {
    websocketpp::lib::error_code ec;
    // A policy-violation close with a fixed reason; the link stays in the map until OnGone.
    server_.close(hdl, websocketpp::close::status::policy_violation, "signed in elsewhere", ec);
    return;
  }
  if (link.reported) {
    websocketpp::lib::error_code ec;
    Server::connection_ptr con = server_.get_con_from_hdl(hdl, ec);
    // The query is read again from the resource; a handle already gone gives an empty query.
    const std::string resource = con ? con->get_resource() : std::string();
    const std::size_t question = resource.find('?');
    events.opened(link.id, question == std::string::npos ? std::string() : resource.substr(question + 1));
  }
}

// Serves both closed and failed connections. A handshake that failed never reached OnOpen, so it
// is not in the map and leaves open unchanged.
void ChatSocketServer::Runtime::OnGone(Hdl hdl) {
  bool was_open = false;
  Link link;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = connections_.find(hdl);
    if (found != connections_.end()) {
      was_open = true;
      link = found->second;
      connections_.erase(found);
    }
  }
  state_->Change([&] {
    if (was_open) --state_->open;
  });
  // Unreported links, such as those closed at open, raise no closed event.
  if (!link.reported) return;
  const LinkEvents events = Events();
  if (events.closed) events.closed(link.id);
}

// Records the payload and acknowledges a text frame with a string msgId as the policy for that id
// says. It then passes text frames from reported links to the received handler. Binary frames are
// recorded but never acknowledged or reported.
void ChatSocketServer::Runtime::Handle(Hdl hdl, MessagePtr message) {
  if (!message) return;
  const std::string text = message->get_payload();
  std::string msg_id;
  if (message->get_opcode() == websocketpp::frame::opcode::text) msg_id = SentMessageId(text);
  AckMode mode = AckMode::kDropped;
  std::chrono::milliseconds delay{0};
  state_->Change([&] {
    state_->received.push_back(text);
    if (msg_id.empty()) return;
    // A per-id entry wins over the default mode and delay.
    auto special = state_->ack_for.find(msg_id);
    if (special != state_->ack_for.end()) {
      mode = special->second.first;
      delay = special->second.second;
    } else {
      mode = state_->ack_mode;
      delay = state_->ack_delay;
    }
  });
  // Held acknowledgements wait in held_ until ReleaseHeld. Any mode other than held, dropped or
  // immediate waits for its delay, and a delay of zero or less sends at once.
  if (!msg_id.empty() && mode == AckMode::kHeld) {
    held_.emplace_back(hdl, msg_id);
  } else if (!msg_id.empty() && mode != AckMode::kDropped) {
    if (mode == AckMode::kImmediate || delay.count() <= 0) {
      SendAck(hdl, msg_id);
    } else {
      ScheduleAck(hdl, msg_id, delay);
    }
  }
  if (message->get_opcode() != websocketpp::frame::opcode::text) return;
  LinkId link = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = connections_.find(hdl);
    // link stays 0 for links not in the map or not reported, and no received event goes out for
    // them.
    if (found != connections_.end() && found->second.reported) link = found->second.id;
  }
  const LinkEvents events = Events();
  if (link != 0 && events.received) events.received(link, text);
}

void ChatSocketServer::Runtime::OnMessage(Hdl hdl, MessagePtr message) {
  if (Pace(hdl, message)) Handle(hdl, std::move(message));
}

// Sums FIONREAD over the links: bytes the kernel has received that are not yet read, so a paused
// link's unread traffic shows here; 0 once the loop has ended.
std::size_t ChatSocketServer::Runtime::BytesWaiting() {
  return static_cast<std::size_t>(OnNetwork([this] {
    int waiting = 0;
    for (const Hdl& hdl : Connections()) {
      websocketpp::lib::error_code ec;
      Server::connection_ptr con = server_.get_con_from_hdl(hdl, ec);
      int bytes = 0;
      if (con && ::ioctl(con->get_raw_socket().native_handle(), FIONREAD, &bytes) == 0) waiting += bytes;
    }
    return waiting;
  }));
}

// At full speed every frame passes. On a paced link, a frame passes while the link has no backlog
// and its allowance is above zero, at a cost of one; if that leaves none, the frame still passes
// but reading stops. Otherwise it joins the backlog, reading stops, and false is returned. A new
// link starts with zero allowance, so its first paced frame waits for a tick.
bool ChatSocketServer::Runtime::Pace(Hdl hdl, MessagePtr message) {
  // Stopping: the closing handshakes need the links read.
  if (pace_stopped_) return true;
  const std::size_t pace = ReadPace();
  bool handle_now = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = connections_.find(hdl);
    // A frame on a link not in the map is handled as it comes.
    if (found == connections_.end()) return true;
    Link& link = found->second;
    if (link.backlog.empty() && (pace == kFullSpeed || link.allowance > 0)) {
      if (pace == kFullSpeed) return true;
      handle_now = true;
      link.allowance -= 1;
      if (link.allowance > 0) return true;
    } else {
      link.backlog.push_back(std::move(message));
    }
    // A link is paused only once while it stays behind; a link already paused keeps its pointer.
    if (!link.paused) {
      websocketpp::lib::error_code ec;
      Server::connection_ptr con = server_.get_con_from_hdl(hdl, ec);
      if (con) {
        // Here, inside the link's read handler, so that the read it issues
        // next is not begun; the library's own pause would come after it.
        con->handle_pause_reading();
        link.paused = con;
      }
    }
  }
  // A tick is needed to refill the allowance, drain the backlog and resume reading.
  ArmPaceTick();
  return handle_now;
}

// Arms the single pace timer unless a wait is pending or Stop has begun.
void ChatSocketServer::Runtime::ArmPaceTick() {
  if (pacing_ || pace_stopped_) return;
  pacing_ = true;
  pace_timer_->expires_after(kPaceTick);
  pace_timer_->async_wait([this](const boost::system::error_code& ec) {
    // Cleared even when cancelled, so a later call can arm the timer again.
    pacing_ = false;
    if (!ec) PaceTick();
  });
}

void ChatSocketServer::Runtime::PaceTick() {
  const std::size_t pace = ReadPace();
  // At kFullSpeed no allowance applies: the whole backlog is handled and every paused link
  // resumes.
  const double per_tick = pace == kFullSpeed ? 0 : static_cast<double>(pace) * kPaceTick.count() / 1000.0;
  bool paused_left = false;
  std::vector<std::pair<Hdl, MessagePtr>> due;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& [hdl, link] : connections_) {
      if (pace != kFullSpeed) link.allowance = std::min(link.allowance + per_tick, per_tick);
      // What waited is handled first, in the order it was read.
      while (!link.backlog.empty() && (pace == kFullSpeed || link.allowance > 0)) {
        due.emplace_back(hdl, std::move(link.backlog.front()));
        link.backlog.pop_front();
        if (pace != kFullSpeed) link.allowance -= 1;
      }
      if (!link.paused) continue;
      // Still behind, so the link stays paused and another tick is armed.
      if (!link.backlog.empty() || (pace != kFullSpeed && link.allowance <= 0)) {
        paused_left = true;
        continue;
      }
      link.paused->resume_reading();
      link.paused.reset();
    }
  }
  // Handled after lock_ is released, since Handle takes that lock itself and calls the link
  // handlers.
  for (auto& [hdl, message] : due) Handle(hdl, std::move(message));
  // No tick is armed once every link has resumed; the next frame held back arms one through Pace.
  if (paused_left) ArmPaceTick();
}

// Resumes every paused link without touching allowances or backlogs.
void ChatSocketServer::Runtime::ResumePaused() {
  std::lock_guard<std::mutex> guard(lock_);
  for (auto& [hdl, link] : connections_) {
    if (!link.paused) continue;
    link.paused->resume_reading();
    link.paused.reset();
  }
}

// Runs one tick at once, without waiting for the timer: a new pace reaches the allowances, and at
// kFullSpeed the backlogs drain and the links resume.
void ChatSocketServer::Runtime::ApplyPace() {
  OnNetwork([this] {
    PaceTick();
    return 0;
  });
}

// Each timer is kept in timers_ so Stop can cancel it, and its handler keeps it alive until it has
// run, then removes it.
void ChatSocketServer::Runtime::ScheduleAck(Hdl hdl, const std::string& msg_id, std::chrono::milliseconds delay) {
  auto timer = std::make_shared<boost::asio::steady_timer>(server_.get_io_service(), delay);
  timers_.insert(timer);
  timer->async_wait([this, timer, hdl, msg_id](const boost::system::error_code& ec) {
    timers_.erase(timer);
    // An aborted wait sends nothing.
    if (!ec) SendAck(hdl, msg_id);
  });
}

// Sends the held acknowledgements oldest first and counts those whose send worked; held_ is left
// empty whatever the result.
int ChatSocketServer::Runtime::ReleaseHeld() {
  return OnNetwork([this] {
    std::vector<std::pair<Hdl, std::string>> held = std::move(held_);
    // A moved-from vector is only valid, not known to be empty, so it is cleared.
    held_.clear();
    int sent = 0;
    for (const auto& [hdl, msg_id] : held) {
      if (SendAck(hdl, msg_id)) ++sent;
    }
    return sent;
  });
}

// Records the acknowledgement, then sends an AckEnvelope for the id; if the send fails it takes
// back the count and the id.
bool ChatSocketServer::Runtime::SendAck(Hdl hdl, const std::string& msg_id) {
  // Counted before it leaves: a client may act on it before this thread
  // runs again.
  state_->Change([&] {
    ++state_->acks;
    state_->acknowledged.push_back(msg_id);
  });
  websocketpp::lib::error_code ec;
  server_.send(hdl, AckEnvelope(msg_id), websocketpp::frame::opcode::text, ec);
  if (!ec) return true;
  state_->Change([&] {
    --state_->acks;
    // Removes the latest entry for the id, since the same id may be acknowledged more than once;
    // std::next(last).base() is the forward iterator to that entry.
    auto last = std::find(state_->acknowledged.rbegin(), state_->acknowledged.rend(), msg_id);
    if (last != state_->acknowledged.rend()) state_->acknowledged.erase(std::next(last).base());
  });
  return false;
}

// Every ping is counted; the return value decides whether a pong goes back.
bool ChatSocketServer::Runtime::OnPing(Hdl, std::string) {
  bool answer = true;
  state_->Change([&] {
    ++state_->pings;
    answer = state_->answer_pings;
  });
  return answer;
}

// State is made once here and shared with every Runtime.
ChatSocketServer::ChatSocketServer() : state_(std::make_shared<State>()) {}
ChatSocketServer::~ChatSocketServer() { Stop(); }

// Stops any running session first. On failure runtime_ stays empty and port_ keeps its old value;
// with port 0, port_ receives the port actually bound.
bool ChatSocketServer::Start(int port, const std::string& bind_address) {
  Stop();
  auto runtime = std::make_unique<Runtime>(state_);
  int bound = 0;
  if (!runtime->Listen(bind_address, port, &bound)) return false;
  runtime_ = std::move(runtime);
  port_ = bound;
  bind_address_ = bind_address;
  return true;
}

void ChatSocketServer::Stop() {
  if (!runtime_) return;
  runtime_->Stop();
  runtime_.reset();
  // Runtime::Stop empties its map without going through OnGone, so the count is reset here.
  state_->Change([&] { state_->open = 0; });
}

// Binds the port bound last, so after Start(0) the same number is used again; the listening socket
// is set to reuse the address.
bool ChatSocketServer::Restart() {
  const int port = port_;
  const std::string bind_address = bind_address_;
  Stop();
  return Start(port, bind_address);
}

int ChatSocketServer::port() const { return port_; }
bool ChatSocketServer::running() const { return runtime_ != nullptr; }

void ChatSocketServer::SetTokenCheck(std::function<bool(const std::string&)> check) {
  state_->Change([&] { state_->token_check = std::move(check); });
}

// The default for every id without its own entry; the delay matters only for modes that wait.
void ChatSocketServer::SetAckMode(AckMode mode, std::chrono::milliseconds delay) {
  state_->Change([&] {
    state_->ack_mode = mode;
    state_->ack_delay = delay;
  });
}

// Replaces any earlier entry for the same id; entries are never removed.
void ChatSocketServer::SetAckFor(const std::string& msg_id, AckMode mode, std::chrono::milliseconds delay) {
  state_->Change([&] { state_->ack_for[msg_id] = {mode, delay}; });
}

// 0 when not running.
int ChatSocketServer::ReleaseHeldAcks() { return runtime_ ? runtime_->ReleaseHeld() : 0; }

void ChatSocketServer::SetRefuseConnections(bool refuse, int status) {
  state_->Change([&] {
    state_->refuse = refuse;
    state_->refuse_status = status;
  });
}

void ChatSocketServer::SetAnswerPings(bool answer) {
  state_->Change([&] { state_->answer_pings = answer; });
}

// Applies to links opening after the call; they close with a policy-violation status and are never
// reported.
void ChatSocketServer::SetCloseOnOpen(bool close) {
  state_->Change([&] { state_->close_on_open = close; });
}

// Read when the next session starts listening.
void ChatSocketServer::SetReceiveBuffer(int bytes) {
  state_->Change([&] { state_->receive_buffer = bytes; });
}

// Applied at once when running; otherwise the next session reads it from State.
void ChatSocketServer::SetReadPace(std::size_t frames_per_second) {
  state_->Change([&] { state_->read_pace = frames_per_second; });
  if (runtime_) runtime_->ApplyPace();
}

// Number of links the text was queued to; 0 when not running.
int ChatSocketServer::Push(const std::string& text) {
  return runtime_ ? runtime_->Send(text, websocketpp::frame::opcode::text) : 0;
}

int ChatSocketServer::PushAll(const std::vector<std::string>& texts) {
  return runtime_ ? runtime_->SendAll(texts) : 0;
}

// Sends binary frames to every link and returns how many links queued one.
int ChatSocketServer::PushBinary(const std::string& bytes) {
  return runtime_ ? runtime_->Send(bytes, websocketpp::frame::opcode::binary) : 0;
}

bool ChatSocketServer::SendTo(LinkId link, const std::string& text) {
  return runtime_ ? runtime_->SendTo(link, text) : false;
}

// Each event uses the handlers set at that moment; a link that opened with no opened handler is
// never reported, even after one is set.
void ChatSocketServer::SetLinkEvents(LinkEvents events) {
  state_->Change([&] { state_->events = std::move(events); });
}

void ChatSocketServer::DropConnections() {
  if (runtime_) runtime_->DropAll();
}

void ChatSocketServer::CloseConnections() {
  if (runtime_) runtime_->CloseAll();
}

std::size_t ChatSocketServer::OpenConnections() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->open;
}

std::vector<std::string> ChatSocketServer::AcceptedQueries() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->queries;
}

std::size_t ChatSocketServer::RefusedHandshakes() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->refused;
}

// Every frame received, binary ones included, whether or not a link handler saw it.
std::vector<std::string> ChatSocketServer::ReceivedTexts() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->received;
}

std::size_t ChatSocketServer::PingsSeen() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->pings;
}

// Bytes unread in the kernel across all links, measured on the network thread.
std::size_t ChatSocketServer::BytesWaiting() const { return runtime_ ? runtime_->BytesWaiting() : 0; }

std::size_t ChatSocketServer::FramesHeldBack() const { return runtime_ ? runtime_->FramesHeldBack() : 0; }

std::size_t ChatSocketServer::AcksSent() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->acks;
}

std::vector<std::string> ChatSocketServer::AcknowledgedIds() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->acknowledged;
}

// Collects the ids named by read receipts that the server acknowledged. Each receipt's content is
// taken either as an array or as text holding one, which is how ReadReceiptEnvelope writes it.
// Duplicates merge and the set comes out sorted.
std::set<std::string> ChatSocketServer::AcknowledgedReadMarks() const {
  std::vector<std::string> texts, acknowledged;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    texts = state_->received;
    acknowledged = state_->acknowledged;
  }
  // Looked up by the receipt frame's own msgId, so a receipt that was held or dropped adds
  // nothing.
  const std::unordered_set<std::string> frames(acknowledged.begin(), acknowledged.end());
  std::set<std::string> marks;
  for (const std::string& text : texts) {
    const Json::Value root = ParsedJson(text);
    if (!root.isObject() || root["messageType"] != kKindReadReceipt || !root["msgId"].isString() ||
        frames.count(root["msgId"].asString()) == 0) {
      continue;
    }
    // The list of read messages, as it stands or written as a text.
    const Json::Value& content = root["content"];
    const Json::Value list = content.isString() ? ParsedJson(content.asString()) : content;
    if (!list.isArray()) continue;
    for (const Json::Value& element : list) {
      if (element.isObject() && element["id"].isString()) marks.insert(element["id"].asString());
    }
  }
  return marks;
}

// Evaluates ready before each wait with State's lock released, so ready may call the getters. It
// returns true at once if ready already holds, and a timeout of zero checks only once.
bool ChatSocketServer::WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Short waits: `ready` may look at things no event of ours announces.
    std::unique_lock<std::mutex> guard(state_->lock);
    state_->changed.wait_for(guard, std::chrono::milliseconds(20));
  }
  return true;
}

// Returns the value of the first pair named key, or an empty string when the key is absent or has
// no "="; values are not percent-decoded. For "a=1&token=xy" and "token" it scans "a=1", then
// "token=xy", and returns "xy".
std::string ChatSocketServer::QueryValue(const std::string& query, const std::string& key) {
  std::size_t at = 0;
  // The <= lets an empty last segment, such as one after a trailing '&', be scanned; at then moves
  // past the end and the loop stops.
  while (at <= query.size()) {
    std::size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    const std::string pair = query.substr(at, end - at);
    const std::size_t equals = pair.find('=');
    if (pair.substr(0, equals) == key) return equals == std::string::npos ? std::string() : pair.substr(equals + 1);
    at = end + 1;
  }
  return {};
}

}  // namespace peer
