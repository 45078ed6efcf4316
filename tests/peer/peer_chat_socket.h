#pragma once
// The chat websocket of the local service host ("/im"). It accepts a client
// whose address carries a known token, answers every client frame carrying
// a "msgId" with an acknowledgement, and lets a test script the rest:
// pushed envelopes, late or missing acknowledgements, silent pings, dropped
// or refused connections, restarts on the same port, a slow reader.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace peer {

// kHeld keeps an acknowledgement until ReleaseHeldAcks, as a service that
// answers long after the client stopped waiting.
enum class AckMode { kImmediate, kDelayed, kDropped, kHeld };

// One accepted connection; ids are never reused within a server's life,
// restarts included.
using LinkId = std::uint64_t;

// What a part of the service that talks on single links (the demo
// customers) learns of them. Called on the network thread, so a handler
// must not call back into the server; it hands the event to its own thread.
struct LinkEvents {
  std::function<void(LinkId link, const std::string& query)> opened;
  // A text frame, after its acknowledgement has been sent or scheduled.
  std::function<void(LinkId link, const std::string& text)> received;
  std::function<void(LinkId link)> closed;
};

class ChatSocketServer {
 public:
  static constexpr std::size_t kFullSpeed = std::numeric_limits<std::size_t>::max();

  ChatSocketServer();
  ~ChatSocketServer();
  ChatSocketServer(const ChatSocketServer&) = delete;
  ChatSocketServer& operator=(const ChatSocketServer&) = delete;

  // Port 0 picks a free one. False with a log line when it cannot listen.
  bool Start(int port, const std::string& bind_address = "127.0.0.1");
  // Closes every connection (going away) and stops listening; idempotent.
  void Stop();
  // Stop, then listen again on the same port, as a restarted service would.
  bool Restart();
  [[nodiscard]] int port() const;
  [[nodiscard]] bool running() const;

  // Tokens accepted in the address; without a check every token is. A
  // token the check turns down is refused with 401 Unauthorized.
  void SetTokenCheck(std::function<bool(const std::string& token)> check);

  // Scripting. An override for one id wins over the general mode.
  void SetAckMode(AckMode mode, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  void SetAckFor(const std::string& msg_id, AckMode mode,
                 std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  // Sends the acknowledgements held so far, oldest first, each on the link
  // its message came on; returns how many went out.
  int ReleaseHeldAcks();
  // Refuses every handshake with that HTTP status while set (400, the
  // websocket library's answer to a refused handshake, unless told).
  void SetRefuseConnections(bool refuse, int status = 400);
  void SetAnswerPings(bool answer);
  // Closes every link as soon as it has opened, as a service does that
  // turns a client away after the handshake (the account signed in elsewhere).
  void SetCloseOnOpen(bool close);
  // Handles each link's frames at most frames_per_second a second, as a
  // busy service does (kFullSpeed: as they come; 0: none from now on, until
  // told otherwise). A frame past the pace is neither acknowledged nor
  // seen, and the link reads no further meanwhile: what is not read waits
  // in the sockets, and once they are full the client's writes wait too.
  // What waits when a link ends is never handled, as a reset drops it.
  void SetReadPace(std::size_t frames_per_second);
  // The kernel's receive buffer of the links (0: the system's own), so
  // that little waits unread on the service's side; from the next Start or
  // Restart on.
  void SetReceiveBuffer(int bytes);
  // Sends to every open connection, in order; returns how many got it.
  int Push(const std::string& text);
  int PushAll(const std::vector<std::string>& texts);
  int PushBinary(const std::string& bytes);
  // Sends to one link only; false when it has gone.
  bool SendTo(LinkId link, const std::string& text);
  // Replaces the link handlers; empty ones unhook. Links that are still
  // open when the server stops are reported closed.
  void SetLinkEvents(LinkEvents events);
  // Cuts every connection's TCP stream without a closing handshake.
  void DropConnections();
  // Ends every connection with a normal closing handshake.
  void CloseConnections();

  // What it saw.
  [[nodiscard]] std::size_t OpenConnections() const;
  // The query of every accepted handshake, oldest first.
  [[nodiscard]] std::vector<std::string> AcceptedQueries() const;
  [[nodiscard]] std::size_t RefusedHandshakes() const;
  [[nodiscard]] std::vector<std::string> ReceivedTexts() const;
  [[nodiscard]] std::size_t PingsSeen() const;
  [[nodiscard]] std::size_t AcksSent() const;
  // The ids it acknowledged, in the order it did: what the service has
  // processed, as opposed to what its socket took.
  [[nodiscard]] std::vector<std::string> AcknowledgedIds() const;
  // The messages named by the read receipts (kind 33) it acknowledged.
  [[nodiscard]] std::set<std::string> AcknowledgedReadMarks() const;
  // Bytes the links' sockets hold that it has not read yet.
  [[nodiscard]] std::size_t BytesWaiting() const;
  // Frames read off the links' sockets that wait for the pace.
  [[nodiscard]] std::size_t FramesHeldBack() const;
  // Waits until `ready` holds, re-checking on every event; false at the deadline.
  bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout) const;

  // The value of `key` in a raw query ("a=1&b=2"); empty when absent.
  static std::string QueryValue(const std::string& query, const std::string& key);

 private:
  struct State;
  class Runtime;
  std::shared_ptr<State> state_;
  std::unique_ptr<Runtime> runtime_;
  int port_ = 0;
  std::string bind_address_;
};

}  // namespace peer
