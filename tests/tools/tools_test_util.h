#pragma once
// The agent tools' tests: the kit in a private home, and a user database of
// a signed-in agent that the process-wide ui::UserDateDB::Instance() reaches
// as well (each test gets a fresh file).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/user_date_db.h"
#include "framework/ui/live_window_test_util.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window_impl_base.h"
#include "tools/tools_host.h"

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

// A stand-in for the main window: an input box, and a record of what the
// tools asked of it.
class HostWnd : public ui::WindowImplBase, public ui::ToolsHost {
 public:
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override;
  std::wstring GetWindowClassName() const override { return L"ToolsTestHost"; }

  void SendTextToOpenChat(const std::string& utf8) override { sent.push_back(utf8); }
  ui::RichEdit* GetChatInputBox() override;
  std::wstring GetOpenChatCustomerId() const override { return open_chat; }
  void RefreshToDoList() override { refreshed_for.push_back(open_chat); }
  void SetOnlineState(int code) override { states.push_back(code); }

  std::vector<std::string> sent;
  std::wstring open_chat;
  std::vector<std::wstring> refreshed_for;
  std::vector<int> states;
};

using kit_test::CountWindows;
// The newest live window of that class name.
inline ui::WindowImplBase* FindWindow(const std::wstring& class_name) {
  return kit_test::FindWindowOfClass(class_name, /*newest=*/true);
}
template <typename T>
T* Find(const std::wstring& class_name) {
  return dynamic_cast<T*>(FindWindow(class_name));
}

// The user database with the host window, and the installation's phrase
// folder emptied for each test.
class ToolWindowTest : public AgentDbTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes the bytes as one of the installation's phrase files.
  static void WritePhraseFile(const std::filesystem::path& file, const std::string& bytes);
  static std::string ReadFile(const std::filesystem::path& file);
  // Clicks the control, then types the text into it.
  static void TypeInto(ui::TestDriver& driver, const std::wstring& name, const std::wstring& text);

  HostWnd* host_ = nullptr;
};

}  // namespace tools_test
