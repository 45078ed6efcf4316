// Automatic-reply rules: the split and fold of keywords, the order of
// rules, new ids, and stores that see each other's changes through the table.

#include <gtest/gtest.h>

#include <climits>

#include "core/service_settings.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "tools/auto_reply_store.h"
#include "tools/tools_test_util.h"

namespace {

TEST(AutoReplyKeywords, SplitAtBlanksOnly) {
  const struct {
    const char* name;
    std::wstring keyword;
    std::vector<std::wstring> pieces;
  } cases[] = {
      {"leading, repeated and trailing blanks", L"  下班   KTV ", {L"下班", L"KTV"}},
      {"blanks only", L"   ", {}},
      {"empty", L"", {}},
      {"tab inside", L"下班\tKTV", {L"下班\tKTV"}},
      {"ideographic space inside", L"下班\u3000KTV", {L"下班\u3000KTV"}},
      {"line break inside", L"a\nb c", {L"a\nb", L"c"}},
      {"case kept", L"Ktv kTV", {L"Ktv", L"kTV"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AutoReplyStore::SplitKeywords(c.keyword), c.pieces);
  }
}

TEST(AutoReplyKeywords, FoldsAsciiCapitalsOnly) {
  const struct {
    std::wstring text;
    std::wstring folded;
  } cases[] = {
      {L"KTV kTv", L"ktv ktv"},
      {L"ＫＴＶ", L"ＫＴＶ"},  // full-width letters stay
      {L"ÀÉ Ω", L"ÀÉ Ω"},      // accented and Greek capitals stay
      {L"@[`{", L"@[`{"},      // the neighbours of A..Z
      {L"下班AZ", L"下班az"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folded);
    EXPECT_EQ(AutoReplyStore::FoldAscii(c.text), c.folded);
  }
}

class AutoReplyStoreTest : public tools_test::AgentDbTest {
 protected:
  void Insert(int id, const std::wstring& keyword, const std::wstring& reply) {
    ASSERT_TRUE(db_->InsertAutoReply({id, keyword, reply}));
  }
};

TEST_F(AutoReplyStoreTest, MatchTakesTheFirstRuleInTableOrder) {
  // Inserted out of id order: the table's order (creation) decides.
  Insert(5, L"  下班   KTV ", L"营业到晚上十点");
  Insert(2, L"价格 price", L"请看商品详情");
  Insert(9, L"   ", L"never");
  Insert(7, L"ＫＴＶ", L"full width");
  Insert(3, L"空", L"");
  Insert(4, L"空 x", L"after the empty reply");
  Insert(8, L"a\tb", L"tab");
  AutoReplyStore store(db_.get());
  const struct {
    const char* name;
    std::wstring text;
    std::wstring reply;
  } cases[] = {
      {"keyword anywhere", L"你们几点下班?", L"营业到晚上十点"},
      {"mixed case", L"去唱kTv吗", L"营业到晚上十点"},
      {"first rule wins whatever the order in the text", L"PRICE 下班", L"营业到晚上十点"},
      {"second rule", L"the Price is", L"请看商品详情"},
      {"full width only matches full width", L"ＫＴＶ", L"full width"},
      {"full width keyword and ascii text", L"ktv", L"营业到晚上十点"},
      {"no word boundaries", L"priceless", L"请看商品详情"},
      {"an empty reply ends the search", L"空 x", L""},
      {"tab is part of the keyword", L"a\tb", L"tab"},
      {"a blank is not a tab", L"a b", L""},
      {"empty text", L"", L""},
      {"nothing matches", L"hello", L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(store.Match(c.text), c.reply);
  }
  ASSERT_EQ(store.rules().size(), 7u);
  EXPECT_EQ(store.rules()[0].id, 5);
  EXPECT_EQ(store.rules()[0].keywords, (std::vector<std::wstring>{L"下班", L"KTV"}));
  EXPECT_TRUE(store.rules()[2].keywords.empty());
  EXPECT_EQ(store.rows()[0].keyword, L"  下班   KTV ") << "the row keeps the text as typed";
}

TEST_F(AutoReplyStoreTest, NextIdFollowsTheLargestStoredId) {
  const struct {
    const char* name;
    std::vector<int> ids;
    int next;
  } cases[] = {
      {"empty", {}, 1},
      {"3 and 7", {3, 7}, 8},
      {"7 and 3", {7, 3}, 8},
      {"-5 alone", {-5}, 1},
      {"one below the largest int", {INT_MAX - 1}, INT_MAX},
      {"the largest int is refused", {1, INT_MAX}, AutoReplyStore::kNoFreeId},
  };
  AutoReplyStore store(db_.get());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& row : std::vector<ui::AutoReplyRow>(store.rows())) db_->DeleteAutoReply(row.id);
    store.Reload();
    for (int id : c.ids) Insert(id, L"k" + std::to_wstring(id), L"r");
    EXPECT_EQ(store.NextId(), c.next);
  }
}

TEST_F(AutoReplyStoreTest, AddUpdateRemoveKeepRowsAndRulesTogether) {
  AutoReplyStore store(db_.get());
  store.Add({1, L"a b", L"one"});
  store.Add({2, L"c", L"two"});
  store.Add({1, L"dup", L"dup"});
  store.Update({1, L" x  y ", L"uno"});
  ASSERT_EQ(store.rows().size(), 3u);
  EXPECT_EQ(store.rows()[0].keyword, L" x  y ");
  EXPECT_EQ(store.rules()[0].keywords, (std::vector<std::wstring>{L"x", L"y"}));
  EXPECT_EQ(store.rules()[0].reply, L"uno");
  EXPECT_EQ(store.rows()[2].keyword, L"dup") << "only the first with the id changes";
  store.Update({42, L"none", L"none"});
  store.Remove(42);
  EXPECT_EQ(store.rows().size(), 3u);
  store.Remove(1);
  ASSERT_EQ(store.rows().size(), 1u);
  ASSERT_EQ(store.rules().size(), 1u);
  EXPECT_EQ(store.rules()[0].id, 2);
}

// The main window's store and the process-wide one: a rule saved through
// the editors' store and the process-wide database object answers the next
// text the main window's store matches, with no reload command.
TEST_F(AutoReplyStoreTest, AChangeThroughTheProcessWideStoreIsSeenByTheNextMatch) {
  AutoReplyStore main_store(db_.get());
  ASSERT_TRUE(main_store.Reload());
  EXPECT_EQ(main_store.Match(L"下班了"), L"");

  AutoReplyStore& editors = AutoReplyStore::Instance();
  const int id = editors.NextId();
  EXPECT_EQ(id, 1);
  ASSERT_TRUE(ui::UserDateDB::Instance().InsertAutoReply({id, L"下班 KTV", L"十点下班"}));
  editors.Add({id, L"下班 KTV", L"十点下班"});
  EXPECT_EQ(main_store.Match(L"下班了"), L"十点下班");

  ASSERT_TRUE(ui::UserDateDB::Instance().UpdateAutoReply({id, L"KTV", L"改了"}));
  editors.Update({id, L"KTV", L"改了"});
  EXPECT_EQ(main_store.Match(L"下班了"), L"");
  EXPECT_EQ(main_store.Match(L"ktv"), L"改了");

  ASSERT_TRUE(ui::UserDateDB::Instance().DeleteAutoReply(id));
  editors.Remove(id);
  EXPECT_EQ(main_store.Match(L"ktv"), L"");
  EXPECT_EQ(editors.NextId(), 1) << "the deleted largest id is given out again";
}


// The read before a match is skipped only while the database reports no
// rule write: writes through any object on the file, another connection's
// commit and a read that failed all make the next match read again.
TEST_F(AutoReplyStoreTest, TheTableIsReadAgainOnlyAfterAChange) {
  Insert(1, L"hi", L"hello");
  AutoReplyStore store(db_.get());
  EXPECT_EQ(store.Match(L"hi"), L"hello");
  const auto reads = store.reads();
  EXPECT_EQ(store.Match(L"hi"), L"hello");
  EXPECT_EQ(store.NextId(), 2);
  EXPECT_EQ(store.reads(), reads) << "nothing changed";

  // Through the process-wide object, which shares the file.
  ASSERT_TRUE(ui::UserDateDB::Instance().UpdateAutoReply({1, L"hi", L"hey"}));
  EXPECT_EQ(store.Match(L"hi"), L"hey");

  // Through a connection of its own, as another program would.
  {
    ndb::SQLiteDB other;
    ASSERT_TRUE(other.Open(file_.string(), ui::ServiceSettings::Instance().user_db_key));
    ASSERT_EQ(other.Exec("UPDATE autoreply SET reply = 'from outside' WHERE id = 1"), ndb::kSqliteOk);
  }
  EXPECT_EQ(store.Match(L"hi"), L"from outside");

  // A failed read leaves nothing to trust: the next match reads again.
  db_->Close();
  EXPECT_EQ(store.Match(L"hi"), L"");
  ASSERT_TRUE(db_->Open());
  EXPECT_EQ(store.Match(L"hi"), L"from outside");
}

}  // namespace
