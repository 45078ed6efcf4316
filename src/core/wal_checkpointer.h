#pragma once
// Checkpoints one database file's write-ahead log on a thread of its own,
// through a connection of its own, so that no commit syncs the disk.
// A checkpoint syncs the log and then the file; on a busy disk each sync
// takes a tenth of a second and more, and the commits that fill the log
// come from the UI thread (received messages stored, an opened chat's
// messages marked read). The checkpoint is passive: it waits for no reader
// or writer, so commits on the file's other connections go on meanwhile.
//
// Once a checkpoint has copied the whole log (the commits have paused),
// the thread also starts the log afresh. Whoever writes first to a fresh
// log syncs its header, and that would otherwise be the next commit; and
// the log file is cut back to kFrames frames then (LimitLog): commits
// that come back to back grow the log for as long as they last, since a
// checkpoint beside them never catches up. Starting the log takes the
// write lock for one page and that sync: a commit coming meanwhile waits.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace ndb {
class SQLiteDB;
}

namespace ui {

class WalCheckpointer {
 public:
  // Frames in the log that ask for a checkpoint: the library's own mark.
  static constexpr int kFrames = 1000;

  explicit WalCheckpointer(std::string log_source);
  // Stop().
  ~WalCheckpointer();
  WalCheckpointer(const WalCheckpointer&) = delete;
  WalCheckpointer& operator=(const WalCheckpointer&) = delete;

  // Makes db cut the file's log back to kFrames frames of the file's page
  // size whenever db starts the log afresh. kSqliteOk or the library's
  // code.
  static int LimitLog(ndb::SQLiteDB& db);

  // The file, and the key its connection opens it with (the pass phrase or
  // the cipher's raw key). Call while stopped.
  void Target(const std::filesystem::path& file, const std::string& key);
  // Any thread, and never waits: a checkpoint runs soon. False when no
  // thread can run it (stopping, or none could be started): the caller
  // then checkpoints itself.
  bool Request();
  // Waits for the checkpoint under way (its syncs, a moment), ends the
  // thread and closes its connections, so that the file's own connection,
  // closed last, checkpoints what is left. Requests made later start the
  // thread again.
  void Stop();
  // Checkpoints run so far, for tests.
  [[nodiscard]] std::size_t Runs() const;

 private:
  struct State;
  static void Run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace ui
