#pragma once

#include <string>
#include <thread>

namespace nbase {

// A named thread that runs Run() once. A subclass must make Run() return
// and call Join() in its own destructor: Run() is virtual, so the thread
// must be gone before the subclass part is destroyed.
class Thread {
 public:
  explicit Thread(std::string name);
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;
  virtual ~Thread();

  // False when already started.
  bool Start();
  // Waits for Run() to return; does nothing when not started or called on
  // the thread itself.
  void Join();
  bool IsStarted() const { return worker_.joinable(); }
  const std::string& GetName() const { return name_; }

 protected:
  virtual void Run() = 0;

 private:
  std::string name_;
  std::thread worker_;
};

}  // namespace nbase
