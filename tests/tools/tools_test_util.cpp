#include "tools/tools_test_util.h"

#include "core/global_settings.h"
#include "framework/ui/private_kit_test_util.h"

namespace tools_test {

const std::filesystem::path& StartKit() { return kit_test::StartKitInPrivateHome("orv_tools_test"); }

void AgentDbTest::SetUp() {
  StartKit();
  static int serial = 0;
  // A new account key per test gives a new database file, and moves the
  // process-wide object there too.
  GlobalSettings::Instance().userKey = "TOOLSTEST" + std::to_string(++serial);
  db_ = std::make_unique<ui::UserDateDB>();
  db_->SetAgentId(L"10001");
  ASSERT_TRUE(db_->Open());
  file_ = db_->dbPath();
}

void AgentDbTest::TearDown() { db_.reset(); }

}  // namespace tools_test
