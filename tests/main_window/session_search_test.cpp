// Which sessions a typed text finds in the search index, by which name,
// and which characters of the shown name the row highlights.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main_window/search_list_list_item_ui.h"
#include "main_window/session_list.h"
#include "main_window/session_search.h"

namespace {

std::vector<ui::SearchEntry> Index() {
  struct Person {
    const wchar_t* id;
    const wchar_t* nickname;
    const wchar_t* remark;
  } people[] = {
      {L"20001", L"张小明", L""},
      {L"20002", L"Lily", L"老客户王"},
      {L"20003", L"<b>&Co", L""},
      {L"20004", L"明明", L""},
  };
  static std::vector<ui::SessionInfo> sessions;
  sessions.clear();
  for (const Person& p : people) {
    ui::SessionInfo s;
    s.Id = p.id;
    s.nickname = p.nickname;
    s.remark = p.remark;
    sessions.push_back(s);
  }
  std::vector<ui::SearchEntry> entries;
  ui::SessionList(sessions).BuildSearchIndex(entries);
  return entries;
}

struct Expected {
  const wchar_t* id;
  int kind;
  int start;   // in the name the row highlights
  int length;
};

TEST(SessionSearch, FindsByNameAsTypedAndByPinyinInAnyLetterCase) {
  const std::vector<ui::SearchEntry> index = Index();
  struct Case {
    const char* name;
    const wchar_t* typed;
    std::vector<Expected> hits;
  } cases[] = {
      {"empty", L"", {}},
      {"the placeholder", L"搜索", {}},
      {"a nickname as typed", L"张", {{L"20001", ui::kMatchNickname, 0, 1}}},
      {"nickname initials in lower case", L"zxm", {{L"20001", ui::kMatchNickname, 0, 3}}},
      {"full pinyin across two syllables", L"xiaom", {{L"20001", ui::kMatchNickname, 1, 2}}},
      {"full pinyin inside syllables", L"iaomi", {{L"20001", ui::kMatchNickname, 1, 2}}},
      {"one syllable in two names", L"ming", {{L"20001", ui::kMatchNickname, 2, 1}, {L"20004", ui::kMatchNickname, 0, 1}}},
      {"a remark as typed", L"客户", {{L"20002", ui::kMatchRemark, 1, 2}}},
      {"remark initials", L"lkh", {{L"20002", ui::kMatchRemark, 0, 3}}},
      {"remark pinyin", L"WANG", {{L"20002", ui::kMatchRemark, 3, 1}}},
      {"the nickname of a remarked customer as typed", L"ily", {{L"20002", ui::kMatchNicknameByRemark, 1, 3}}},
      // Its pinyin forms ("LILY") are never searched, and names are
      // matched case and all.
      {"never by a remarked nickname's pinyin", L"LILY", {}},
      {"names are case-sensitive", L"lily", {}},
      {"markup characters are plain text", L"&Co", {{L"20003", ui::kMatchNickname, 3, 3}}},
      {"no match", L"qqq", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ui::SessionSearchHit> hits = ui::SearchSessionIndex(index, c.typed);
    ASSERT_EQ(hits.size(), c.hits.size());
    for (std::size_t i = 0; i < hits.size(); ++i) {
      EXPECT_EQ(hits[i].entry.Id, c.hits[i].id);
      EXPECT_EQ(hits[i].kind, c.hits[i].kind);
      EXPECT_EQ(hits[i].entry.matchStart, c.hits[i].start);
      EXPECT_EQ(hits[i].entry.matchLength, c.hits[i].length);
    }
  }
}

TEST(SessionSearch, APinyinMatchCoversTheCharactersItCameFrom) {
  // Pieces of "张x明" in full pinyin: ZHANG, x, MING.
  const std::vector<std::string> pieces = {"ZHANG", "x", "MING"};
  struct Case {
    int pos, length, start, count;
  } cases[] = {
      {0, 5, 0, 1},   // the first syllable whole
      {3, 3, 0, 2},   // "NGx": the end of one piece and the next
      {5, 1, 1, 1},   // the Latin letter alone
      {6, 4, 2, 1},   // the last syllable
      {2, 8, 0, 3},   // everything from inside the first
      {10, 1, -1, 0}, // past the end: nothing to colour
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pos);
    int start = 0, count = 0;
    ui::PlaceOnName(pieces, c.pos, c.length, &start, &count);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(count, c.count);
  }
  // A dropped character (no initial) takes no room in the initials.
  int start = 0, count = 0;
  ui::PlaceOnName({"Z", "", "M"}, 1, 1, &start, &count);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(count, 1);
}

}  // namespace
