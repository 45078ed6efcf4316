// The connection object under both databases: what it reports about the
// file it holds.

#include "core/date_db_connection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/db_test_util.h"
#include "core/disk_sync_test_util.h"
#include "core/login_date_db.h"
#include "core/sqlite_db.h"
#include "core/wal_checkpointer.h"

namespace {

constexpr const char* kKey = "7316402958";
const std::vector<std::string> kSchema = {"CREATE TABLE IF NOT EXISTS t(x INTEGER)"};

class DateDbConnectionTest : public ::testing::Test {
 protected:
  orv_test::TempFolder folder_;
  orv_test::LogCapture log_{folder_.path()};
  std::filesystem::path file_ = folder_.path() / "conn.db";
};

// Open only when the key fits the file: a connection whose key the cipher
// refused is no use to any statement.
TEST_F(DateDbConnectionTest, IsOpenOnlyAfterAnOpenThatReadTheFile) {
  {
    ui::DateDbConnection made("test", kSchema);
    ASSERT_TRUE(made.Open(file_, kKey));
    EXPECT_TRUE(made.IsOpen());
    made.Close();
    EXPECT_FALSE(made.IsOpen());
  }
  const struct {
    const char* name;
    std::string key;
    bool open;
  } cases[] = {
      {"right key", kKey, true},
      {"wrong key", "0000000000", false},
      {"no key on an encrypted file", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::DateDbConnection conn("test", kSchema);
    EXPECT_EQ(conn.Open(file_, c.key), c.open);
    EXPECT_EQ(conn.IsOpen(), c.open);
  }
}

std::string FileSalt(const std::filesystem::path& file) {
  return orv_test::ReadWholeFile(file).substr(0, ndb::kCipherSaltBytes);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

void MakeFile(const std::filesystem::path& file, const std::string& key, int value) {
  ndb::SQLiteDB db;
  ASSERT_TRUE(db.Open(file.string(), key));
  ASSERT_EQ(db.Exec("CREATE TABLE t(x INTEGER); INSERT INTO t VALUES(" + std::to_string(value) + ")"),
            ndb::kSqliteOk);
}

// What the installed cipher does with a key we derive ourselves: the same
// file reads with the pass phrase and with the raw key, whichever made it.
TEST_F(DateDbConnectionTest, DerivedRawKeyAndPassPhraseOpenTheSameFiles) {
  MakeFile(file_, kKey, 41);
  const std::string salt = FileSalt(file_);
  ASSERT_EQ(salt.size(), ndb::kCipherSaltBytes);
  const std::string raw = ndb::DeriveRawKey(kKey, salt);
  ASSERT_EQ(raw.size(), 2 + 2 * (ndb::kCipherKeyBytes + ndb::kCipherSaltBytes) + 1);
  EXPECT_EQ(orv_test::QueryInt(file_, raw, "SELECT x FROM t"), 41) << "raw key reads a file made with the pass phrase";
  EXPECT_EQ(orv_test::QueryInt(file_, ndb::DeriveRawKey("0000000000", salt), "SELECT x FROM t"), -1);
  EXPECT_EQ(orv_test::QueryInt(file_, ndb::DeriveRawKey(kKey, std::string(16, 'x')), "SELECT x FROM t"), -1)
      << "another salt gives another key";

  const std::filesystem::path made_raw = folder_.path() / "raw.db";
  const std::string chosen_salt = "0123456789abcdef";
  MakeFile(made_raw, ndb::DeriveRawKey(kKey, chosen_salt), 42);
  EXPECT_EQ(FileSalt(made_raw), chosen_salt) << "a new file takes the salt of the raw key";
  EXPECT_EQ(orv_test::QueryInt(made_raw, kKey, "SELECT x FROM t"), 42) << "the pass phrase reads a file made with the raw key";

  EXPECT_EQ(ndb::DeriveRawKey(kKey, "short"), "");
}

// Every object that opens the login database after the first one in a
// process uses the key derived then, from any thread.
TEST_F(DateDbConnectionTest, KeyIsDerivedOncePerFile) {
  const std::size_t before = ui::DateDbConnection::KeyDerivations();
  {
    std::vector<std::unique_ptr<ui::LoginDateDB>> objects(4);
    std::vector<std::thread> threads;
    for (auto& object : objects) {
      threads.emplace_back([&object, this] { object = std::make_unique<ui::LoginDateDB>(file_, kKey); });
    }
    for (auto& thread : threads) thread.join();
    for (auto& object : objects) EXPECT_TRUE(object->IsOpen());
    ASSERT_TRUE(objects[0]->InsertLoginData({"1", "n", "u", "", "", 0, 1}));
    ui::LoginData row;
    EXPECT_TRUE(objects[3]->SelectByUid("1", row)) << "all four on one file";
  }
  ui::LoginDateDB later(file_, kKey);
  EXPECT_TRUE(later.IsOpen());
  EXPECT_EQ(ui::DateDbConnection::KeyDerivations() - before, 1u);

  ui::LoginDateDB other_file(folder_.path() / "other.db", kKey);
  EXPECT_TRUE(other_file.IsOpen());
  EXPECT_EQ(ui::DateDbConnection::KeyDerivations() - before, 2u);
}

// A file replaced by another one (a new salt) is not opened with the key of
// the one before.
TEST_F(DateDbConnectionTest, ReplacedFileGetsItsOwnKey) {
  { ui::LoginDateDB first(file_, kKey); ASSERT_TRUE(first.IsOpen()); }
  const std::string first_salt = FileSalt(file_);
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file_.string() + suffix);
  MakeFile(file_, kKey, 7);
  ASSERT_NE(FileSalt(file_), first_salt);
  ui::DateDbConnection conn("test", kSchema);
  EXPECT_TRUE(conn.Open(file_, kKey));
  EXPECT_EQ(orv_test::QueryInt(file_, kKey, "SELECT x FROM t"), 7);
}

TEST_F(DateDbConnectionTest, DerivedKeyNeverReachesTheLog) {
  ui::DateDbConnection conn("test", kSchema);
  ASSERT_TRUE(conn.Open(file_, kKey));
  conn.Close();
  ui::DateDbConnection wrong("test", kSchema);
  EXPECT_FALSE(wrong.Open(file_, "0000000000"));
  const std::string raw = ndb::DeriveRawKey(kKey, FileSalt(file_));
  const std::string hex_key = raw.substr(2, 2 * ndb::kCipherKeyBytes);
  const std::string log = log_.Text();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(Lower(log).find(Lower(hex_key)), std::string::npos) << log;
  EXPECT_EQ(log.find(kKey), std::string::npos) << log;
}

// The connection's write-ahead log file, in bytes; 0 when there is none.
std::uintmax_t LogBytes(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file.string() + "-wal", error);
  return error ? 0 : size;
}

// The log of as many frames as ask for a checkpoint, with this file's
// pages: a header of 32 bytes, and a header of 24 bytes with each page.
std::uintmax_t LogLimit(const ui::DateDbConnection& conn) {
  std::lock_guard<std::recursive_mutex> guard(conn.lock());
  ndb::SQLiteStatement page_size(conn.db(), "PRAGMA page_size");
  EXPECT_EQ(page_size.Step(), ndb::kSqliteRow);
  return 32 + static_cast<std::uintmax_t>(ui::WalCheckpointer::kFrames) * (24 + page_size.ColumnInt(0));
}

// Rows of 600 bytes, one commit each, back to back: a few frames of log
// each.
void CommitRows(const ui::DateDbConnection& conn, int rows) {
  for (int i = 0; i < rows; ++i) {
    std::lock_guard<std::recursive_mutex> guard(conn.lock());
    ASSERT_EQ(ndb::SQLiteStatement(conn.db(), "INSERT INTO t VALUES(randomblob(600))").Step(), ndb::kSqliteDone);
  }
}

// Waits until the log is cut back to limit, for a minute at most.
bool WaitForLogUnder(const std::filesystem::path& file, std::uintmax_t limit) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (LogBytes(file) > limit) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

const std::vector<std::string> kBlobSchema = {"CREATE TABLE IF NOT EXISTS t(x BLOB)"};

// Commits that come back to back grow the write-ahead log for as long as
// they last, since a checkpoint beside them never catches up (these make
// about nine times the limit, unless they are held up on the way); once
// they pause, the log file goes back to the frames that ask for a
// checkpoint.
TEST_F(DateDbConnectionTest, TheLogIsCutBackOnceTheCommitsPause) {
  ui::DateDbConnection conn("test", kBlobSchema);
  ASSERT_TRUE(conn.Open(file_, kKey));
  const std::uintmax_t limit = LogLimit(conn);
  CommitRows(conn, 3000);
  EXPECT_TRUE(WaitForLogUnder(file_, limit)) << LogBytes(file_) << " bytes of log, limit " << limit;
}

// No commit syncs the disk, which on a busy disk takes a tenth of a second
// and more, and commits come from the UI thread: the write-ahead log is
// checkpointed, its syncs with it, on a thread of the connection's own,
// which also starts the log afresh once the commits pause (the first write
// to a fresh log syncs its header); everything committed is in the file
// once the connection has closed.
TEST_F(DateDbConnectionTest, CommitsLeaveTheCheckpointsAndTheirSyncsToAThreadOfTheirOwn) {
  orv_test::DiskSyncWatch syncs;
  const std::thread::id committing = std::this_thread::get_id();
  // Runs of commits, each a few checkpoints' worth of log, and after each
  // a pause until the log has been copied whole and started afresh.
  constexpr int kRuns = 3;
  constexpr int kRowsPerRun = 1000;
  {
    ui::DateDbConnection conn("test", kBlobSchema);
    ASSERT_TRUE(conn.Open(file_, kKey));
    // Making the file and its log syncs them, on the opening thread.
    const std::size_t at_open = syncs.On(committing);
    const std::uintmax_t limit = LogLimit(conn);
    for (int run = 0; run < kRuns; ++run) {
      SCOPED_TRACE(run);
      CommitRows(conn, kRowsPerRun);
      EXPECT_TRUE(WaitForLogUnder(file_, limit)) << "the log was not started afresh";
    }
    EXPECT_GT(syncs.OffThread(committing), 0u) << "no checkpoint ran";
    EXPECT_EQ(syncs.On(committing), at_open);
    // Closing checkpoints what is left, on the closing thread.
    conn.Close();
  }
  ndb::SQLiteDB file;
  ASSERT_TRUE(file.Open(file_.string(), kKey));
  ndb::SQLiteStatement count(file, "SELECT count(*) FROM t");
  ASSERT_EQ(count.Step(), ndb::kSqliteRow);
  EXPECT_EQ(count.ColumnInt(0), kRuns * kRowsPerRun);
}

// Whether another process could take the file whole: what the library asks
// for before it checkpoints and deletes the write-ahead log as it closes
// its own connection. Asked from a child, since closing a descriptor of the
// file drops every record lock of the process that closes it.
bool AnotherProcessCouldTakeTheFile(const std::filesystem::path& file) {
  // The library's lock bytes: the pending byte, the reserved one and the
  // shared range after them.
  constexpr off_t kLockBytes = 0x40000000;
  constexpr off_t kLockLength = 512;
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(file.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kLockBytes;
    lock.l_len = kLockLength;
    const bool free = fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
    ::_exit(free ? 1 : 0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// A second connection to a file that one holds open (the store's reading
// connection beside its writing one) reads the file's salt for its key.
// Reading it must not drop the locks the first one holds: another process
// that then opened and closed the file (a check, a copy, a second program)
// would delete the log under the open connection, and what it commits
// after that would be lost.
TEST_F(DateDbConnectionTest, ASecondConnectionLeavesTheLocksOfTheFirstInPlace) {
  ui::DateDbConnection first("test", kSchema);
  ASSERT_TRUE(first.Open(file_, kKey));
  ASSERT_FALSE(AnotherProcessCouldTakeTheFile(file_)) << "an open connection holds the file";
  ui::DateDbConnection second("test", kSchema);
  ASSERT_TRUE(second.Open(file_, kKey));
  EXPECT_FALSE(AnotherProcessCouldTakeTheFile(file_)) << "the second connection dropped the first one's locks";
  second.Close();
  EXPECT_FALSE(AnotherProcessCouldTakeTheFile(file_));
}

}  // namespace
