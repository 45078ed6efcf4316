/*
 * Wraps the default SQLite file system so that every file opened while a DiskSyncWatch lives is
 * counted when it syncs. Each file handle SQLite allocates holds the wrapper's small sqlite3_file
 * first, with the real file system's file right behind it. Every I/O method finds that real file
 * and forwards the call; Sync also tells the single global watch which thread asked. The watch
 * registers the wrapper as the default on construction and puts the real file system back as the
 * default on destruction.
 */
#include "core/disk_sync_test_util.h"

#define SQLITE_HAS_CODEC
#include <sqlcipher/sqlite3.h>

#include <gtest/gtest.h>

namespace orv_test {

namespace {

// These are globals because the I/O callbacks receive no user pointer, so only one watch can be
// live at a time.
DiskSyncWatch* g_watch = nullptr;
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_wrapper;

// The wrapped file, with the real one (of the real file system's size)
// right behind it.
struct WrappedFile {
  sqlite3_file base;
};

// Adding one WrappedFile skips the wrapper's header; the real file starts sizeof(WrappedFile)
// bytes into the same allocation.
sqlite3_file* Real(sqlite3_file* file) {
  return reinterpret_cast<sqlite3_file*>(reinterpret_cast<WrappedFile*>(file) + 1);
}
const sqlite3_io_methods& RealMethods(sqlite3_file* file) { return *Real(file)->pMethods; }

int Close(sqlite3_file* f) { return RealMethods(f).xClose(Real(f)); }
int Read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  return RealMethods(f).xRead(Real(f), out, amount, offset);
}
int Write(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
  return RealMethods(f).xWrite(Real(f), in, amount, offset);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) { return RealMethods(f).xTruncate(Real(f), size); }
int Sync(sqlite3_file* f, int flags) {
  // The sync is counted before it is forwarded, on the calling thread, so a sync that fails is
  // still counted.
  if (g_watch) g_watch->Count();
  return RealMethods(f).xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return RealMethods(f).xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return RealMethods(f).xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return RealMethods(f).xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return RealMethods(f).xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return RealMethods(f).xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return RealMethods(f).xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return RealMethods(f).xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return RealMethods(f).xShmMap(Real(f), page, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return RealMethods(f).xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { RealMethods(f).xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int remove) { return RealMethods(f).xShmUnmap(Real(f), remove); }
int Fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return RealMethods(f).xFetch(Real(f), offset, amount, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) { return RealMethods(f).xUnfetch(Real(f), offset, p); }

// Every method passes the call on; Sync counts it first.
const sqlite3_io_methods kMethods = {
    3,      Close,   Read,    Write,      Truncate, Sync,  FileSize, Lock,  Unlock, CheckReservedLock, FileControl,
    SectorSize, DeviceCharacteristics, ShmMap, ShmLock, ShmBarrier, ShmUnmap, Fetch, Unfetch};

int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  // pMethods is set only when the real open succeeded and gave the real file its methods; until
  // then it stays null, so SQLite does not call the wrapper's methods on a file that was never
  // opened.
  file->pMethods = nullptr;
  const int result = g_real->xOpen(g_real, name, Real(file), flags, out_flags);
  if (result == SQLITE_OK && Real(file)->pMethods) file->pMethods = &kMethods;
  return result;
}

}  // namespace

DiskSyncWatch::DiskSyncWatch() {
  // A null name asks SQLite for the current default file system.
  g_real = sqlite3_vfs_find(nullptr);
  // The unix file system's methods are of the version wrapped here.
  g_wrapper = *g_real;
  g_wrapper.zName = "orv_disk_sync_watch";
  // SQLite allocates szOsFile bytes per open file, so this size leaves room for the wrapper's
  // header and the real file right behind it.
  g_wrapper.szOsFile = static_cast<int>(sizeof(WrappedFile)) + g_real->szOsFile;
  g_wrapper.xOpen = &Open;
  g_watch = this;
  // Registering with makeDflt set to 1 makes connections that name no file system use the wrapper
  // from now on.
  EXPECT_EQ(sqlite3_vfs_register(&g_wrapper, 1), SQLITE_OK);
}

DiskSyncWatch::~DiskSyncWatch() {
  sqlite3_vfs_unregister(&g_wrapper);
  // Registering the real file system again with makeDflt set makes it the default once more for
  // connections opened after the watch ends.
  sqlite3_vfs_register(g_real, 1);
  g_watch = nullptr;
}

void DiskSyncWatch::Count() {
  // Sync can arrive from any connection's thread at the same time, so the per-thread map is
  // updated under the mutex.
  std::lock_guard<std::mutex> guard(lock_);
  ++syncs_[std::this_thread::get_id()];
}

std::size_t DiskSyncWatch::On(std::thread::id thread) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto it = syncs_.find(thread);
  return it == syncs_.end() ? 0 : it->second;
}

std::size_t DiskSyncWatch::OffThread(std::thread::id thread) const {
  std::lock_guard<std::mutex> guard(lock_);
  std::size_t others = 0;
  // Adds up the counts of every thread except the given one.
  for (const auto& [id, count] : syncs_) others += id == thread ? 0 : count;
  return others;
}

}  // namespace orv_test
