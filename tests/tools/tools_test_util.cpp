#include "tools/tools_test_util.h"

#include "core/global_settings.h"
#include "framework/ui/private_kit_test_util.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/window.h"
#include "tools/phrase_file.h"

#include <fstream>
#include <iterator>

namespace tools_test {

const std::filesystem::path& StartKit() { return kit_test::StartKitInPrivateHome("orv_tools_test"); }

void AgentDbTest::SetUp() {
  StartKit();
  // Made first, so that it follows db_ to its file instead of opening that
  // file again on its own first use (a test may close the file).
  ui::UserDateDB::Instance();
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

std::wstring HostWnd::GetSkinFile() { return (std::filesystem::path(ORV_SOURCE_DIR) / "tests/tools/data/host_wnd.xml").wstring(); }

ui::RichEdit* HostWnd::GetChatInputBox() { return dynamic_cast<ui::RichEdit*>(FindControl(L"input_edit")); }

void ToolWindowTest::SetUp() {
  AgentDbTest::SetUp();
  const auto folder = PhraseFile::CommonPhrasesPath().parent_path();
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  host_ = new HostWnd;
  ASSERT_NE(host_->Create(nullptr, L"host", 0x10CF0000, 0, true), nullptr);
  ui::TestDriver::Pump();
}

void ToolWindowTest::TearDown() {
  for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
  ui::TestDriver::Pump();
  host_ = nullptr;
  AgentDbTest::TearDown();
}

void ToolWindowTest::WritePhraseFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string ToolWindowTest::ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void ToolWindowTest::TypeInto(ui::TestDriver& driver, const std::wstring& name, const std::wstring& text) {
  driver.Click(name);
  driver.Type(text);
}

}  // namespace tools_test
