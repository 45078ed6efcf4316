// Numbering of to-do items per customer, and what a failed read must not
// lead to.

#include <gtest/gtest.h>

#include <climits>

#include "core/service_settings.h"
#include "core/user_date_db.h"
#include "tools/to_do_store.h"
#include "tools/tools_test_util.h"

namespace {

class ToDoStoreTest : public tools_test::AgentDbTest {};

TEST_F(ToDoStoreTest, NextIdFollowsTheCustomersLargestNumber) {
  const struct {
    const char* name;
    std::vector<int> ids;
    int next;
  } cases[] = {
      {"none", {}, 1},
      {"1 and 3", {1, 3}, 4},
      {"3 and 1", {3, 1}, 4},
      {"largest int", {INT_MAX}, ToDoStore::kNoId},
  };
  ToDoStore store(db_.get());
  int customer = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring fid = L"c" + std::to_wstring(++customer);
    for (int id : c.ids) ASSERT_TRUE(db_->InsertToDo({id, fid, L"item"}));
    // Another customer's larger numbers play no part.
    ASSERT_TRUE(db_->InsertToDo({100, L"other", L"item"}));
    EXPECT_EQ(store.NextId(fid), c.next);
    EXPECT_FALSE(store.read_failed());
  }
}

// Items that cannot be read give no number: numbering them 1 would replace
// the customer's item 1.
TEST_F(ToDoStoreTest, AFailedReadGivesNoNumberAndOverwritesNothing) {
  ASSERT_TRUE(db_->InsertToDo({1, L"c1", L"call back"}));
  ASSERT_TRUE(db_->InsertToDo({2, L"c1", L"send invoice"}));
  ui::UserDateDB unreadable(file_.parent_path() / "missing folder" / "user.db",
                            ui::ServiceSettings::Instance().user_db_key);
  ToDoStore store(&unreadable);
  const int id = store.NextId(L"c1");
  EXPECT_EQ(id, ToDoStore::kNoId);
  EXPECT_TRUE(store.read_failed());
  EXPECT_TRUE(store.Load(L"c1").empty());
  // What a caller does with the number it got.
  if (id != ToDoStore::kNoId) db_->InsertToDo({id, L"c1", L"new item"});
  std::wstring text;
  ASSERT_TRUE(db_->GetToDoText(L"c1", 1, text));
  EXPECT_EQ(text, L"call back");
}

}  // namespace
