#pragma once
// Between the read road, the chat link and the exit, one batch of read
// marks at a time: the road commits a batch only once the link has told
// that its receipts left, and never once the exit has stopped waiting for
// it, so that no message is stored as read whose receipt the service may
// not have, and nothing is stored by the road after the exit moved on.
//
// The road (one thread) calls Begin, then the link's thread Tell, then the
// road AwaitLeft, CommitUnlessClosed and End; the exit (the UI thread)
// calls Close once.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace ui {

class ReadReceiptGate {
 public:
  // Names one batch; 0 names none.
  using Ticket = std::uint64_t;

  // A batch's receipts are about to be handed to the link: 0 once the gate
  // is closed, and then nothing may be sent.
  Ticket Begin();
  // How the batch's receipts ended: every one left this host, or not.
  void Tell(Ticket batch, bool left);
  // Waits until the batch is told or the gate closes: true when it left
  // and the gate is open. A batch whose receipts are not told waits for
  // the exit.
  bool AwaitLeft(Ticket batch);
  // Runs commit (true once committed) unless the gate is closed; the exit
  // waits for a commit under way. Call with the batch's marks written and
  // not committed yet.
  bool CommitUnlessClosed(const std::function<bool()>& commit);
  // The batch is over, committed or not.
  void End(Ticket batch);

  // The exit: waits up to `wait` for the batch under way to end, then
  // closes: no batch begins or commits after it returns. True when no
  // batch was under way by then.
  bool Close(std::chrono::milliseconds wait);

 private:
  enum class Told { kNotYet, kLeft, kNotLeft };

  std::mutex lock_;
  std::condition_variable changed_;
  bool closed_ = false;
  Ticket last_ = 0;
  // The batch under way (0: none) and what it was told.
  Ticket current_ = 0;
  Told told_ = Told::kNotYet;
};

}  // namespace ui
