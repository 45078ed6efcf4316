// Saved accounts in the login database.

#include <gtest/gtest.h>

#include "core/db_test_util.h"
#include "core/login_date_db.h"

namespace {

// The same key goes to the database and to QueryInt, so both open the encrypted file alike.
constexpr const char* kKey = "7316402958";
const std::string kDigestA = "0123456789abcdef0123456789abcdef";
const std::string kDigestB = "fedcba9876543210fedcba9876543210";

// The password field holds a digest by default; a test passes its own value to see what gets
// stored.
ui::LoginData MakeLogin(const std::string& uid, const std::string& username, std::int64_t time_stamp,
                        const std::string& digest = kDigestA) {
  ui::LoginData row;
  row.uid = uid;
  row.name = "name" + uid;
  row.username = username;
  row.password = digest;
  row.headpath = "/home/agent/head" + uid + ".jpg";
  row.mapid = 0;
  row.timeStamp = time_stamp;
  return row;
}

// The members depend on one another in declaration order: the folder comes first, then the log
// capture and file path inside it, then the database last, which is built last and destroyed
// first.
class LoginDateDBTest : public ::testing::Test {
 protected:
  orv_test::TempFolder folder_;
  orv_test::LogCapture log_{folder_.path()};
  std::filesystem::path file_ = folder_.path() / "login_date_db.db";
  ui::LoginDateDB db_{file_, kKey};
};

// Just building db_ creates the table and its uid index. A second object on the same file opens it
// and sees the one row, without recreating anything.
TEST_F(LoginDateDBTest, FirstStartCreatesTheTableAndASecondChangesNothing) {
  EXPECT_EQ(orv_test::QueryInt(file_, kKey,
                               "SELECT count(*) FROM sqlite_master WHERE name IN ('logindata','logindatauidindex')"),
            2);
  ASSERT_TRUE(db_.InsertLoginData(MakeLogin("7", "alice", 5)));
  ui::LoginDateDB second(file_, kKey);
  EXPECT_TRUE(second.Open());
  ASSERT_EQ(second.SelectAllLoginData().size(), 1u);
}

// Quotes, a semicolon with SQL words, and emoji come back byte for byte, as do the largest mapid
// and a millisecond time stamp.
TEST_F(LoginDateDBTest, RowRoundTripsEveryField) {
  ui::LoginData row = MakeLogin("42", "李雷 \"quoted\" 'x' 😀", 1734000000123);
  row.mapid = 255;
  row.name = "O'Brien; DROP TABLE logindata; --";
  ASSERT_TRUE(db_.InsertLoginData(row));
  ui::LoginData out;
  ASSERT_TRUE(db_.SelectByUid("42", out));
  EXPECT_EQ(out.uid, row.uid);
  EXPECT_EQ(out.name, row.name);
  EXPECT_EQ(out.username, row.username);
  EXPECT_EQ(out.password, row.password);
  EXPECT_EQ(out.headpath, row.headpath);
  EXPECT_EQ(out.mapid, 255);
  EXPECT_EQ(out.timeStamp, 1734000000123);
}

// Each sign-in inserts its row; a known account gets its row refreshed, not
// a second row and not an error line.
TEST_F(LoginDateDBTest, SecondSignInOfAnAccountRefreshesItsOneRow) {
  ASSERT_TRUE(db_.InsertLoginData(MakeLogin("7", "alice", 100)));
  ui::LoginData again = MakeLogin("7", "alice", 200, kDigestB);
  again.name = "Alice Again";
  again.headpath = "/new/head.jpg";
  ASSERT_TRUE(db_.InsertLoginData(again));
  ASSERT_TRUE(db_.UpdateLoginData("7", again));

  const auto rows = db_.SelectAllLoginData();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].timeStamp, 200);
  EXPECT_EQ(rows[0].name, "Alice Again");
  EXPECT_EQ(rows[0].password, kDigestB);
  EXPECT_EQ(rows[0].headpath, "/new/head.jpg");
  EXPECT_EQ(log_.Text().find("error: insert login data"), std::string::npos) << log_.Text();
}

// Only the empty string and 32 hex digits in either case are accepted as a stored password. Each
// case uses a new uid, so a refused insert leaves no row for that uid.
TEST_F(LoginDateDBTest, ClearPasswordsAreNeverStored) {
  const struct {
    const char* name;
    std::string password;
    bool stored;
  } cases[] = {
      {"digest, lower case", kDigestA, true},
      {"digest, upper case", "0123456789ABCDEF0123456789ABCDEF", true},
      {"no password", "", true},
      {"typed password", "secret123", false},
      {"typed password of hex digits only", "123456", false},
      {"31 hex digits", "0123456789abcdef0123456789abcde", false},
      {"32 characters, not hex", "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz", false},
  };
  int uid = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::to_string(++uid);
    EXPECT_EQ(db_.InsertLoginData(MakeLogin(id, "u" + id, 1, c.password)), c.stored);
    ui::LoginData out;
    EXPECT_EQ(db_.SelectByUid(id, out), c.stored);
  }
  // An update may not bring a clear password in either.
  EXPECT_FALSE(db_.UpdateLoginData("1", MakeLogin("1", "u1", 2, "secret123")));
  ui::LoginData out;
  ASSERT_TRUE(db_.SelectByUid("1", out));
  EXPECT_EQ(out.password, kDigestA);
  EXPECT_EQ(log_.Text().find("secret123"), std::string::npos);
}

// The row with the largest time stamp wins, not the one inserted last: uid 2 with 300 beats 200
// and 100.
TEST_F(LoginDateDBTest, LatestRowOfAUsernameWins) {
  ASSERT_TRUE(db_.InsertLoginData(MakeLogin("1", "shared", 100)));
  ASSERT_TRUE(db_.InsertLoginData(MakeLogin("2", "shared", 300)));
  ASSERT_TRUE(db_.InsertLoginData(MakeLogin("3", "shared", 200)));
  ui::LoginData out;
  ASSERT_TRUE(db_.SelectLatestByUsername("shared", out));
  EXPECT_EQ(out.uid, "2");
  EXPECT_FALSE(db_.SelectLatestByUsername("nobody", out));
}

// Selecting from an empty table still writes its count line to the log.
TEST_F(LoginDateDBTest, EmptyTableAndEmptyArguments) {
  EXPECT_TRUE(db_.SelectAllLoginData().empty());
  EXPECT_NE(log_.Text().find("成功查询到0条登录数据"), std::string::npos);

  ASSERT_TRUE(db_.InsertLoginData(MakeLogin("1", "alice", 1)));
  ui::LoginData out;
  // Every empty-argument call fails or does nothing, and the existing row keeps time stamp 1.
  EXPECT_FALSE(db_.SelectByUid("", out));
  EXPECT_FALSE(db_.SelectLatestByUsername("", out));
  EXPECT_FALSE(db_.UpdateLoginData("", MakeLogin("1", "alice", 2)));
  db_.DeleteByUsername("");
  ASSERT_TRUE(db_.SelectByUid("1", out));
  EXPECT_EQ(out.timeStamp, 1);
}

TEST_F(LoginDateDBTest, DeleteRemovesEveryRowOfTheUsername) {
  ASSERT_TRUE(db_.InsertLoginData(MakeLogin("1", "alice", 1)));
  ASSERT_TRUE(db_.InsertLoginData(MakeLogin("2", "alice", 2)));
  ASSERT_TRUE(db_.InsertLoginData(MakeLogin("3", "bob", 3)));
  db_.DeleteByUsername("alice");
  const auto rows = db_.SelectAllLoginData();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].username, "bob");
}

// Updating a uid that does not exist reports success but adds no row.
TEST_F(LoginDateDBTest, UpdateOfAnUnknownUidChangesNothing) {
  EXPECT_TRUE(db_.UpdateLoginData("99", MakeLogin("99", "ghost", 1)));
  EXPECT_TRUE(db_.SelectAllLoginData().empty());
}

// After Close, every call fails or returns nothing without crashing. Open works on the same object
// and finds the row already on disk.
TEST_F(LoginDateDBTest, ClosedDatabaseFailsCleanly) {
  ASSERT_TRUE(db_.InsertLoginData(MakeLogin("1", "alice", 1)));
  db_.Close();
  ui::LoginData out;
  EXPECT_FALSE(db_.InsertLoginData(MakeLogin("2", "bob", 2)));
  EXPECT_FALSE(db_.SelectByUid("1", out));
  EXPECT_FALSE(db_.UpdateLoginData("1", MakeLogin("1", "alice", 3)));
  EXPECT_TRUE(db_.SelectAllLoginData().empty());
  // Opening again brings the stored row back.
  ASSERT_TRUE(db_.Open());
  EXPECT_TRUE(db_.SelectByUid("1", out));
}

}  // namespace
