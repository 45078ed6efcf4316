#include "connection/websocket_client.h"

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_set>
#include <utility>

#include "connection/ack_watch.h"
#include "connection/http_form.h"
#include "connection/receive_queue.h"
#include "connection/tracked_frames.h"
#include "connection/window_messages.h"
#include "core/app_context.h"
#include "core/service_settings.h"
#include "core/user_date_db.h"
#include "framework/base/callback.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "framework/base/trace.h"

namespace ui {

namespace {

using Endpoint = websocketpp::client<websocketpp::config::asio_client>;
using Message = websocketpp::config::asio_client::message_type;
using MessagePtr = Message::ptr;
using Hdl = websocketpp::connection_hdl;

const char kLogSource[] = "websocket";
const char kTokenKey[] = "token=";
// How long Shutdown waits for the closing handshake before stopping the loop.
constexpr std::chrono::milliseconds kShutdownGrace{1000};

bool TraceOn() { return nbase::TraceSink::Instance().IsEnabled(); }

using nbase::Trace;

std::wstring HexText(const std::string& payload) {
  static const wchar_t kHex[] = L"0123456789ABCDEF";
  std::wstring out;
  out.reserve(payload.size() * 3);
  for (unsigned char c : payload) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
    out.push_back(L' ');
  }
  return out;
}

bool SameConnection(const Hdl& a, const Hdl& b) { return !a.owner_before(b) && !b.owner_before(a); }

// Never 0, which stands for "no link open".
std::int64_t SteadyNow() {
  return std::max<std::int64_t>(1, std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace

ChatAddress ChatAddress::FromSettings(std::string token, std::string unique_id, int map_id) {
  const ServiceSettings& settings = ServiceSettings::Instance();
  ChatAddress address;
  address.host = serviceHost;
  address.port = settings.ws_port;
  address.token = std::move(token);
  address.unique_id = std::move(unique_id);
  address.map_id = map_id;
  return address;
}

ChatAddress ChatAddress::FromAppContext() {
  const AppContext& context = AppContext::Instance();
  std::string token, unique_id;
  int map_id = 0;
  if (context.userInfo) {
    token = nbase::UTF16ToUTF8(context.userInfo->token);
    map_id = context.userInfo->mapId;
  }
  if (context.appInfo) unique_id = nbase::UTF16ToUTF8(context.appInfo->UniqueId);
  return FromSettings(std::move(token), std::move(unique_id), map_id);
}

std::string ChatAddress::Standard() const {
  return "ws://" + host + ":" + std::to_string(port) + "/im?token=" + net::PercentEncode(token) +
         "&uniqueId=" + net::PercentEncode(unique_id) + "&device=3&pc=1&clientBizType=1&mapId=" +
         std::to_string(map_id);
}

std::string ChatAddress::Mobile(const std::string& encoded_mobile) const {
  return "ws://" + host + ":" + std::to_string(port) + "/im?token=" + net::PercentEncode(token) +
         "&uniqueId=" + net::PercentEncode(unique_id) + "&device=3&pc=1&mobile=" + net::PercentEncode(encoded_mobile) +
         "&mapId=" + std::to_string(map_id);
}

std::string RedactChatAddress(const std::string& url) {
  std::string out = url;
  std::size_t at = 0;
  while ((at = out.find(kTokenKey, at)) != std::string::npos) {
    at += sizeof(kTokenKey) - 1;
    std::size_t end = out.find('&', at);
    if (end == std::string::npos) end = out.size();
    out.replace(at, end - at, "***");
    at += 3;
  }
  return out;
}

class WebsocketClient::Impl : public std::enable_shared_from_this<Impl> {
 public:
  explicit Impl(const Options& options);
  ~Impl() { Shutdown(); }

  void SetOwner(MessagePoster poster, OwnerTimer timer);
  void SetMarkResend(std::function<bool(const std::string&)> mark_resend) {
    acks_->SetMarkResend(std::move(mark_resend));
  }
  void SetReadDelivered(AckWatch::ReadDelivered read_delivered) {
    acks_->SetReadDelivered(std::move(read_delivered));
  }
  void SetAddress(const ChatAddress& address) {
    std::lock_guard<std::mutex> guard(lock_);
    address_ = address;
    address_set_ = true;
  }
  void InitHandlers();
  bool Connect(const std::string& url);
  bool Close(const std::string& reason);
  void Reconnect();
  bool Redial(const std::string& url);
  bool Send(const std::string& text);
  bool SendTracked(std::vector<std::string> texts, FramesTold told);
  void PingTimerProc();
  void Shutdown();

  bool IsOpen() const { return open_; }
  std::size_t PendingAcks() const { return acks_->PendingCount(); }
  bool AckWatchGaveUp(const std::string& msg_id) const { return acks_->GaveUp(msg_id); }
  ReceiveQueue& queue() { return *queue_; }

 private:
  void OnOpen(Hdl hdl);
  void OnFail(Hdl hdl);
  void OnClose(Hdl hdl);
  void OnMessage(Hdl hdl, MessagePtr message);
  void OnPongTimeout(Hdl hdl);
  void OnPong(Hdl hdl);

  // The endpoint is used from its own thread only (websocketpp's
  // cross-thread calls race inside the library). Runs `work` there and
  // waits for its result; `fallback` when the loop has ended.
  template <typename Work, typename Result = std::invoke_result_t<Work>>
  Result OnNetwork(Work work, Result fallback);
  bool OnNetworkThread() const { return std::this_thread::get_id() == io_thread_.get_id(); }
  bool ConnectHere(const std::string& url);
  bool SendHere(const std::string& text);
  bool WatchAndSendHere(const std::string& text);

  void SendTrackedHere(const std::shared_ptr<TrackedFrames::Group>& group, std::vector<std::string> texts);
  // The service's acknowledgement of a tracked frame, if the text is one.
  void TellTracked(const std::string& received_text);
  // The tracked groups of a link that ended are told.
  void EndTracked(const Hdl& hdl);
  void ArmTrackedExpiry();
  // A frame that could not leave: one reconnect per failure episode.
  void FailedSend();
  bool CloseHere(const std::string& reason);
  void ReconnectHere();
  void TickHere();
  // The rounds end and the owner is told once.
  void EndSignIn();

  // A link open for stable_link ended the failure episode before it, so
  // the next failure may redial at once again.
  void SettleEpisode();
  bool Post(unsigned msg, std::uintptr_t wparam, std::intptr_t lparam);
  void PostSendTimeout(const std::string& msg_id);
  void ScheduleOnNetworkThread(std::chrono::milliseconds wait, std::function<void()> expire);
  Hdl Current() const {
    std::lock_guard<std::mutex> guard(lock_);
    return connection_;
  }
  bool IsCurrent(const Hdl& hdl) const {
    std::lock_guard<std::mutex> guard(lock_);
    return SameConnection(hdl, connection_);
  }

  const Options options_;
  ReceiveQueue* queue_;
  // This client's turn as the queue's receiver (0: none yet).
  std::atomic<std::uint64_t> receiver_{0};
  Endpoint endpoint_;
  std::thread io_thread_;
  std::future<void> io_done_;

  mutable std::mutex lock_;  // connection_, address_, poster_, timer_
  Hdl connection_;
  ChatAddress address_;
  bool address_set_ = false;
  MessagePoster poster_;
  OwnerTimer timer_;

  // Shared by the UI and the network thread; each is read and written whole.
  std::atomic<bool> connect_wanted_{false};
  std::atomic<bool> reconnecting_{false};
  std::atomic<bool> open_{false};
  // steady_clock ticks of the current link's open; 0 while none is open.
  std::atomic<std::int64_t> opened_at_{0};
  std::atomic<bool> connecting_{false};
  // The service no longer takes this sign-in: nothing dials again.
  std::atomic<bool> signin_ended_{false};
  // Handshakes refused in a row since a link last opened; network thread only.
  std::size_t refused_in_row_ = 0;
  std::atomic<bool> shut_down_{false};
  std::atomic<bool> io_running_{false};

  // Keeps the default ping tick (a repeated UI task) alive; reset at shutdown.
  std::shared_ptr<nbase::WeakFlag> tick_flag_ = std::make_shared<nbase::WeakFlag>();
  std::unique_ptr<AckWatch> acks_;
  // Pending acknowledgement timers; touched on the network thread only.
  std::unordered_set<std::shared_ptr<boost::asio::steady_timer>> timers_;

  TrackedFrames tracked_;
  // Network thread only: gives up the oldest tracked group once its wait
  // has passed.
  std::unique_ptr<boost::asio::steady_timer> tracked_expiry_;
  bool expiry_armed_ = false;
};

WebsocketClient::Impl::Impl(const Options& options)
    : options_(options),
      queue_(options.queue ? options.queue : &ReceiveQueue::Instance()),
      tracked_(options.ack_wait) {
  // Expiries run on the network thread, where received frames are read: a
  // word of the service read before an expiry ends the watch, and after
  // one the mark is stored, and its notice posted, before the word is
  // queued for the window, which takes the mark back on it.
  acks_ = std::make_unique<AckWatch>(options_.ack_wait, [this](std::chrono::milliseconds wait,
                                                               std::function<void()> expire) {
    ScheduleOnNetworkThread(wait, std::move(expire));
  });
  acks_->SetTimedOut([this](const std::string& msg_id) { PostSendTimeout(msg_id); });
  // The process-wide user database shares the session's file and is never
  // destroyed: a mark racing the exit's Close() fails with a log line.
  acks_->SetMarkResend([](const std::string& msg_id) { return UserDateDB::Instance().UpdateIsResend(msg_id, true); });

  endpoint_.clear_access_channels(websocketpp::log::alevel::all);
  endpoint_.clear_error_channels(websocketpp::log::elevel::all);
  websocketpp::lib::error_code ec;
  endpoint_.init_asio(ec);
  if (ec) {
    QLOG_ERR(kLogSource, L"websocket transport failed to start: {0}") << ec.message();
    shut_down_ = true;
    return;
  }
  endpoint_.start_perpetual();
  tracked_expiry_ = std::make_unique<boost::asio::steady_timer>(endpoint_.get_io_service());
  io_running_ = true;
  std::packaged_task<void()> run([this] {
    try {
      endpoint_.run();
    } catch (const std::exception& e) {
      QLOG_ERR(kLogSource, L"websocket loop ended: {0}") << e.what();
    }
    io_running_ = false;
  });
  io_done_ = run.get_future();
  io_thread_ = std::thread(std::move(run));
}

template <typename Work, typename Result>
Result WebsocketClient::Impl::OnNetwork(Work work, Result fallback) {
  if (OnNetworkThread()) return work();
  if (!io_running_) return fallback;
  auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
  std::future<Result> result = task->get_future();
  boost::asio::post(endpoint_.get_io_service(), [task] { (*task)(); });
  // A loop stopped under us never runs the task.
  while (result.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    if (!io_running_) return fallback;
  }
  return result.get();
}

void WebsocketClient::Impl::SetOwner(MessagePoster poster, OwnerTimer timer) {
  std::lock_guard<std::mutex> guard(lock_);
  poster_ = std::move(poster);
  timer_ = std::move(timer);
}

void WebsocketClient::Impl::InitHandlers() {
  OnNetwork(
      [this] {
        endpoint_.set_open_handler([this](Hdl hdl) { OnOpen(hdl); });
        endpoint_.set_fail_handler([this](Hdl hdl) { OnFail(hdl); });
        endpoint_.set_close_handler([this](Hdl hdl) { OnClose(hdl); });
        endpoint_.set_message_handler([this](Hdl hdl, MessagePtr message) { OnMessage(hdl, std::move(message)); });
        endpoint_.set_pong_timeout_handler([this](Hdl hdl, std::string) { OnPongTimeout(hdl); });
        endpoint_.set_pong_handler([this](Hdl hdl, std::string) { OnPong(hdl); });
        endpoint_.set_pong_timeout(static_cast<long>(options_.pong_timeout.count()));
        return true;
      },
      false);
  {
    // Read here, on the UI thread that owns the slots; reconnects may run
    // on the network thread.
    std::lock_guard<std::mutex> guard(lock_);
    if (!address_set_) address_ = ChatAddress::FromAppContext();
  }
  receiver_ = queue_->SetNotify([this] { Post(WM_WS_MESSAGE, 0, 0); });

  // The tick runs from here on, not only after an open, so that a service
  // that is down at start is still reached once it comes up.
  OwnerTimer timer;
  {
    std::lock_guard<std::mutex> guard(lock_);
    timer = timer_;
  }
  std::weak_ptr<Impl> weak_self = weak_from_this();
  auto tick = [weak_self] {
    if (std::shared_ptr<Impl> self = weak_self.lock()) self->PingTimerProc();
  };
  if (timer) {
    timer(kPingTimerId, options_.ping_period, std::move(tick));
  } else if (!nbase::ThreadManager::PostRepeatedTask(nbase::kThreadUI, tick_flag_, std::move(tick),
                                                     options_.ping_period)) {
    QLOG_WAR(kLogSource, L"no UI loop for the chat ping tick");
  }
}

void WebsocketClient::Impl::SettleEpisode() {
  const std::int64_t opened = opened_at_;
  if (opened == 0) return;
  const std::chrono::steady_clock::duration up_for(SteadyNow() - opened);
  if (up_for >= options_.stable_link) reconnecting_ = false;
}

bool WebsocketClient::Impl::Post(unsigned msg, std::uintptr_t wparam, std::intptr_t lparam) {
  MessagePoster poster;
  {
    std::lock_guard<std::mutex> guard(lock_);
    poster = poster_;
  }
  if (!poster) return false;
  try {
    return poster(msg, wparam, lparam);
  } catch (const std::exception& e) {
    QLOG_ERR(kLogSource, L"posting message {0} failed: {1}") << msg << e.what();
    return false;
  }
}

void WebsocketClient::Impl::PostSendTimeout(const std::string& msg_id) {
  auto* payload = new std::string(msg_id);
  // The receiver owns the id once the post went through; otherwise it is ours.
  if (!Post(WM_SEND_TIMEOUT, reinterpret_cast<std::uintptr_t>(payload), 0)) delete payload;
}

void WebsocketClient::Impl::ScheduleOnNetworkThread(std::chrono::milliseconds wait, std::function<void()> expire) {
  if (shut_down_) return;
  boost::asio::post(endpoint_.get_io_service(), [this, wait, expire = std::move(expire)]() mutable {
    if (shut_down_) return;
    auto timer = std::make_shared<boost::asio::steady_timer>(endpoint_.get_io_service(), wait);
    timers_.insert(timer);
    timer->async_wait([this, timer, expire = std::move(expire)](const boost::system::error_code& ec) {
      timers_.erase(timer);
      if (!ec) expire();
    });
  });
}

bool WebsocketClient::Impl::Connect(const std::string& url) {
  return OnNetwork([this, &url] { return ConnectHere(url); }, false);
}

bool WebsocketClient::Impl::ConnectHere(const std::string& url) {
  if (shut_down_ || signin_ended_) return false;
  websocketpp::lib::error_code ec;
  Endpoint::connection_ptr con;
  try {
    con = endpoint_.get_connection(url, ec);
  } catch (const std::exception&) {
    ec = websocketpp::error::make_error_code(websocketpp::error::invalid_uri);
  }
  if (ec || !con) {
    QLOG_WAR(kLogSource, L"chat address refused: {0} {1}") << RedactChatAddress(url) << ec.message();
    SettleEpisode();
    if (!reconnecting_.exchange(true)) Post(WM_WS_CONNECT_FAILED, 0, 0);
    return false;
  }
  if (connect_wanted_.exchange(true)) return true;
  Hdl replaced;
  {
    std::lock_guard<std::mutex> guard(lock_);
    replaced = connection_;
    connection_ = con->get_handle();
  }
  // The link this attempt replaces may have opened after a close found it
  // still opening: it is closed now, or else it stays open beside the new
  // one. One still opening is closed by OnOpen, which finds it overtaken.
  if (!replaced.expired()) {
    websocketpp::lib::error_code ignored;
    try {
      endpoint_.close(replaced, websocketpp::close::status::normal, std::string(), ignored);
    } catch (const std::exception&) {
    }
  }
  open_ = false;
  opened_at_ = 0;
  connecting_ = true;
  try {
    endpoint_.connect(con);
  } catch (const std::exception& e) {
    // Treated like a failed attempt: the tick dials again.
    QLOG_WAR(kLogSource, L"chat connect failed: {0}") << e.what();
    connecting_ = false;
  }
  if (TraceOn()) Trace("WebSocket Connect:" + RedactChatAddress(url));
  return true;
}

bool WebsocketClient::Impl::Close(const std::string& reason) {
  Post(WM_LINK_STATE, 0, 1);
  return OnNetwork(
      [this, &reason] {
        if (!CloseHere(reason)) return false;
        // Closed on purpose: whatever failed before is over.
        reconnecting_ = false;
        return true;
      },
      false);
}

bool WebsocketClient::Impl::CloseHere(const std::string& reason) {
  websocketpp::lib::error_code ec;
  try {
    endpoint_.close(Current(), websocketpp::close::status::normal, reason, ec);
  } catch (const std::exception&) {
    return false;
  }
  if (ec) return false;
  connect_wanted_ = false;
  return true;
}

void WebsocketClient::Impl::Reconnect() {
  if (OnNetworkThread()) {
    ReconnectHere();
    return;
  }
  // Nothing waits for the outcome; the link state messages report it.
  boost::asio::post(endpoint_.get_io_service(), [this] { ReconnectHere(); });
}

void WebsocketClient::Impl::ReconnectHere() {
  if (shut_down_ || signin_ended_) return;
  Post(WM_LINK_STATE, 0, 1);
  CloseHere(std::string());
  std::string url;
  {
    std::lock_guard<std::mutex> guard(lock_);
    url = address_.Standard();
  }
  connect_wanted_ = false;
  ConnectHere(url);
  Post(WM_LINK_STATE, 0, 1);
}

bool WebsocketClient::Impl::Redial(const std::string& url) {
  return OnNetwork(
      [this, &url] {
        connect_wanted_ = false;
        reconnecting_ = true;
        return ConnectHere(url);
      },
      false);
}

bool WebsocketClient::Impl::Send(const std::string& text) {
  if (OnNetworkThread()) return WatchAndSendHere(text);
  // The caller does not wait for the network thread to take the frame: a
  // burst of receipts would wait once each. Posted work runs first in,
  // first out, so frames leave in the order they were sent; one that fails
  // there starts the reconnect there, and its watch marks it.
  if (!open_ || !io_running_ || shut_down_) {
    if (!text.empty()) acks_->Register(text);
    FailedSend();
    return false;
  }
  boost::asio::post(endpoint_.get_io_service(), [this, text] { WatchAndSendHere(text); });
  return true;
}

bool WebsocketClient::Impl::WatchAndSendHere(const std::string& text) {
  // Watched before the frame leaves, on the thread that reads the
  // acknowledgements, so none can arrive before its watch exists.
  if (!text.empty()) acks_->Register(text);
  return SendHere(text);
}

bool WebsocketClient::Impl::SendHere(const std::string& text) {
  websocketpp::lib::error_code ec;
  try {
    endpoint_.send(Current(), text, websocketpp::frame::opcode::text, ec);
  } catch (const std::exception&) {
    ec = websocketpp::error::make_error_code(websocketpp::error::general);
  }
  if (ec) {
    FailedSend();
    return false;
  }
  if (TraceOn()) Trace("SendMSG:" + text);
  return true;
}

bool WebsocketClient::Impl::SendTracked(std::vector<std::string> texts, FramesTold told) {
  if (!open_ || !io_running_ || shut_down_) {
    FailedSend();
    return false;
  }
  // Shutdown tells it lost should its send never reach the network thread.
  std::vector<std::string> msg_ids(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // A text that is no envelope is sent all the same and never
    // acknowledged.
    if (!AckWatch::ReadSentId(texts[i], &msg_ids[i])) msg_ids[i].clear();
  }
  std::shared_ptr<TrackedFrames::Group> group = tracked_.Add(std::move(msg_ids), std::move(told));
  if (!group) return false;
  boost::asio::post(endpoint_.get_io_service(),
                    [this, group, texts = std::move(texts)]() mutable { SendTrackedHere(group, std::move(texts)); });
  return true;
}

void WebsocketClient::Impl::SendTrackedHere(const std::shared_ptr<TrackedFrames::Group>& group,
                                            std::vector<std::string> texts) {
  const Hdl hdl = Current();
  websocketpp::lib::error_code ec;
  Endpoint::connection_ptr con = endpoint_.get_con_from_hdl(hdl, ec);
  if (!con || con->get_state() != websocketpp::session::state::open) {
    FailedSend();
    tracked_.Lost(group, std::chrono::steady_clock::now());
    return;
  }
  // Awaited before the first frame leaves, on the thread that reads the
  // acknowledgements, so none can arrive before it is awaited.
  tracked_.Sent(group, hdl, std::chrono::steady_clock::now());
  // The group tells how its frames ended: the resend watch, which marks
  // chat records, has nothing to mark for them.
  for (const std::string& text : texts) {
    if (!SendHere(text)) {
      tracked_.Lost(group, std::chrono::steady_clock::now());
      return;
    }
  }
  ArmTrackedExpiry();
}

void WebsocketClient::Impl::TellTracked(const std::string& received_text) {
  if (!tracked_.Awaiting()) return;
  bool is_ack = false;
  std::string msg_id;
  if (!AckWatch::ReadAckId(received_text, &is_ack, &msg_id) || !is_ack) return;
  tracked_.Acknowledged(msg_id, std::chrono::steady_clock::now());
}

void WebsocketClient::Impl::EndTracked(const Hdl& hdl) {
  tracked_.LinkEnded(hdl, std::chrono::steady_clock::now());
}

void WebsocketClient::Impl::ArmTrackedExpiry() {
  if (expiry_armed_ || shut_down_) return;
  const std::optional<std::chrono::steady_clock::time_point> next = tracked_.Expire(std::chrono::steady_clock::now());
  if (!next) return;
  expiry_armed_ = true;
  tracked_expiry_->expires_at(*next);
  tracked_expiry_->async_wait([this](const boost::system::error_code& ec) {
    expiry_armed_ = false;
    // A wait that began later than this timer was set for re-arms it.
    if (!ec) ArmTrackedExpiry();
  });
}

void WebsocketClient::Impl::FailedSend() {
  SettleEpisode();
  if (!shut_down_ && !signin_ended_ && !reconnecting_.exchange(true)) Reconnect();
}

void WebsocketClient::Impl::PingTimerProc() {
  if (shut_down_) return;
  boost::asio::post(endpoint_.get_io_service(), [this] { TickHere(); });
}

void WebsocketClient::Impl::TickHere() {
  if (shut_down_ || signin_ended_) return;
  if (open_) {
    websocketpp::lib::error_code ec;
    try {
      endpoint_.ping(Current(), std::string(), ec);
    } catch (const std::exception&) {
      ec = websocketpp::error::make_error_code(websocketpp::error::general);
    }
    if (!ec) {
      if (TraceOn()) Trace(L"WebSocket Ping");
      return;
    }
    ReconnectHere();
    return;
  }
  // Never dialled, or closed on purpose by the owner: nothing to keep up.
  if (!connect_wanted_ && !reconnecting_) return;
  // An attempt is under way; its open or failure decides.
  if (connecting_) return;
  ReconnectHere();
}

void WebsocketClient::Impl::OnOpen(Hdl hdl) {
  if (!IsCurrent(hdl)) {
    // An attempt overtaken by a later reconnect opened after all.
    websocketpp::lib::error_code ec;
    endpoint_.close(hdl, websocketpp::close::status::normal, std::string(), ec);
    return;
  }
  connecting_ = false;
  open_ = true;
  refused_in_row_ = 0;
  // The episode ends once the link has stayed up (SettleEpisode), not here:
  // a service that closes every link at once would otherwise be redialled
  // at once, again and again.
  opened_at_ = SteadyNow();
  if (TraceOn()) Trace(L"WebSocket Open");
  Post(WM_LINK_STATE, 0, 0);
}

void WebsocketClient::Impl::OnFail(Hdl hdl) {
  EndTracked(hdl);
  if (!IsCurrent(hdl)) return;
  connecting_ = false;
  open_ = false;
  opened_at_ = 0;
  websocketpp::lib::error_code ec;
  Endpoint::connection_ptr con = endpoint_.get_con_from_hdl(hdl, ec);
  // The handshake's HTTP answer; none when the network failed first.
  const int status = con ? static_cast<int>(con->get_response_code()) : 0;
  QLOG_APP(kLogSource, L"chat connection failed: {0} (HTTP status {1})")
      << (con ? con->get_ec().message() : ec.message()) << status;
  // A token the service no longer takes (it restarted, or the agent signed
  // in elsewhere) is refused for good: dialling it again changes nothing.
  if (status == 401 || status == 403) {
    QLOG_WAR(kLogSource, L"chat link refused as unauthorised (HTTP status {0}): the sign-in has ended") << status;
    EndSignIn();
    return;
  }
  // A network failure breaks the row: the service was away, not refusing.
  refused_in_row_ = status != 0 ? refused_in_row_ + 1 : 0;
  if (refused_in_row_ >= kRefusedRoundsToEnd) {
    QLOG_WAR(kLogSource, L"chat link refused {0} times in a row (last HTTP status {1}): the sign-in has ended")
        << refused_in_row_ << status;
    EndSignIn();
    return;
  }
  if (!reconnecting_.exchange(true)) Reconnect();
}

void WebsocketClient::Impl::EndSignIn() {
  if (signin_ended_.exchange(true)) return;
  connect_wanted_ = false;
  Post(WM_WS_SIGNIN_ENDED, 0, 0);
}

void WebsocketClient::Impl::OnClose(Hdl hdl) {
  // Its tracked frames not acknowledged yet are told the link ended.
  EndTracked(hdl);
  // A link replaced by a reconnect says nothing about the current one.
  if (!IsCurrent(hdl)) return;
  SettleEpisode();
  connecting_ = false;
  open_ = false;
  opened_at_ = 0;
  if (connect_wanted_ && !reconnecting_.exchange(true)) Reconnect();
  Post(WM_LINK_STATE, 0, 1);
  if (TraceOn()) Trace(L"WebSocket close");
}

void WebsocketClient::Impl::OnMessage(Hdl hdl, MessagePtr message) {
  if (!message) return;
  const std::string& payload = message->get_payload();
  std::wstring text;
  if (message->get_opcode() == websocketpp::frame::opcode::text) {
    std::string utf8 = payload.substr(0, payload.find('\0'));
    text = nbase::UTF8ToUTF16(utf8);
    if (TraceOn()) Trace(L"WebSocket Receive:" + text);
    // Read as the owner will read it from the queue.
    acks_->Acknowledge(text);
    TellTracked(utf8);
  } else {
    text = HexText(payload);
    if (TraceOn()) {
      Trace(L"WebSocket Receive:" + text);
      Trace(L"Failed to parse received message");
    }
  }
  // The frames of one read arrive here one after the other: their notice
  // goes out once the read is handled, not once per text.
  if (queue_->PushHeld(std::move(text))) {
    boost::asio::post(endpoint_.get_io_service(), [this] { queue_->AnnounceHeld(); });
  }
}

void WebsocketClient::Impl::OnPongTimeout(Hdl hdl) {
  if (!IsCurrent(hdl)) return;
  SettleEpisode();
  if (!reconnecting_.exchange(true)) {
    if (TraceOn()) Trace(L"OnPong Timeout");
    Post(WM_LINK_STATE, 0, 1);
    Reconnect();
  }
}

void WebsocketClient::Impl::OnPong(Hdl hdl) {
  if (!IsCurrent(hdl)) return;
  if (TraceOn()) Trace(L"WebSocket Recive Pong");
  Post(WM_LINK_STATE, 0, 0);
}

void WebsocketClient::Impl::Shutdown() {
  if (shut_down_.exchange(true)) {
    if (OnNetworkThread()) return;
    if (io_thread_.joinable()) io_thread_.join();
    tracked_.Close();
    return;
  }
  acks_->Stop();
  queue_->ClearNotify(receiver_);
  tick_flag_.reset();
  if (!io_thread_.joinable()) return;
  boost::asio::post(endpoint_.get_io_service(), [this] {
    for (const auto& timer : timers_) timer->cancel();
    tracked_expiry_->cancel();
    endpoint_.stop_perpetual();
    websocketpp::lib::error_code ec;
    endpoint_.close(Current(), websocketpp::close::status::going_away, std::string(), ec);
  });
  // A peer that never answers the close (or an attempt still dialling)
  // must not hold the exit up.
  if (io_done_.valid() && io_done_.wait_for(kShutdownGrace) != std::future_status::ready) endpoint_.stop();
  if (OnNetworkThread()) return;
  io_thread_.join();
  // Whatever has not left by now never will.
  tracked_.Close();
}

WebsocketClient::WebsocketClient() : WebsocketClient(Options()) {}
WebsocketClient::WebsocketClient(const Options& options) : impl_(std::make_shared<Impl>(options)) {}
WebsocketClient::~WebsocketClient() {
  impl_->Shutdown();
  AppContext& context = AppContext::Instance();
  if (context.websocketClient == this) context.websocketClient = nullptr;
}

void WebsocketClient::SetOwner(MessagePoster poster, OwnerTimer timer) {
  impl_->SetOwner(std::move(poster), std::move(timer));
}
void WebsocketClient::SetMarkResend(std::function<bool(const std::string& msg_id)> mark_resend) {
  impl_->SetMarkResend(std::move(mark_resend));
}
void WebsocketClient::SetReadDelivered(
    std::function<bool(const std::wstring& received_text, std::vector<std::string>* msg_ids)> read_delivered) {
  impl_->SetReadDelivered(std::move(read_delivered));
}
void WebsocketClient::SetAddress(const ChatAddress& address) { impl_->SetAddress(address); }
void WebsocketClient::InitHandlers() {
  AppContext::Instance().websocketClient = this;
  impl_->InitHandlers();
}
bool WebsocketClient::Connect(const std::string& url) { return impl_->Connect(url); }
bool WebsocketClient::Close(const std::string& reason) { return impl_->Close(reason); }
void WebsocketClient::Reconnect() { impl_->Reconnect(); }
bool WebsocketClient::Redial(const std::string& url) { return impl_->Redial(url); }
bool WebsocketClient::Send(const std::string& text) { return impl_->Send(text); }
bool WebsocketClient::SendTracked(std::vector<std::string> texts, FramesTold told) {
  return impl_->SendTracked(std::move(texts), std::move(told));
}
WebsocketClient::TrackedSend WebsocketClient::TrackedSender() const {
  std::weak_ptr<Impl> weak = impl_;
  return [weak](std::vector<std::string> texts, FramesTold told) {
    // Once the client has gone it has shut down: this cannot be the last
    // owner of a running network thread.
    std::shared_ptr<Impl> impl = weak.lock();
    return impl && impl->SendTracked(std::move(texts), std::move(told));
  };
}
std::wstring WebsocketClient::PopMessage() { return impl_->queue().Pop(); }
void WebsocketClient::PopMessages(std::deque<std::wstring>& into) { impl_->queue().PopAll(into); }
void WebsocketClient::GiveBackMessage(std::wstring text) { impl_->queue().GiveBack(std::move(text)); }
bool WebsocketClient::NotifyIfOwed() { return impl_->queue().NotifyIfOwed(); }
std::size_t WebsocketClient::TextsWaiting() const { return impl_->queue().Size(); }
void WebsocketClient::PingTimerProc() { impl_->PingTimerProc(); }
void WebsocketClient::Shutdown() { impl_->Shutdown(); }
bool WebsocketClient::IsOpen() const { return impl_->IsOpen(); }
std::size_t WebsocketClient::PendingAcks() const { return impl_->PendingAcks(); }

bool WebsocketClient::AckWatchGaveUp(const std::string& msg_id) const { return impl_->AckWatchGaveUp(msg_id); }

}  // namespace ui
