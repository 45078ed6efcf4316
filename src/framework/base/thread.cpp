/*
 * Wraps a std::thread that names itself, then calls the virtual Run(); the destructor joins it.
 */
#include "framework/base/thread.h"

#include <pthread.h>

#include <system_error>
#include <utility>

#include "framework/base/logger.h"

namespace nbase {

Thread::Thread(std::string name) : name_(std::move(name)) {}

Thread::~Thread() { Join(); }

bool Thread::Start() {
  if (worker_.joinable()) return false;
  try {
    worker_ = std::thread([this] {
      // Linux limits thread names to 15 characters.
      pthread_setname_np(pthread_self(), name_.substr(0, 15).c_str());
      Run();
    });
  } catch (const std::system_error& e) {
    QLOG_ERR("thread", L"cannot start thread {0}: {1}") << name_ << e.what();
    return false;
  }
  return true;
}

void Thread::Join() {
  // A thread joining itself is an error in std::thread, so a call from the worker returns without
  // waiting.
  if (!worker_.joinable() || worker_.get_id() == std::this_thread::get_id()) return;
  worker_.join();
}

}  // namespace nbase
