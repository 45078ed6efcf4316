#pragma once
// The agent tools' tests: the kit in a private home, and a user database of
// a signed-in agent that the process-wide ui::UserDateDB::Instance() reaches
// as well (each test gets a fresh file).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "core/user_date_db.h"

namespace tools_test {

// The kit's installation folder of this test program.
const std::filesystem::path& StartKit();

class AgentDbTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The session's object; Instance() is on the same file.
  std::unique_ptr<ui::UserDateDB> db_;
  std::filesystem::path file_;
};

}  // namespace tools_test
