#pragma once
// A prepared user database for the session lists: agent 1001 signed in,
// contacts with their list flags, and chat records per contact.

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/session_info.h"
#include "core/user_date_db.h"
#include "core/user_info.h"
#include "main_window/main_window_test_util.h"
#include "main_window/session_list.h"

namespace main_window_test {

constexpr const wchar_t* kAgent = L"1001";
// 2026-12-10 10:00 local time is not assumed: times are relative to now.
std::int64_t NowMs();

class SessionListTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A contact with flags: c chatting, a all-chats, t pinned.
  void AddContact(const std::wstring& id, const std::string& flags);
  // A stored record between the agent and the contact, sent by either.
  void AddRecord(const std::wstring& contact, bool from_agent, int kind, const std::string& content,
                 std::int64_t time_ms, const std::string& msg_id);
  // The sessions as start-up loads them.
  void LoadSessions();
  // The names of a list's rows, in order.
  static std::vector<std::wstring> RowNames(ui::ListBox* list);

  std::filesystem::path folder_;
  std::unique_ptr<ui::UserDateDB> db_;
  UserInfo user_;
  std::vector<ui::SessionInfo> sessions_;
  std::unique_ptr<ui::SessionList> list_;
  ListsWindow* window_ = nullptr;
};

}  // namespace main_window_test
