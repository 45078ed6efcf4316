/*
 * Gives each session-list test its own user database in a fresh temporary folder, with agent 1001
 * signed in, plus a window of two lists and a SessionList that works on the fixture's sessions_
 * vector. SetUp registers the fixture's user and database in the AppContext singleton, and
 * TearDown takes down the list, the window, the context pointers and the folder again. AddContact
 * and AddRecord write straight into the database. LoadSessions then reads the contacts back as
 * start-up would, so tests add contacts and records first and load afterwards.
 */
#include "main_window/session_list_test_util.h"

#include <chrono>
#include <random>

#include "core/app_context.h"
#include "core/time_util.h"
#include "framework/base/string_util.h"
#include "framework/ui/test_driver.h"

namespace main_window_test {

// Milliseconds since the epoch from the system clock, the same unit record timestamps use.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void SessionListTest::SetUp() {
  StartKit();
  // A random suffix gives each test its own folder, so tests never share a database.
  folder_ = std::filesystem::temp_directory_path() / ("orv_session_list_" + std::to_string(std::random_device()()));
  std::filesystem::create_directories(folder_);
  db_ = std::make_unique<ui::UserDateDB>(folder_ / "user.db", "5b2c9e4a7f01d3c6b8e2a4f6c1d3e5a7");
  // SetUp stops here if the database cannot be opened, before any context pointer is set.
  ASSERT_TRUE(db_->Open());
  db_->SetAgentId(kAgent);
  user_.userId = kAgent;
  user_.nickname = L"客服小李";
  user_.loginName = L"agent01";
  user_.password = L"0c9669ec677a29edba9daea8a68227df";
  user_.headPath = L"/tmp/agent.png";
  AppContext& context = AppContext::Instance();
  // These point at fixture members and are cleared in TearDown, so nothing is left pointing at
  // them after the test.
  context.userInfo = &user_;
  context.userDateDB = db_.get();
  // Reset so list numbering starts at 0 in every test.
  context.sessionItemCounter = 0;
  window_ = new ListsWindow;
  // Tests change sessions_ directly, and the list sees those changes.
  list_ = std::make_unique<ui::SessionList>(sessions_);
  list_->SetLists(window_->tourist, window_->user);
}

void SessionListTest::TearDown() {
  // The list goes first, while the window and its lists still exist.
  list_.reset();
  window_->Destroy();
  ui::TestDriver::Pump();
  AppContext& context = AppContext::Instance();
  context.userInfo = nullptr;
  context.userDateDB = nullptr;
  // Closed only after the context stops pointing at it.
  db_->Close();
  db_.reset();
  std::error_code ignored;
  // The error_code overload makes a failed removal silent instead of throwing.
  std::filesystem::remove_all(folder_, ignored);
}

void SessionListTest::AddContact(const std::wstring& id, const std::string& flags) {
  ui::SessionInfo contact;
  contact.Id = id;
  contact.IsChat = flags.find('c') != std::string::npos;
  contact.IsAllChat = flags.find('a') != std::string::npos;
  contact.IsTop = flags.find('t') != std::string::npos;
  // Every contact is stored as two-way.
  contact.isTwoWay = 1;
  ASSERT_TRUE(db_->InsertContact(contact));
}

void SessionListTest::AddRecord(const std::wstring& contact, bool from_agent, int kind, const std::string& content,
                                std::int64_t time_ms, const std::string& msg_id) {
  ui::RecordRow row;
  // from_agent swaps sender and receiver; the agent is always one of the two.
  row.fromId = nbase::UTF16ToUTF8(from_agent ? std::wstring(kAgent) : contact);
  row.destId = nbase::UTF16ToUTF8(from_agent ? contact : std::wstring(kAgent));
  // Customer names follow the same pattern as the nicknames LoadSessions sets.
  row.fromName = from_agent ? "客服小李" : "客户" + row.fromId;
  row.MsgId = msg_id;
  row.content = content;
  // Date and Time come from time_ms, so they always match timeStamp.
  FormatDateTime(time_ms, row.Date, row.Time);
  row.timeStamp = time_ms;
  row.msgType = kind;
  ASSERT_TRUE(db_->InsertRecord(row));
}

void SessionListTest::LoadSessions() {
  // A nonzero result from SelectContacts fails the test.
  ASSERT_EQ(db_->SelectContacts(sessions_), 0);
  // Every session gets the nickname "客户" plus its id, which the pinyin and partner-name checks
  // rely on.
  for (ui::SessionInfo& session : sessions_) session.nickname = L"客户" + session.Id;
}

std::vector<std::wstring> SessionListTest::RowNames(ui::ListBox* list) {
  std::vector<std::wstring> names;
  // Row names are session ids, so this gives the list's sessions in row order.
  for (ui::Control* row : list->GetItems()) names.push_back(row->GetName());
  return names;
}

}  // namespace main_window_test
