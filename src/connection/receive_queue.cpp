#include "connection/receive_queue.h"

#include <utility>

namespace ui {

ReceiveQueue& ReceiveQueue::Instance() {
  // Leaked on purpose: network threads may still push during static destruction.
  static ReceiveQueue* queue = new ReceiveQueue();
  return *queue;
}

ReceiveQueue::ReceiverId ReceiveQueue::SetNotify(Notify notify) {
  std::lock_guard<std::mutex> guard(lock_);
  notify_ = std::move(notify);
  const ReceiverId receiver = ++receiver_;
  // A notice still out went to the receiver being replaced, which will
  // never pop for it: the new one starts without debts and hears at once
  // of texts already waiting.
  owed_ = false;
  held_ = false;
  armed_ = true;
  if (notify_ && !texts_.empty()) {
    armed_ = false;
    ++notices_;
    notify_();
  }
  return receiver;
}

void ReceiveQueue::ClearNotify(ReceiverId receiver) {
  std::lock_guard<std::mutex> guard(lock_);
  if (receiver != receiver_) return;
  notify_ = nullptr;
  // As with a new receiver: whoever comes next hears of what waits.
  owed_ = false;
  held_ = false;
  armed_ = true;
}

void ReceiveQueue::Push(std::wstring text) {
  // Let go of after the lock: the consumer never waits for it.
  std::vector<std::wstring> given_back;
  std::lock_guard<std::mutex> guard(lock_);
  TakeGivenBack(given_back);
  texts_.push_back(std::move(text));
  // Without a receiver the queue stays armed, so the next one is told.
  if (armed_ && notify_) {
    armed_ = false;
    ++notices_;
    if (notify_) notify_();
  }
}

bool ReceiveQueue::PushHeld(std::wstring text) {
  std::vector<std::wstring> given_back;
  std::lock_guard<std::mutex> guard(lock_);
  TakeGivenBack(given_back);
  texts_.push_back(std::move(text));
  if (!armed_ || !notify_) return false;
  armed_ = false;
  held_ = true;
  return true;
}

void ReceiveQueue::AnnounceHeld() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!held_) return;
  held_ = false;
  ++notices_;
  if (notify_) notify_();
}

std::wstring ReceiveQueue::Pop() {
  std::lock_guard<std::mutex> guard(lock_);
  std::wstring text;
  if (!texts_.empty()) {
    text = std::move(texts_.front());
    texts_.pop_front();
  }
  // The consumer takes over a held notice: it re-arms or owes.
  held_ = false;
  if (texts_.empty()) {
    armed_ = true;
    owed_ = false;
  } else {
    owed_ = true;
  }
  return text;
}

void ReceiveQueue::PopAll(std::deque<std::wstring>& into) {
  std::lock_guard<std::mutex> guard(lock_);
  if (into.empty()) {
    into.swap(texts_);
  } else {
    for (std::wstring& text : texts_) into.push_back(std::move(text));
  }
  texts_.clear();
  armed_ = true;
  owed_ = false;
  held_ = false;
}

bool ReceiveQueue::NotifyIfOwed() {
  std::lock_guard<std::mutex> guard(lock_);
  if (!owed_) return false;
  owed_ = false;
  ++notices_;
  if (notify_) notify_();
  return true;
}

void ReceiveQueue::GiveBack(std::wstring text) {
  const std::size_t bytes = text.capacity() * sizeof(wchar_t);
  std::lock_guard<std::mutex> guard(lock_);
  // Nothing may pile up while no text comes: past the bound it goes here.
  if (given_back_bytes_ + bytes > kGivenBackBytes) return;
  given_back_bytes_ += bytes;
  given_back_.push_back(std::move(text));
}

std::size_t ReceiveQueue::GivenBackBytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return given_back_bytes_;
}

void ReceiveQueue::TakeGivenBack(std::vector<std::wstring>& into) {
  into.swap(given_back_);
  given_back_bytes_ = 0;
}

std::size_t ReceiveQueue::Size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return texts_.size();
}

bool ReceiveQueue::Armed() const {
  std::lock_guard<std::mutex> guard(lock_);
  return armed_;
}

std::uint64_t ReceiveQueue::NoticesPosted() const {
  std::lock_guard<std::mutex> guard(lock_);
  return notices_;
}

void PushReceiveQueue(std::wstring text) { ReceiveQueue::Instance().Push(std::move(text)); }

}  // namespace ui
