#pragma once
// Between the read road and the exit: batches of read marks are committed
// while the exit has not given up on them, and none after, so that nothing
// is stored by the road once the exit has moved on to close the store.
// Several batches may be under way at once, each committed on its own.
//
// The road calls Begin before it hands a batch's receipts to the link,
// CommitUnlessClosed once the service has acknowledged them, and End; the
// exit (the UI thread) calls Close once.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>

namespace ui {

class ReadReceiptGate {
 public:
  // Names one batch; 0 names none.
  using Ticket = std::uint64_t;

  // A batch's receipts are about to be handed to the link: 0 once the exit
  // has begun, and then nothing may be sent.
  Ticket Begin();
  // Runs commit (true once committed) unless the gate is closed; the exit
  // waits for a commit under way. Call with the batch's marks written and
  // not committed yet.
  bool CommitUnlessClosed(const std::function<bool()>& commit);
  // The batch is over, committed or not.
  void End(Ticket batch);

  // The exit: no batch begins from now on; waits up to `wait` for the
  // batches under way to end, then closes: nothing commits after it
  // returns. True when none was under way by then.
  bool Close(std::chrono::milliseconds wait);
  // Batches begun and not ended.
  [[nodiscard]] std::size_t UnderWay() const;

 private:
  mutable std::mutex lock_;
  std::condition_variable changed_;
  bool closing_ = false;
  bool closed_ = false;
  Ticket last_ = 0;
  std::set<Ticket> under_way_;
};

}  // namespace ui
