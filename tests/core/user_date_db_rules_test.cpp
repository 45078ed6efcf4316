// Automatic-reply rules and to-do items in the user database.

#include <gtest/gtest.h>

#include "core/db_test_util.h"
#include "core/user_date_db.h"

namespace {

using orv_test::UserDbTest;

class UserDbRulesTest : public UserDbTest {};

TEST_F(UserDbRulesTest, RulesInsertUpdateDeleteAndRead) {
  std::vector<ui::AutoReplyRow> rules = {{9, L"stale", L"stale"}};
  EXPECT_TRUE(db_->SelectAutoReplies(rules));
  EXPECT_TRUE(rules.empty());

  const ui::AutoReplyRow first{1, L"价格 price", L"It's \"¥10\" 😀"};
  const ui::AutoReplyRow second{2, L"发货", std::wstring(20000, L'回')};
  ASSERT_TRUE(db_->InsertAutoReply(first));
  ASSERT_TRUE(db_->InsertAutoReply(second));
  // A taken number is refused and the stored rule stays.
  EXPECT_FALSE(db_->InsertAutoReply({1, L"other", L"other"}));

  ASSERT_TRUE(db_->UpdateAutoReply({2, L"发货 shipping", L"today"}));
  ASSERT_TRUE(db_->SelectAutoReplies(rules));
  ASSERT_EQ(rules.size(), 2u);
  const struct {
    int id;
    std::wstring keyword;
    std::wstring reply;
  } expected[] = {{1, first.keyword, first.reply}, {2, L"发货 shipping", L"today"}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.id);
    bool found = false;
    for (const auto& rule : rules) {
      if (rule.id == e.id) {
        found = true;
        EXPECT_EQ(rule.keyword, e.keyword);
        EXPECT_EQ(rule.reply, e.reply);
      }
    }
    EXPECT_TRUE(found);
  }

  EXPECT_TRUE(db_->DeleteAutoReply(1));
  EXPECT_TRUE(db_->DeleteAutoReply(1)) << "deleting a missing rule is done, not an error";
  ASSERT_TRUE(db_->SelectAutoReplies(rules));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].id, 2);
}

TEST_F(UserDbRulesTest, ToDoItemsAreKeyedByCustomerAndNumber) {
  for (const wchar_t* fid : {L"c1", L"c2"}) {
    for (int id : {1, 2}) {
      ASSERT_TRUE(db_->InsertToDo({id, fid, std::wstring(fid) + L" item " + std::to_wstring(id)}));
    }
  }
  // Completing item 1 of the first customer leaves the second's item 1.
  ASSERT_TRUE(db_->DeleteToDo(L"c1", 1));
  // Editing item 2 of the second customer changes only that row.
  ASSERT_TRUE(db_->UpdateToDo(L"c2", L"edited 'it' \"now\" 😀", 2));

  const struct {
    const wchar_t* fid;
    int id;
    bool exists;
    std::wstring text;
  } cases[] = {
      {L"c1", 1, false, L""},
      {L"c1", 2, true, L"c1 item 2"},
      {L"c2", 1, true, L"c2 item 1"},
      {L"c2", 2, true, L"edited 'it' \"now\" 😀"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.id));
    std::wstring text;
    EXPECT_EQ(db_->GetToDoText(c.fid, c.id, text), c.exists);
    EXPECT_EQ(text, c.text);
  }

  std::vector<ui::ToDoItem> items;
  ASSERT_EQ(db_->SelectToDos(L"c2", items), 0);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].fid, L"c2");
  // No items is a read that succeeded; a closed database is a failure.
  EXPECT_EQ(db_->SelectToDos(L"nobody", items), 0);
  EXPECT_TRUE(items.empty());
  items.push_back({1, L"c2", L"stale"});
  db_->Close();
  EXPECT_NE(db_->SelectToDos(L"c2", items), 0);
  EXPECT_TRUE(items.empty());
}

TEST_F(UserDbRulesTest, InsertToDoReplacesTheSameItem) {
  ASSERT_TRUE(db_->InsertToDo({1, L"c1", L"first"}));
  ASSERT_TRUE(db_->InsertToDo({1, L"c1", L"second"}));
  std::vector<ui::ToDoItem> items;
  ASSERT_EQ(db_->SelectToDos(L"c1", items), 0);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].todoitem, L"second");
  EXPECT_EQ(Count("SELECT count(*) FROM todo WHERE created_time IS NOT NULL"), 1);
}

// Rules are written through the process-wide object and read through the
// session's object at once: both reach the same file.
TEST_F(UserDbRulesTest, WrittenThroughOneObjectReadThroughTheOther) {
  ui::UserDateDB other(file_, orv_test::kUserDbKey);
  ASSERT_TRUE(other.InsertAutoReply({5, L"hi", L"hello"}));
  ASSERT_TRUE(other.InsertToDo({1, L"c1", L"call back"}));
  std::vector<ui::AutoReplyRow> rules;
  ASSERT_TRUE(db_->SelectAutoReplies(rules));
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].reply, L"hello");
  std::wstring text;
  EXPECT_TRUE(db_->GetToDoText(L"c1", 1, text));
  EXPECT_EQ(text, L"call back");
}

}  // namespace
