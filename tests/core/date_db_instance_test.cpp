// The process-wide database objects: where their files live and how the
// user database follows a later sign-in.

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "core/app_context.h"
#include "core/date_db_connection.h"
#include "core/db_test_util.h"
#include "core/global_settings.h"
#include "core/login_date_db.h"
#include "core/path_util.h"
#include "core/user_date_db.h"

namespace {

constexpr const char* kKeyA = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
constexpr const char* kKeyB = "BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB";

ui::SessionInfo MakeContact(const std::wstring& id) {
  ui::SessionInfo session;
  session.Id = id;
  return session;
}

// Both objects are made once per process, so one test walks through the
// whole story: start-up, a sign-in, use, a second account, exit.
TEST(DateDbInstanceTest, FilesLiveInTheAllUsersFolderAndFollowTheSignedInAccount) {
  orv_test::TempFolder folder;
  ASSERT_EQ(setenv("XDG_DATA_HOME", folder.path().c_str(), 1), 0);
  ASSERT_TRUE(CreateDataFolders());
  const std::filesystem::path all_users = GetAllUsersDir();

  // The sign-in window opens the login database on workers and reads the
  // saved accounts on its own thread once that open has ended; the start-up
  // object on the same file reuses the key derived there.
  const std::size_t derived_before = ui::DateDbConnection::KeyDerivations();
  EXPECT_FALSE(ui::LoginDateDB::InstanceOpen());
  bool opened[3] = {};
  std::vector<std::thread> workers;
  for (bool& result : opened) {
    workers.emplace_back([&result] { result = ui::LoginDateDB::OpenInstance(); });
  }
  for (auto& worker : workers) worker.join();
  for (bool result : opened) EXPECT_TRUE(result);
  EXPECT_TRUE(ui::LoginDateDB::InstanceOpen());
  ui::LoginDateDB& login_db = ui::LoginDateDB::Instance();
  EXPECT_EQ(std::filesystem::path(login_db.dbPath()), all_users / "login_date_db.db");
  EXPECT_TRUE(std::filesystem::exists(all_users / "login_date_db.db"));
  {
    ui::LoginDateDB startup;
    ASSERT_TRUE(startup.InsertLoginData({"9", "n", "agent9", "", "", 0, 1}));
  }
  ui::LoginData saved;
  EXPECT_TRUE(login_db.SelectLatestByUsername("agent9", saved));
  EXPECT_EQ(ui::DateDbConnection::KeyDerivations() - derived_before, 1u);

  // First sign-in: the session's object, then the process-wide one.
  UserInfo agent_a;
  agent_a.userId = L"1001";
  GlobalSettings::Instance().userKey = kKeyA;
  auto* session_a = new ui::UserDateDB();
  session_a->SetUserInfo(&agent_a);
  ui::UserDateDB& instance = ui::UserDateDB::Instance();
  EXPECT_EQ(std::filesystem::path(instance.dbPath()), all_users / (std::string(kKeyA) + "quser_date_db.db"));
  ASSERT_TRUE(instance.InsertAutoReply({1, L"hi", L"hello"}));
  std::vector<ui::AutoReplyRow> rules;
  ASSERT_TRUE(session_a->SelectAutoReplies(rules));
  EXPECT_EQ(rules.size(), 1u);
  ASSERT_TRUE(instance.InsertContact(MakeContact(L"c1")));
  EXPECT_EQ(orv_test::QueryInt(all_users / (std::string(kKeyA) + "quser_date_db.db"), orv_test::kUserDbKey,
                               "SELECT count(*) FROM ContactInfo WHERE OwnerId='1001'"),
            1);

  // Exit of the first session, then a second account signs in.
  delete session_a;
  UserInfo agent_b;
  agent_b.userId = L"2002";
  GlobalSettings::Instance().userKey = kKeyB;
  ui::UserDateDB session_b;
  session_b.SetUserInfo(&agent_b);
  EXPECT_EQ(std::filesystem::path(ui::UserDateDB::Instance().dbPath()),
            all_users / (std::string(kKeyB) + "quser_date_db.db"));
  ASSERT_TRUE(ui::UserDateDB::Instance().SelectAutoReplies(rules));
  EXPECT_TRUE(rules.empty()) << "the second account sees its own file";
  ASSERT_TRUE(ui::UserDateDB::Instance().InsertAutoReply({1, L"b", L"b"}));
  ASSERT_TRUE(session_b.SelectAutoReplies(rules));
  EXPECT_EQ(rules.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(all_users / (std::string(kKeyA) + "quser_date_db.db")));
}

}  // namespace
