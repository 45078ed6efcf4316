#include "main_window/session_order.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using ui::SessionInfo;

// A session written as "id:time" with flags: c chatting, a all-chats, t pinned.
SessionInfo S(const std::wstring& id, std::int64_t time, const std::string& flags = "c") {
  SessionInfo s;
  s.Id = id;
  s.lastMsgTime = time;
  s.IsChat = flags.find('c') != std::string::npos;
  s.IsAllChat = flags.find('a') != std::string::npos;
  s.IsTop = flags.find('t') != std::string::npos;
  return s;
}

std::wstring Ids(const std::vector<SessionInfo>& sessions) {
  std::wstring out;
  for (const SessionInfo& s : sessions) out += s.Id;
  return out;
}

std::vector<int> Indexes(const std::vector<SessionInfo>& sessions) {
  std::vector<int> out;
  for (const SessionInfo& s : sessions) out.push_back(s.listIndex);
  return out;
}

// The quick sort as plainly written, recursing into both sides: the
// reference the sort must match place for place.
void ReferenceQuickSort(std::vector<SessionInfo>& s, int first, int last) {
  if (first >= last) return;
  while (first <= last && !s[first].IsChat) ++first;
  while (last >= first && !s[last].IsChat) --last;
  if (first >= last) return;
  int middle = first + (last - first) / 2;
  std::swap(s[middle], s[last]);
  auto pivot = static_cast<std::uint64_t>(s[last].lastMsgTime);
  int store = first;
  for (int p = first; p < last; ++p) {
    if (static_cast<std::uint64_t>(s[p].lastMsgTime) > pivot) std::swap(s[p], s[store++]);
  }
  std::swap(s[store], s[last]);
  ReferenceQuickSort(s, first, store - 1);
  ReferenceQuickSort(s, store + 1, last);
}

// Runs f on a thread with a small stack, where a sort that recurses once
// per session runs out of stack and ends the test program.
void OnSmallStack(const std::function<void()>& f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 128 * 1024);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&f)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(SessionOrderTest, SortSessionsOrdersNewestFirstAndNumbersTheListedOnes) {
  struct Case {
    const char* name;
    std::vector<SessionInfo> sessions;
    std::wstring order;
    std::vector<int> indexes;
  } cases[] = {
      {"all chatting", {S(L"A", 10), S(L"B", 30), S(L"C", 20), S(L"D", 40)}, L"DBCA", {3, 1, 2, 0}},
      {"one listed session is numbered, not moved",
       {S(L"A", 1, ""), S(L"B", 5, "c"), S(L"C", 9, "")},
       L"ABC",
       {-1, 0, -1}},
      {"only one chatting among the listed", {S(L"A", 1, "a"), S(L"B", 5, "c"), S(L"C", 9, "a")}, L"ABC", {0, 1, 2}},
      // The unlisted B lies between chatting sessions and is sorted like them.
      {"unlisted between chatting", {S(L"A", 10), S(L"B", 50, ""), S(L"C", 30)}, L"BCA", {-1, 1, 0}},
      // The pinned, not chatting ends are never ends of a sorted range.
      {"pinned ends stay", {S(L"P", 99, "t"), S(L"A", 1), S(L"B", 2), S(L"Q", 0, "t")}, L"PBAQ", {0, 2, 1, 3}},
      // Times compare unsigned: a negative time counts as the latest.
      {"negative time", {S(L"A", 10), S(L"B", -1), S(L"C", 20)}, L"BCA", {1, 2, 0}},
      {"empty", {}, L"", {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::SortSessions(c.sessions);
    EXPECT_EQ(Ids(c.sessions), c.order);
    EXPECT_EQ(Indexes(c.sessions), c.indexes);
  }
}

TEST(SessionOrderTest, AnUnchattingSessionAtTheEndOfASubRangeStaysThere) {
  // The first partition (pivot C) leaves the unchatting X at the end of the
  // range, where the narrowing keeps it.
  std::vector<SessionInfo> s = {S(L"A", 5), S(L"B", 7), S(L"C", 3), S(L"X", 1, ""), S(L"D", 9)};
  std::vector<SessionInfo> reference = s;
  ui::QuickSortSessions(s, 0, 4);
  ReferenceQuickSort(reference, 0, 4);
  EXPECT_EQ(Ids(s), Ids(reference));
  EXPECT_EQ(Ids(s), L"DBACX");
}

TEST(SessionOrderTest, TheSortGivesThePlainRecursiveSortsOrder) {
  std::mt19937 random(20261212);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    int count = 1 + static_cast<int>(random() % 300);
    // Few distinct times, so equal times and unchatting places are common.
    int spread = round % 4 == 0 ? 1 : 1 + static_cast<int>(random() % 20);
    std::vector<SessionInfo> s;
    for (int i = 0; i < count; ++i) {
      std::string flags = random() % 5 == 0 ? (random() % 2 ? "a" : "") : "c";
      s.push_back(S(std::to_wstring(i) + L",", static_cast<std::int64_t>(random() % spread), flags));
    }
    std::vector<SessionInfo> reference = s;
    ui::QuickSortSessions(s, 0, count - 1);
    ReferenceQuickSort(reference, 0, count - 1);
    ASSERT_EQ(Ids(s), Ids(reference));
  }
}

TEST(SessionOrderTest, EqualOrSortedTimesDoNotRecurseOncePerSession) {
  OnSmallStack([] {
    std::vector<SessionInfo> equal(20000, S(L"x", 0));
    ui::SortSessions(equal);
    // The second sort's worst case: times already oldest first.
    std::vector<SessionInfo> ascending;
    for (int i = 0; i < 3000; ++i) ascending.push_back(S(std::to_wstring(i) + L",", i));
    for (int i = 0; i < 3000; ++i) ascending[i].listIndex = i;
    ui::SortListedSessions(ascending, 0, 2999, 1);
    EXPECT_EQ(ascending.front().lastMsgTime, 2999);
    EXPECT_EQ(ascending.back().lastMsgTime, 0);
  });
}

TEST(SessionOrderTest, SortListedSessionsOrdersChattingPlacesAndKeepsIndexesWithThePlaces) {
  std::vector<SessionInfo> s = {S(L"A", 10), S(L"X", 99, ""), S(L"B", 30), S(L"C", 20), S(L"D", 40)};
  int n = 0;
  for (SessionInfo& session : s) session.listIndex = session.IsChat ? n++ : -1;
  std::vector<SessionInfo> untouched = s;
  ui::SortListedSessions(untouched, 0, 4, 0);  // no rows made yet
  EXPECT_EQ(Ids(untouched), L"AXBCD");
  ui::SortListedSessions(s, 0, 4, 4);
  EXPECT_EQ(Ids(s), L"DXBCA");
  EXPECT_EQ(Indexes(s), (std::vector<int>{0, -1, 1, 2, 3}));
}

TEST(SessionOrderTest, MoveTopSessionsFirstKeepsBothGroupsInTheirOrder) {
  std::vector<SessionInfo> s = {S(L"A", 0), S(L"B", 0, "ct"), S(L"C", 0, "a"), S(L"D", 0, "ct")};
  ui::MoveTopSessionsFirst(s);
  EXPECT_EQ(Ids(s), L"BDAC");
  EXPECT_EQ(Indexes(s), (std::vector<int>{0, 1, 2, -1}));
  std::vector<SessionInfo> first_pinned = {S(L"A", 0, "ct"), S(L"B", 0), S(L"C", 0, "ct")};
  ui::MoveTopSessionsFirst(first_pinned);
  EXPECT_EQ(Ids(first_pinned), L"ACB");
}

TEST(SessionOrderTest, LookupsReturnTheFirstExactMatch) {
  std::vector<SessionInfo> s = {S(L"12", 1), S(L"123", 2), S(L"123", 3)};
  ASSERT_NE(ui::FindSession(s, L"123"), nullptr);
  EXPECT_EQ(ui::FindSession(s, L"123")->lastMsgTime, 2);
  EXPECT_EQ(ui::FindSession(s, L"1"), nullptr);
  EXPECT_EQ(ui::FindSession(s, L""), nullptr);
  std::vector<ui::LoginData> records(2);
  records[0].uid = "1001";
  records[1].uid = "中01";
  EXPECT_EQ(ui::FindLoginRecord(records, L"中01"), &records[1]);
  EXPECT_EQ(ui::FindLoginRecord(records, L"100"), nullptr);
  std::list<ui::MessageInfo> messages(2);
  messages.back().MsgId = L"m-2";
  EXPECT_EQ(ui::FindRecentMessage(messages, L"m-2"), &messages.back());
  EXPECT_EQ(ui::FindRecentMessage(messages, L"M-2"), nullptr);
}

}  // namespace
