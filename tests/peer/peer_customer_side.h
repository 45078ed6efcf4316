#pragma once
// The shop's customers, played by the local service host for the demo.
// When an agent's chat link opens, every demo customer is assigned to that
// agent; then the customers write now and then (texts with faces, at times a
// picture, a file or an order card), send read receipts for the agent's
// messages and answer the agent's texts. Every chat message either way goes
// into the customer's history, which getMsgs serves.
//
// It only ever talks on the link that opened, never more than the caps
// allow, and nothing after the link has closed. Time comes from a clock that
// tests replace; with `own_thread` off nothing happens between two Tick()
// calls, so a test decides exactly when time passes.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "peer/peer_customer_push.h"

namespace peer {

class ChatSocketServer;
class PeerState;

struct CustomerSideOptions {
  std::uint32_t seed = 1;
  // Mean time between two customer messages on one link; each gap is drawn
  // between half and one and a half of it.
  std::chrono::milliseconds write_every{4000};
  std::chrono::milliseconds read_after{1000};    // read receipt for an agent's message
  std::chrono::milliseconds answer_after{3000};  // answer to an agent's text
  // Every envelope but the assignments counts: messages, answers, receipts.
  int max_per_link = 100;
  int max_per_run = 1000;
  // Newest history messages kept per customer.
  std::size_t history_kept = 200;
  // Milliseconds of a monotonic clock; empty: the steady clock.
  std::function<std::int64_t()> clock;
  // A thread of its own calls Tick() every `beat` and when a link event
  // arrives; without it the caller ticks.
  bool own_thread = true;
  std::chrono::milliseconds beat{100};
  // One customer greets the agent right after the assignments.
  bool greet = false;
};

class CustomerSide {
 public:
  // `chat` must outlive this object and be stopped after it.
  CustomerSide(PeerState& state, ChatSocketServer& chat, CustomerSideOptions options = {});
  ~CustomerSide();
  CustomerSide(const CustomerSide&) = delete;
  CustomerSide& operator=(const CustomerSide&) = delete;

  // Hooks onto the chat socket's links (and starts the thread). Links
  // that opened before are not served.
  void Start();
  // Unhooks and joins the thread; nothing is sent after it returns, and it
  // cannot start again. Idempotent.
  void Stop();
  [[nodiscard]] bool running() const;

  // Takes in what the links reported, then sends what the clock says is
  // due. Returns the number of envelopes sent.
  int Tick();

  // A customer's message sent now on every link being served, outside the
  // caps; chat kinds join the customer's history. Links that opened before
  // the call are served first. Returns the line sent on the first link,
  // empty when no link is served or the customer is unknown.
  std::string Push(const CustomerPush& push);
  // A text sent as it is on every link being served (a malformed one, or a
  // line sent before, again); the number of links reached.
  int PushRaw(const std::string& text);

  // Figures, safe from any thread.
  [[nodiscard]] int SentCount() const;            // counted envelopes, whole run
  [[nodiscard]] std::size_t OpenLinks() const;    // links being served
  [[nodiscard]] std::size_t AgentMessages() const;  // agent's chat messages taken in

 private:
  struct Inbox;
  class Script;
  void Run();
  // Takes in what the links reported; the caller holds the script's lock.
  int Absorb(std::int64_t now);
  std::int64_t Now() const;

  PeerState& state_;
  ChatSocketServer& chat_;
  CustomerSideOptions options_;
  std::shared_ptr<Inbox> inbox_;
  std::unique_ptr<Script> script_;
  bool stopped_ = false;
};

}  // namespace peer
