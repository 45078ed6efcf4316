/*
 * Tracks read-mark batches under way by ticket and lets the exit shut the gate. Begin refuses once
 * closing has started, End removes a ticket and wakes Close, and a commit runs under the gate's
 * lock, so none can start after Close has set closed_.
 */
#include "main_window/read_receipt_gate.h"

namespace ui {

ReadReceiptGate::Ticket ReadReceiptGate::Begin() {
  std::lock_guard<std::mutex> guard(lock_);
  if (closing_) return 0;
  // Tickets start at 1, so 0 stays free to mean refused.
  under_way_.insert(++last_);
  return last_;
}

bool ReadReceiptGate::CommitUnlessClosed(const std::function<bool()>& commit) {
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return false;
  return commit();
}

void ReadReceiptGate::End(Ticket batch) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // An unknown ticket, such as 0 from a refused Begin, ends here without waking Close.
    if (under_way_.erase(batch) == 0) return;
  }
  changed_.notify_all();
}

bool ReadReceiptGate::Close(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> guard(lock_);
  closing_ = true;
  const bool ended = changed_.wait_for(guard, wait, [this] { return under_way_.empty(); });
  closed_ = true;
  return ended;
}

std::size_t ReadReceiptGate::UnderWay() const {
  std::lock_guard<std::mutex> guard(lock_);
  return under_way_.size();
}

}  // namespace ui
