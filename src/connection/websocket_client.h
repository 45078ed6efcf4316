#pragma once
// The chat connection of a signed-in agent: one plain websocket to the
// service's "/im" path, run by one network thread. Handlers never touch a
// window: they post to the owner through MessagePoster and push received
// texts into a ReceiveQueue. Every sent text carrying a "msgId" is watched
// for its acknowledgement (AckWatch).
//
// Reconnecting: a failure (failed attempt, close of a wanted link, pong
// time-out, failed send) starts at most one reconnect until a link has
// stayed up for a while; the owner's periodic tick then keeps trying, also
// for a link that never opened, one attempt per tick and never while one is
// under way. A link the service closes right after opening it belongs to
// the failure before it, so such a service is dialled once per tick.
//
// A handshake the service refuses as unauthorised (HTTP 401 or 403: the
// token is no longer taken) ends the rounds for good and tells the owner
// once (WM_WS_SIGNIN_ENDED); so do kRefusedRoundsToEnd handshakes in a row
// refused with any other status. Network failures never end them.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <deque>
#include <string>
#include <vector>

namespace ui {

class ReceiveQueue;

// Posts a window message to the owner window from any thread; false when
// the window is gone (a wParam payload then stays with the sender).
using MessagePoster = std::function<bool(unsigned msg, std::uintptr_t wparam, std::intptr_t lparam)>;
// Arms (or re-arms) a periodic timer on the owner's UI thread; called on
// that thread only.
using OwnerTimer = std::function<void(unsigned timer_id, std::chrono::milliseconds period,
                                      std::function<void()> tick)>;

// The parts of the chat address. Values are percent-encoded where they
// are not URL-safe, so a token cannot add or change query parameters.
struct ChatAddress {
  std::string host;
  int port = 22345;
  std::string token;      // UTF-8
  std::string unique_id;  // device identity, UTF-8
  int map_id = 0;

  // Host from serviceHost, port from the service settings.
  static ChatAddress FromSettings(std::string token, std::string unique_id, int map_id);
  // The same with the signed-in agent's token, the device identity and the
  // map id from the AppContext slots (empty values where a slot is empty).
  static ChatAddress FromAppContext();
  // "ws://HOST:PORT/im?token=..&uniqueId=..&device=3&pc=1&clientBizType=1&mapId=.."
  [[nodiscard]] std::string Standard() const;
  // The same with "&mobile=<encoded mobile>" in place of "&clientBizType=1".
  [[nodiscard]] std::string Mobile(const std::string& encoded_mobile) const;
};

// The address with the token's value replaced, fit for logs and traces.
std::string RedactChatAddress(const std::string& url);

class WebsocketClient {
 public:
  static constexpr unsigned kPingTimerId = 1;
  // Handshakes refused in a row (answered with an HTTP status other than
  // 401 or 403) that end the rounds as an unauthorised refusal does. The
  // first refusal is redialled at once, the others one per 30-second tick:
  // five span the redial and three ticks, one to one and a half minutes.
  // A service coming back up refuses for seconds (a proxy's 502 or 503);
  // one that refuses this long does not take the token any more (a
  // service's own answer to a token it forgot may be a plain 400).
  static constexpr std::size_t kRefusedRoundsToEnd = 5;

  struct Options {
    std::chrono::milliseconds ping_period{30000};
    std::chrono::milliseconds pong_timeout{5000};
    std::chrono::milliseconds ack_wait{5000};
    // A link that closes sooner after opening ends no failure episode.
    // Longer than a handshake and a refusal take, shorter than the tick.
    std::chrono::milliseconds stable_link{10000};
    // Null: the process-wide queue.
    ReceiveQueue* queue = nullptr;
  };

  WebsocketClient();
  explicit WebsocketClient(const Options& options);
  virtual ~WebsocketClient();
  WebsocketClient(const WebsocketClient&) = delete;
  WebsocketClient& operator=(const WebsocketClient&) = delete;

  // Set by the creator right after construction, before InitHandlers.
  // Without a timer the ping tick is a repeated task on the UI thread.
  void SetOwner(MessagePoster poster, OwnerTimer timer);
  // Marks a stored chat record for resending; the process-wide user
  // database's UpdateIsResend by default. Called on the network thread,
  // holding no lock a Send takes; never again once Shutdown() has returned.
  void SetMarkResend(std::function<bool(const std::string& msg_id)> mark_resend);
  // How the owner reads the service's word that it has sent messages (see
  // AckWatch::SetReadDelivered), called on the network thread with each
  // received text before it is queued. Set by the creator before
  // InitHandlers; without it only the wire contract's acknowledgements end
  // watches.
  void SetReadDelivered(
      std::function<bool(const std::wstring& received_text, std::vector<std::string>* msg_ids)> read_delivered);
  // What Reconnect dials (the standard form of this address).
  void SetAddress(const ChatAddress& address);

  // Binds the endpoint's handlers, takes the AppContext slot
  // websocketClient and arms the owner's ping tick. Called once by the
  // creator, on the UI thread, before the first Connect.
  void InitHandlers();

  // False when the endpoint refuses the address (WM_WS_CONNECT_FAILED once
  // per episode). True when a connection was started or one is wanted
  // already; whether it opens is reported by WM_LINK_STATE.
  bool Connect(const std::string& url);
  // Closes with code 1000. False (and the link still wanted) when there was
  // no open connection; WM_LINK_STATE(down) is posted either way.
  bool Close(const std::string& reason);
  void Reconnect();
  // One round of a failure episode its owner handles: forgets a link left
  // wanted by a Close that found none open, keeps the episode going (a
  // refusal posts no further WM_WS_CONNECT_FAILED) and dials url.
  bool Redial(const std::string& url);
  // Sends one text frame, in order with the frames sent before it, without
  // waiting for the network thread. A non-empty text is watched for its
  // acknowledgement whatever the outcome (from when the network thread takes
  // it). False when no link is open; a failure then or on the network
  // thread starts one reconnect per episode.
  bool Send(const std::string& text);

  // How frames sent together ended, told once: which of them the service
  // acknowledged (an acknowledgement naming the frame's "msgId", the only
  // word that it has the frame: what a reset link drops, the service never
  // read), and whether the link they went on ended first (the others may
  // have reached it or not). Told once each has its acknowledgement, once
  // the link ends, or once the service let ack_wait pass without
  // acknowledging the rest of the oldest group waiting; on the network
  // thread, or by Shutdown for the groups it ends.
  struct FramesOutcome {
    std::vector<bool> acknowledged;
    bool link_ended = false;
  };
  using FramesTold = std::function<void(FramesOutcome outcome)>;
  // Sends texts as Send does, in order, one frame each, and tells `told`
  // how they ended; the resend watch does not watch them. False, and
  // nothing told, when no link is open.
  bool SendTracked(std::vector<std::string> texts, FramesTold told);
  // SendTracked for a thread that may outlive this client: once the
  // client is gone it sends nothing and answers false.
  using TrackedSend = std::function<bool(std::vector<std::string> texts, FramesTold told)>;
  [[nodiscard]] TrackedSend TrackedSender() const;

  // UI side of the receive queue (see ReceiveQueue::Pop / NotifyIfOwed).
  std::wstring PopMessage();
  // Every text waiting, oldest first, for a consumer that takes a burst per
  // notice (see ReceiveQueue::PopAll).
  void PopMessages(std::deque<std::wstring>& into);
  // A popped text once handled (see ReceiveQueue::GiveBack).
  void GiveBackMessage(std::wstring text);
  bool NotifyIfOwed();
  // Received texts waiting to be popped.
  [[nodiscard]] std::size_t TextsWaiting() const;

  // The owner's tick: ping an open link; dial again when the link is down
  // and no attempt is under way.
  void PingTimerProc();

  // Ends the acknowledgement watches (no resend mark or notice after it
  // returns), closes the link with 1001, joins the network thread and tells
  // the tracked frames not told yet that their link ended. Idempotent; the destructor
  // calls it.
  void Shutdown();

  [[nodiscard]] bool IsOpen() const;
  [[nodiscard]] std::size_t PendingAcks() const;
  // Whether the acknowledgement watch gave up on the message (AckWatch::GaveUp).
  [[nodiscard]] bool AckWatchGaveUp(const std::string& msg_id) const;

 private:
  class Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace ui
