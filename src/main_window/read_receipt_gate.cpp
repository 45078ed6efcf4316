#include "main_window/read_receipt_gate.h"

namespace ui {

ReadReceiptGate::Ticket ReadReceiptGate::Begin() {
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return 0;
  current_ = ++last_;
  told_ = Told::kNotYet;
  return current_;
}

void ReadReceiptGate::Tell(Ticket batch, bool left) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (batch == 0 || batch != current_ || told_ != Told::kNotYet) return;
    told_ = left ? Told::kLeft : Told::kNotLeft;
  }
  changed_.notify_all();
}

bool ReadReceiptGate::AwaitLeft(Ticket batch) {
  std::unique_lock<std::mutex> guard(lock_);
  changed_.wait(guard, [this, batch] { return closed_ || batch != current_ || told_ != Told::kNotYet; });
  return !closed_ && batch == current_ && told_ == Told::kLeft;
}

bool ReadReceiptGate::CommitUnlessClosed(const std::function<bool()>& commit) {
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return false;
  return commit();
}

void ReadReceiptGate::End(Ticket batch) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (batch == 0 || batch != current_) return;
    current_ = 0;
  }
  changed_.notify_all();
}

bool ReadReceiptGate::Close(std::chrono::milliseconds wait) {
  bool ended = false;
  {
    std::unique_lock<std::mutex> guard(lock_);
    ended = changed_.wait_for(guard, wait, [this] { return current_ == 0; });
    closed_ = true;
  }
  changed_.notify_all();
  return ended;
}

}  // namespace ui
