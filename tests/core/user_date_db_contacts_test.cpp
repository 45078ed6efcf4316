// Contact rows and the agent's own login row in the user database.

#include <gtest/gtest.h>

#include <ctime>

#include "core/db_test_util.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"

namespace {

using orv_test::UserDbTest;

class UserDbContactsTest : public UserDbTest {};

TEST_F(UserDbContactsTest, OpeningCreatesTheSevenSchemaObjectsAndReopeningKeepsRows) {
  EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name IN ('logindata','logindatauidindex','ContactInfo',"
                  "'record','keywords','autoreply','todo')"),
            7);
  ASSERT_TRUE(db_->InsertContact(MakeContact(L"c1")));
  db_.reset();
  ui::UserDateDB reopened(file_, orv_test::kUserDbKey);
  reopened.SetAgentId(orv_test::kAgentId);
  std::vector<ui::SessionInfo> contacts;
  ASSERT_EQ(reopened.SelectContacts(contacts), 0);
  EXPECT_EQ(contacts.size(), 1u);
}

TEST_F(UserDbContactsTest, ContactRoundTripsAndBelongsToItsAgent) {
  ui::SessionInfo session = MakeContact(L"c1");
  session.remark = L"张三 \"VIP\" 😀";
  session.IsAllChat = true;
  session.IsTop = true;
  session.IsChat = true;
  session.IsSilence = true;
  session.IsReceive = false;
  session.IsBlack = true;
  session.Role = -1;
  session.isTwoWay = 3;
  ASSERT_TRUE(db_->InsertContact(session));

  // A contact row of another agent stays invisible.
  db_->SetAgentId(L"2002");
  ASSERT_TRUE(db_->InsertContact(MakeContact(L"c2")));
  db_->SetAgentId(orv_test::kAgentId);

  std::vector<ui::SessionInfo> contacts = {MakeContact(L"stale")};
  ASSERT_EQ(db_->SelectContacts(contacts), 0);
  ASSERT_EQ(contacts.size(), 1u);
  const ui::SessionInfo& read = contacts[0];
  EXPECT_EQ(read.Id, L"c1");
  EXPECT_EQ(read.remark, session.remark);
  EXPECT_EQ(read.headPath, session.headPath);
  EXPECT_TRUE(read.IsAllChat);
  EXPECT_TRUE(read.IsTop);
  EXPECT_TRUE(read.IsChat);
  EXPECT_TRUE(read.IsSilence);
  EXPECT_FALSE(read.IsReceive);
  EXPECT_TRUE(read.IsBlack);
  EXPECT_EQ(read.Role, -1);
  EXPECT_EQ(read.isTwoWay, 3);

  db_->SetAgentId(L"3003");
  ASSERT_EQ(db_->SelectContacts(contacts), 0);
  EXPECT_TRUE(contacts.empty());
}

TEST_F(UserDbContactsTest, SecondInsertOfAContactIsRefusedAndKeepsTheRow) {
  ASSERT_TRUE(db_->InsertContact(MakeContact(L"c1")));
  ui::SessionInfo again = MakeContact(L"c1");
  again.remark = L"changed";
  EXPECT_FALSE(db_->InsertContact(again));
  EXPECT_EQ(db_->InsertContactFromHistory(again), ndb::kSqliteConstraint);
  EXPECT_EQ(db_->InsertContactFromHistory(MakeContact(L"c2")), 0);
  std::vector<ui::SessionInfo> contacts;
  ASSERT_EQ(db_->SelectContacts(contacts), 0);
  ASSERT_EQ(contacts.size(), 2u);
  for (const auto& contact : contacts) {
    EXPECT_NE(contact.remark, L"changed");
  }
}

TEST_F(UserDbContactsTest, UpdateContactSetsOnlyFlagColumnsOfOneRow) {
  ASSERT_TRUE(db_->InsertContact(MakeContact(L"c1")));
  ASSERT_TRUE(db_->InsertContact(MakeContact(L"c2")));
  const struct {
    const wchar_t* column;
    int value;
    int result;
    const char* check;  // count query that must give 1 afterwards, or null
  } cases[] = {
      {L"IsChat", 1, 0, "SELECT count(*) FROM ContactInfo WHERE Id='c1' AND IsChat=1"},
      {L"isTwoWay", 0, 0, "SELECT count(*) FROM ContactInfo WHERE Id='c1' AND isTwoWay=0"},
      {L"istop", 1, 0, "SELECT count(*) FROM ContactInfo WHERE Id='c1' AND IsTop=1"},
      {L"Role", 7, 0, "SELECT count(*) FROM ContactInfo WHERE Id='c1' AND Role=7"},
      {L"Remarks", 1, ndb::kSqliteError, nullptr},
      {L"OwnerId", 1, ndb::kSqliteError, nullptr},
      {L"IsChat = 1, Remarks", 1, ndb::kSqliteError, nullptr},
      {L"IsChat=1 WHERE 1=1; DROP TABLE record; --", 1, ndb::kSqliteError, nullptr},
      {L"", 1, ndb::kSqliteError, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.check ? c.check : "refused"));
    EXPECT_EQ(db_->UpdateContact(L"c1", c.column, c.value), c.result);
    if (c.check != nullptr) {
      EXPECT_EQ(Count(c.check), 1);
    }
  }
  // The other contact and the rest of the row are untouched.
  EXPECT_EQ(Count("SELECT count(*) FROM ContactInfo WHERE Id='c2' AND IsChat=0 AND isTwoWay=1 AND IsTop=0 AND "
                  "Role=2"),
            1);
  EXPECT_EQ(Count("SELECT count(*) FROM ContactInfo WHERE Id='c1' AND Remarks='remark c1' AND OwnerId='1001'"), 1);
  EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name='record'"), 1);
}

TEST_F(UserDbContactsTest, UpdateContactOfAnotherAgentsRowChangesNothing) {
  ASSERT_TRUE(db_->InsertContact(MakeContact(L"c1")));
  db_->SetAgentId(L"2002");
  EXPECT_EQ(db_->UpdateContact(L"c1", L"IsChat", 1), 0);
  EXPECT_EQ(Count("SELECT IsChat FROM ContactInfo WHERE Id='c1'"), 0);
}

TEST_F(UserDbContactsTest, GetIsTwoWayTellsAMissingRowFromAStoredZero) {
  ui::SessionInfo zero = MakeContact(L"c0");
  zero.isTwoWay = 0;
  ASSERT_TRUE(db_->InsertContact(zero));
  int value = -5;
  EXPECT_EQ(db_->GetIsTwoWay(L"c0", value), 0);
  EXPECT_EQ(value, 0);
  value = -5;
  EXPECT_EQ(db_->GetIsTwoWay(L"missing", value), ndb::kSqliteDone);
  EXPECT_EQ(value, -5);
}

TEST_F(UserDbContactsTest, RefreshChatFlagsMarksTodaysAssignedChats) {
  const std::int64_t now_ms = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  const std::int64_t day_ms = 24LL * 3600 * 1000;
  const struct {
    const wchar_t* id;
    int two_way;
    bool starts_chat;
    std::int64_t last_record_ms;  // 0: no record
    int expected;
  } cases[] = {
      {L"today", 1, false, now_ms, 1},
      {L"yesterday", 1, true, now_ms - day_ms, 0},
      {L"a year ago", 1, true, now_ms - 365 * day_ms, 0},
      {L"transferred", 0, true, now_ms, 0},
      {L"no records", 1, true, 0, 0},
  };
  int number = 0;
  for (const auto& c : cases) {
    ui::SessionInfo session = MakeContact(c.id);
    session.isTwoWay = c.two_way;
    session.IsChat = c.starts_chat;
    ASSERT_TRUE(db_->InsertContact(session));
    if (c.last_record_ms != 0) {
      const std::string id = nbase::UTF16ToUTF8(c.id);
      ASSERT_TRUE(db_->InsertRecord(MakeRecord(++number, id, "1001", c.last_record_ms)));
    }
  }
  // The agent's own entry is left as it is.
  ui::SessionInfo self = MakeContact(orv_test::kAgentId);
  self.isTwoWay = 3;
  self.IsChat = true;
  ASSERT_TRUE(db_->InsertContact(self));

  ASSERT_EQ(db_->RefreshChatFlags(), 0);
  std::vector<ui::SessionInfo> contacts;
  ASSERT_EQ(db_->SelectContacts(contacts), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.id));
    bool found = false;
    for (const auto& contact : contacts) {
      if (contact.Id == c.id) {
        found = true;
        EXPECT_EQ(contact.IsChat ? 1 : 0, c.expected);
      }
    }
    EXPECT_TRUE(found);
  }
  EXPECT_EQ(Count("SELECT IsChat FROM ContactInfo WHERE Id='1001'"), 1);
}

TEST_F(UserDbContactsTest, AgentsOwnLoginRowIsKept) {
  ui::LoginData row;
  row.uid = "1001";
  row.name = "agent";
  row.username = "agent01";
  row.password = "0123456789abcdef0123456789abcdef";
  row.timeStamp = 5;
  ASSERT_TRUE(db_->InsertLoginData(row));
  row.timeStamp = 6;
  ASSERT_TRUE(db_->InsertLoginData(row));
  EXPECT_EQ(Count("SELECT timeStamp FROM logindata WHERE uid='1001'"), 6);
  EXPECT_EQ(Count("SELECT count(*) FROM logindata"), 1);
}

}  // namespace
