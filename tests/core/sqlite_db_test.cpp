// The files on disk: encrypted, unreadable without the key, private, and
// safe to share between connections.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>

#include <thread>

#include "core/db_test_util.h"
#include "core/login_date_db.h"
#include "core/sqlite_db.h"

namespace {

constexpr const char* kKey = "7316402958";
constexpr const char* kMarker = "PlainTextMarker-4711";
const std::string kDigest = "0123456789abcdef0123456789abcdef";

ui::LoginData MakeLogin(const std::string& uid, const std::string& name, std::int64_t time_stamp) {
  ui::LoginData row;
  row.uid = uid;
  row.name = name;
  row.username = "user" + uid;
  row.password = kDigest;
  row.headpath = "/tmp/head.jpg";
  row.timeStamp = time_stamp;
  return row;
}

class EncryptedFileTest : public ::testing::Test {
 protected:
  orv_test::TempFolder folder_;
  std::filesystem::path file_ = folder_.path() / "login_date_db.db";
};

TEST_F(EncryptedFileTest, ContentsAreEncryptedAndReadableAfterReopen) {
  {
    ui::LoginDateDB db(file_, kKey);
    ASSERT_TRUE(db.InsertLoginData(MakeLogin("1", kMarker, 100)));
  }
  // Nothing of the file, its header or the row may be readable as it lies.
  for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
    const std::string bytes = orv_test::ReadWholeFile(entry.path());
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(bytes.find("SQLite format 3"), std::string::npos);
    EXPECT_EQ(bytes.find(kMarker), std::string::npos);
    EXPECT_EQ(bytes.find("logindata"), std::string::npos);
  }
  ASSERT_GT(std::filesystem::file_size(file_), 0u);

  ui::LoginDateDB reopened(file_, kKey);
  ui::LoginData row;
  ASSERT_TRUE(reopened.SelectByUid("1", row));
  EXPECT_EQ(row.name, kMarker);
}

TEST_F(EncryptedFileTest, UnreadableWithoutTheKeyOrWithAnother) {
  { ui::LoginDateDB db(file_, kKey); ASSERT_TRUE(db.InsertLoginData(MakeLogin("1", "a", 1))); }
  EXPECT_EQ(orv_test::QueryInt(file_, "", "SELECT count(*) FROM logindata"), -1);
  EXPECT_EQ(orv_test::QueryInt(file_, "0000000000", "SELECT count(*) FROM logindata"), -1);
  EXPECT_EQ(orv_test::QueryInt(file_, kKey, "SELECT count(*) FROM logindata"), 1);
}

TEST_F(EncryptedFileTest, WrongKeyFailsWithALogLineAndEveryStatementFailsCleanly) {
  { ui::LoginDateDB db(file_, kKey); ASSERT_TRUE(db.InsertLoginData(MakeLogin("1", "a", 1))); }
  orv_test::LogCapture log(folder_.path());
  ui::LoginDateDB db(file_, "not the key");
  EXPECT_FALSE(db.Open());
  EXPECT_NE(log.Text().find("wrong key or not a database"), std::string::npos) << log.Text();
  EXPECT_EQ(log.Text().find("not the key"), std::string::npos) << "the key must never reach the log";

  ui::LoginData row;
  EXPECT_FALSE(db.SelectByUid("1", row));
  EXPECT_FALSE(db.InsertLoginData(MakeLogin("2", "b", 2)));
  EXPECT_TRUE(db.SelectAllLoginData().empty());
  db.DeleteByUsername("user1");
  // The right key still finds the row untouched.
  EXPECT_EQ(orv_test::QueryInt(file_, kKey, "SELECT count(*) FROM logindata"), 1);
}

TEST_F(EncryptedFileTest, FileAndItsLogArePrivateToTheirOwner) {
  ui::LoginDateDB db(file_, kKey);
  ASSERT_TRUE(db.InsertLoginData(MakeLogin("1", "a", 1)));
  for (const std::string suffix : {"", "-wal"}) {
    SCOPED_TRACE(suffix);
    const std::string path = file_.string() + suffix;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

TEST_F(EncryptedFileTest, MissingFolderFailsCleanly) {
  orv_test::LogCapture log(folder_.path());
  ui::LoginDateDB db(folder_.path() / "no" / "such" / "folder.db", kKey);
  EXPECT_FALSE(db.Open());
  EXPECT_FALSE(db.InsertLoginData(MakeLogin("1", "a", 1)));
  EXPECT_NE(log.Text().find("cannot open database"), std::string::npos);
}

TEST_F(EncryptedFileTest, StatementOnClosedConnectionIsMisuse) {
  ndb::SQLiteDB db;
  EXPECT_EQ(db.Exec("SELECT 1"), ndb::kSqliteMisuse);
  ndb::SQLiteStatement stmt(db, "SELECT 1");
  EXPECT_FALSE(stmt.IsValid());
  EXPECT_EQ(stmt.BindText(1, "x"), ndb::kSqliteMisuse);
  EXPECT_EQ(stmt.Step(), ndb::kSqliteMisuse);
  EXPECT_EQ(stmt.ColumnText(0), "");
  EXPECT_EQ(db.ErrorMessage(), "");
}

// A statement kept prepared serves the next one of its SQL as new: nothing
// bound before leaks into it, and after the connection is closed and opened
// on another file it never writes to the old one.
TEST_F(EncryptedFileTest, AKeptStatementStartsCleanAndFollowsItsConnection) {
  const std::string insert = "INSERT INTO t VALUES(?1, ?2)";
  ndb::SQLiteDB db;
  ASSERT_TRUE(db.Open(file_.string(), kKey));
  ASSERT_EQ(db.Exec("CREATE TABLE t(a TEXT, b TEXT)"), ndb::kSqliteOk);
  {
    ndb::SQLiteStatement stmt(db, insert, ndb::KeepPrepared());
    stmt.BindText(1, "first");
    stmt.BindText(2, "bound");
    ASSERT_EQ(stmt.Step(), ndb::kSqliteDone);
  }
  {
    ndb::SQLiteStatement stmt(db, insert, ndb::KeepPrepared());
    stmt.BindText(1, "second");
    ASSERT_EQ(stmt.Step(), ndb::kSqliteDone);
  }
  {
    ndb::SQLiteStatement stmt(db, "SELECT count(*) FROM t WHERE b IS NULL", ndb::KeepPrepared());
    ASSERT_EQ(stmt.Step(), ndb::kSqliteRow);
    EXPECT_EQ(stmt.ColumnInt(0), 1);
  }

  const std::filesystem::path other = folder_.path() / "other.db";
  db.Close();
  ASSERT_TRUE(db.Open(other.string(), kKey));
  ASSERT_EQ(db.Exec("CREATE TABLE t(a TEXT, b TEXT)"), ndb::kSqliteOk);
  {
    ndb::SQLiteStatement stmt(db, insert, ndb::KeepPrepared());
    stmt.BindText(1, "third");
    ASSERT_EQ(stmt.Step(), ndb::kSqliteDone);
  }
  db.Close();
  EXPECT_EQ(orv_test::QueryInt(file_, kKey, "SELECT count(*) FROM t"), 2);
  EXPECT_EQ(orv_test::QueryInt(other, kKey, "SELECT count(*) FROM t WHERE a = 'third'"), 1);
  // A closed connection keeps nothing.
  ndb::SQLiteStatement closed(db, insert, ndb::KeepPrepared());
  EXPECT_FALSE(closed.IsValid());
}

// Two objects on one file hold two connections (the start-up object and
// the sign-in window's); their writes wait for each other instead of failing.
TEST_F(EncryptedFileTest, TwoConnectionsWritingAtOnceLoseNothing) {
  constexpr int kRowsPerThread = 1000;
  ui::LoginDateDB first(file_, kKey);
  ui::LoginDateDB second(file_, kKey);
  int failures_first = 0;
  int failures_second = 0;
  auto writer = [](ui::LoginDateDB& db, const std::string& prefix, int& failures) {
    for (int i = 0; i < kRowsPerThread; ++i) {
      if (!db.InsertLoginData(MakeLogin(prefix + std::to_string(i), "n", i))) {
        ++failures;
      }
    }
  };
  std::thread other(writer, std::ref(second), "b", std::ref(failures_second));
  writer(first, "a", failures_first);
  other.join();
  EXPECT_EQ(failures_first, 0);
  EXPECT_EQ(failures_second, 0);
  EXPECT_EQ(orv_test::QueryInt(file_, kKey, "SELECT count(*) FROM logindata"), 2 * kRowsPerThread);
}

// The change mark moves with every change a statement of the connection
// makes (rows inserted, updated or deleted, by a trigger too, a whole table
// emptied, a transaction rolled back, however it was ended) and with every open and
// close, never back to a mark it had; reads and statements that change
// nothing leave it where it is. Readers keep what they read for as long
// as it stands.
TEST_F(EncryptedFileTest, TheChangeMarkMovesWithEveryChangeAndOnlyThen) {
  ndb::SQLiteDB db;
  ASSERT_TRUE(db.Open(file_.string(), kKey));
  ASSERT_EQ(db.Exec("CREATE TABLE t(a TEXT); CREATE TABLE u(k TEXT PRIMARY KEY, v TEXT); "
                    "INSERT INTO t VALUES('x'); INSERT INTO u VALUES('k', 'v');"
                    "CREATE TRIGGER end_it BEFORE INSERT ON t WHEN NEW.a = 'end' "
                    "BEGIN SELECT RAISE(ROLLBACK, 'ended'); END;"
                    "CREATE VIEW v AS SELECT a FROM t;"
                    "CREATE TRIGGER into_t INSTEAD OF INSERT ON v BEGIN INSERT INTO t VALUES(NEW.a); END"),
            ndb::kSqliteOk);
  const struct {
    const char* sql;
    bool moves;
  } cases[] = {
      {"SELECT count(*) FROM t", false},
      {"INSERT INTO t VALUES('y')", true},
      {"UPDATE t SET a = 'z' WHERE a = 'y'", true},
      {"UPDATE t SET a = 'w' WHERE 0", false},
      {"DELETE FROM t WHERE a = 'z'", true},
      {"INSERT OR REPLACE INTO u VALUES('k', 'w')", true},
      {"DELETE FROM u", true},
      {"INSERT INTO v VALUES('through a view')", true},
      {"BEGIN; INSERT INTO t VALUES('gone'); ROLLBACK", true},
      {"BEGIN; INSERT INTO t VALUES('kept'); SAVEPOINT s; INSERT INTO t VALUES('undone'); ROLLBACK TO s; COMMIT",
       true},
      {"BEGIN; UPDATE t SET a = 'q' WHERE a = 'x'; INSERT INTO t VALUES('end')", true},
      {"PRAGMA data_version", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::uint64_t before = db.ChangeMark();
    db.Exec(c.sql);
    if (c.moves) {
      EXPECT_GT(db.ChangeMark(), before);
    } else {
      EXPECT_EQ(db.ChangeMark(), before);
    }
  }
  EXPECT_EQ(orv_test::QueryInt(file_, kKey, "SELECT count(*) FROM t WHERE a = 'x'"), 1)
      << "the trigger's rollback undid the update";

  // Rolled back by the library on its own, between two statements of ours.
  ASSERT_EQ(db.Exec("BEGIN"), ndb::kSqliteOk);
  ASSERT_EQ(db.Exec("INSERT INTO t VALUES('in')"), ndb::kSqliteOk);
  const std::uint64_t inside = db.ChangeMark();
  EXPECT_NE(db.Exec("INSERT INTO t VALUES('end')"), ndb::kSqliteOk);
  EXPECT_GT(db.ChangeMark(), inside);

  // A mark of a connection closed and opened again is none it had before,
  // even after as many changes as the first one made.
  const std::uint64_t open = db.ChangeMark();
  db.Close();
  const std::uint64_t closed = db.ChangeMark();
  EXPECT_GT(closed, open);
  ASSERT_TRUE(db.Open(file_.string(), kKey));
  const std::uint64_t reopened = db.ChangeMark();
  EXPECT_GT(reopened, closed);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(db.Exec("INSERT INTO t VALUES('again')"), ndb::kSqliteOk);
    EXPECT_GT(db.ChangeMark(), reopened);
  }
}

}  // namespace
