#pragma once
// Counts the disk syncs of the database files opened while it lives, by the
// thread that asked for them: the library's default file system is wrapped
// for that long. Connections opened under it must be closed before it ends.

#include <cstddef>
#include <map>
#include <mutex>
#include <thread>

namespace orv_test {

class DiskSyncWatch {
 public:
  DiskSyncWatch();
  ~DiskSyncWatch();
  DiskSyncWatch(const DiskSyncWatch&) = delete;
  DiskSyncWatch& operator=(const DiskSyncWatch&) = delete;

  [[nodiscard]] std::size_t On(std::thread::id thread) const;
  [[nodiscard]] std::size_t OffThread(std::thread::id thread) const;

  // Called by the wrapped files.
  void Count();

 private:
  mutable std::mutex lock_;
  std::map<std::thread::id, std::size_t> syncs_;
};

}  // namespace orv_test
