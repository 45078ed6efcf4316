#include "main_window/serial_worker.h"

#include <pthread.h>

namespace ui {

SerialWorker::SerialWorker(std::string name) : name_(std::move(name)) {}

SerialWorker::~SerialWorker() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    stopping_ = true;
    pending_.fetch_sub(static_cast<int>(jobs_.size()));
    jobs_.clear();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void SerialWorker::Post(std::function<void()> job) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (stopping_) return;
    pending_.fetch_add(1);
    jobs_.push_back(std::move(job));
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  wake_.notify_one();
}

void SerialWorker::Run() {
  // Thread names are cut at 15 bytes.
  pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
    pending_.fetch_sub(1);
  }
}

}  // namespace ui
