// The connection object under both databases: what it reports about the
// file it holds.

#include "core/date_db_connection.h"

#include <gtest/gtest.h>

#include "core/db_test_util.h"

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

}  // namespace
