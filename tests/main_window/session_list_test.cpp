// The session lists over a prepared user database.

#include "main_window/session_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "core/app_context.h"
#include "core/time_util.h"
#include "framework/base/string_util.h"
#include "framework/ui/label.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "main_window/contact_list_item_ui.h"
#include "main_window/session_list_test_util.h"
#include "main_window/session_order.h"
#include "main_window/session_row.h"
#include "main_window/session_search.h"

namespace {

using main_window_test::kAgent;
using main_window_test::NowMs;
using main_window_test::ScopedScale;
using main_window_test::SessionListTest;

// Milliseconds, the unit of NowMs and record timestamps; times are set as whole minutes before
// now, so their order holds whatever the clock reads.
constexpr std::int64_t kMinute = 60 * 1000;

// Returns "<missing>" when the row is null or lacks the named sub-control, so a missing row or
// label fails a comparison with "" instead of crashing or passing.
std::wstring Text(ui::Control* row, const wchar_t* name) {
  ui::Control* label = row ? static_cast<ui::Box*>(row)->FindSubControl(name) : nullptr;
  return label ? label->GetText() : L"<missing>";
}

bool Contains(const std::vector<std::wstring>& names, const std::wstring& id) {
  return std::find(names.begin(), names.end(), id) != names.end();
}

// Six contacts cover the flag mixes: 2004 has no flags, 2005 has no record, 2002's newest record
// is an image and 2006's is a tip.
TEST_F(SessionListTest, StartUpListsSessionsByTheirFlagsAndNeverTheAgent) {
  const std::int64_t now = NowMs();
  AddContact(L"2001", "ca");
  AddContact(L"2002", "a");
  AddContact(L"2003", "c");
  AddContact(L"2004", "");
  AddContact(L"2005", "ca");
  AddContact(L"2006", "ca");
  AddRecord(L"2001", false, 0, "你好", now - 5 * kMinute, "m1");
  AddRecord(L"2002", false, 1, "{}", now - 60 * kMinute, "m2");
  AddRecord(L"2003", true, 3, "{}", now - 2 * kMinute, "m3");
  AddRecord(L"2004", false, 0, "不在列表", now - 1 * kMinute, "m4");
  AddRecord(L"2006", false, 102, "提示", now - 10 * kMinute, "m6");
  std::vector<ui::LoginData> agents;
  // Must run before LoadSessions: afterwards the agent's own session is among the loaded ones, and
  // agents holds one login entry built from the user given in SetUp.
  list_->AddSelfSession(agents);
  LoadSessions();
  ASSERT_NE(ui::FindSession(sessions_, kAgent), nullptr);
  // The start-up order of calls: last messages, then rows, then previews, then the search index.
  list_->LoadLastMessages();
  // Counts the four sessions stored with the c flag: 2001, 2003, 2005 and 2006.
  EXPECT_EQ(AppContext::Instance().sessionItemCounter, 4);  // the four chatting customers
  list_->CreateRows();
  list_->RefreshSessionPreviews();
  std::vector<ui::SearchEntry> index;
  EXPECT_EQ(list_->BuildSearchIndex(index), 7);

  // chat_row and all_row say whether the id has a row in the chat (tourist) list and the
  // all-sessions (user) list; last is the expected lastMsgTime and shownTime, or 0 for none.
  struct Case {
    const wchar_t* id;
    bool chat_row, all_row;
    std::wstring preview;
    std::int64_t last;
  } cases[] = {
      {L"2001", true, true, L"你好", now - 5 * kMinute}, {L"2002", false, true, L"", 0},
      {L"2003", false, false, L"[语音]", now - 2 * kMinute}, {L"2004", false, false, L"", 0},
      {L"2005", true, true, L"", 0},
      // A tip gives no preview, but its time counts.
      {L"2006", true, true, L"", now - 10 * kMinute}, {kAgent, false, false, L"", 0},
  };
  // Rows are read once after start-up; each case checks membership, and the final check checks
  // their order.
  std::vector<std::wstring> chat_rows = RowNames(window_->tourist), all_rows = RowNames(window_->user);
  for (const Case& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.id));
    const ui::SessionInfo* session = ui::FindSession(sessions_, c.id);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(Contains(chat_rows, c.id), c.chat_row);
    EXPECT_EQ(Contains(all_rows, c.id), c.all_row);
    EXPECT_EQ(session->preview, c.preview);
    EXPECT_EQ(session->lastMsgTime, c.last);
    // At start-up the shown time is the last message time itself.
    EXPECT_EQ(session->shownTime, c.last);
    bool indexed = std::any_of(index.begin(), index.end(), [&c](const ui::SearchEntry& e) { return e.Id == c.id; });
    // Every session but the agent's own has a search entry.
    EXPECT_EQ(indexed, std::wstring(c.id) != kAgent);
  }
  // Chat rows newest first; the chat row shows the preview.
  EXPECT_EQ(chat_rows, (std::vector<std::wstring>{L"2001", L"2006", L"2005"}));
  // The chat row's preview label carries the same text as the session's preview field.
  EXPECT_EQ(Text(ui::SessionList::FindRow(window_->tourist, L"2001"), ui::kRowPreview), L"你好");
  ASSERT_EQ(agents.size(), 1u);
  EXPECT_EQ(agents[0].uid, "1001");
  EXPECT_EQ(agents[0].username, "agent01");
  // The same password string that SetUp gave the signed-in user.
  EXPECT_EQ(agents[0].password, "0c9669ec677a29edba9daea8a68227df");
  auto entry = std::find_if(index.begin(), index.end(), [](const ui::SearchEntry& e) { return e.Id == L"2001"; });
  ASSERT_NE(entry, index.end());
  // The nickname comes from LoadSessions ("客户" plus the id); its pinyin is upper case and its
  // initials keep the digits.
  EXPECT_EQ(entry->nicknamePinyin, L"KEHU2001");
  EXPECT_EQ(entry->nicknameInitials, L"KH2001");
}

// The index the session search reads follows the sessions: one added during
// the session is found, one renamed is found by its new name only, one gone
// is found no more; what it holds is what a fresh start would build, in the
// sessions' order.
TEST_F(SessionListTest, TheSearchIndexFollowsSessionsAddedRenamedAndRemoved) {
  // The index is built once here; later changes to sessions_ reach it only through
  // FollowSearchIndex.
  AddContact(L"2001", "ca");
  AddContact(L"2002", "a");
  std::vector<ui::LoginData> agents;
  list_->AddSelfSession(agents);
  LoadSessions();
  std::vector<ui::SearchEntry> index;
  list_->BuildSearchIndex(index);
  // Returns the ids of the hits for the typed text, in hit order.
  auto found = [&index](const std::wstring& typed) {
    std::vector<std::wstring> ids;
    for (const ui::SessionSearchHit& hit : ui::SearchSessionIndex(index, typed)) ids.push_back(hit.entry.Id);
    return ids;
  };
  using Ids = std::vector<std::wstring>;

  // Added straight to sessions_ and never stored; FollowSearchIndex has to pick it up from the
  // vector alone.
  ui::SessionInfo li;
  li.Id = L"2031";
  li.nickname = li.remark = L"李华";
  sessions_.push_back(li);
  list_->FollowSearchIndex(index);
  EXPECT_EQ(found(L"li"), Ids{L"2031"});

  // 2031 now has a remark that differs from its nickname; 2002 gets a nickname and a head path but
  // no remark.
  ui::FindSession(sessions_, L"2031")->remark = L"王芳";
  ui::FindSession(sessions_, L"2002")->nickname = L"张三";
  ui::FindSession(sessions_, L"2002")->headPath = L"/tmp/head.jpg";
  list_->FollowSearchIndex(index);
  EXPECT_EQ(found(L"wf"), Ids{L"2031"});
  EXPECT_EQ(found(L"王"), Ids{L"2031"});
  EXPECT_EQ(found(L"lh"), Ids{}) << "the remark, not the nickname's pinyin, stands for a session with one";
  EXPECT_EQ(found(L"zs"), Ids{L"2002"});

  // Removes 2001, whose position is found by pointer difference; the swap then changes the order,
  // so following has to reorder entries as well as drop them.
  sessions_.erase(sessions_.begin() + (ui::FindSession(sessions_, L"2001") - sessions_.data()));
  std::swap(sessions_.front(), sessions_.back());
  list_->FollowSearchIndex(index);
  EXPECT_EQ(found(L"2001"), Ids{});

  // A fresh build from the same sessions, compared entry by entry and in order with the followed
  // index.
  std::vector<ui::SearchEntry> fresh;
  list_->BuildSearchIndex(fresh);
  ASSERT_EQ(index.size(), fresh.size());
  for (std::size_t i = 0; i < index.size(); ++i) {
    SCOPED_TRACE(i);
    const ui::SearchEntry& a = index[i];
    const ui::SearchEntry& b = fresh[i];
    // std::tie compares every field in one expectation and prints both sides when one differs.
    EXPECT_EQ(std::tie(a.Id, a.headPath, a.nickname, a.remark, a.account, a.nicknamePinyin, a.nicknameInitials,
                       a.remarkPinyin, a.remarkInitials),
              std::tie(b.Id, b.headPath, b.nickname, b.remark, b.account, b.nicknamePinyin, b.nicknameInitials,
                       b.remarkPinyin, b.remarkInitials));
  }
}

// Each stored kind gives three expected previews: the session's at start-up, the all-sessions
// row's and the chat row's once a message of that kind arrives. Text (0) shows nowhere in the
// all-sessions row, an order (8) shows only in the chat row, a notice (101) only at start-up, and
// a tip (102) or an unknown kind (55) nowhere.
TEST_F(SessionListTest, PreviewsFollowTheStoredKindInEachPlace) {
  struct Case {
    int kind;
    std::wstring content, at_start_up, all_row, chat_row;
  } cases[] = {
      {0, L"文字", L"文字", L"", L"文字"},          {1, L"{}", L"[图片]", L"[图片]", L"[图片]"},
      {2, L"{}", L"[图片]", L"[图片]", L"[图片]"},  {3, L"{}", L"[语音]", L"[语音]", L"[语音]"},
      {4, L"{}", L"[视频]", L"[视频]", L"[视频]"},  {5, L"{}", L"[文件]", L"[文件]", L"[文件]"},
      {6, L"六", L"六", L"六", L"六"},              {7, L"七", L"七", L"七", L"七"},
      {8, L"{}", L"[订单]", L"", L"[订单]"},        {10, L"{}", L"[名片]", L"[名片]", L"[名片]"},
      {101, L"通知", L"通知", L"", L""},            {102, L"提示", L"", L"", L""},
      {55, L"未知", L"", L"", L""},
  };
  const std::int64_t now = NowMs();
  for (const Case& c : cases) {
    // One contact per kind, e.g. kind 102 becomes id 3102; the record is kind minutes old, so the
    // ids stay distinct and their times ordered.
    std::wstring id = std::to_wstring(3000 + c.kind);
    AddContact(id, "ca");
    AddRecord(id, false, c.kind, nbase::UTF16ToUTF8(c.content), now - c.kind * kMinute, "k" + std::to_string(c.kind));
  }
  LoadSessions();
  list_->LoadLastMessages();
  list_->CreateRows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::wstring id = std::to_wstring(3000 + c.kind);
    EXPECT_EQ(ui::FindSession(sessions_, id)->preview, c.at_start_up);
    // A one-message recent list of the case's kind and content, fed to both refresh methods.
    std::list<ui::MessageInfo> recent(1);
    recent.back().content = c.content;
    recent.back().msgType = c.kind;
    ui::ListContainerElement* chat_row = ui::SessionList::FindRow(window_->tourist, id);
    // RefreshUserListItem is handed the chat row, but its result is read from the all-sessions row
    // with the same id; a null return would mean no row was refreshed.
    ASSERT_NE(list_->RefreshUserListItem(chat_row, recent), nullptr);
    EXPECT_EQ(Text(ui::SessionList::FindRow(window_->user, id), ui::kRowPreview), c.all_row);
    ASSERT_NE(list_->RefreshTouristListItem(chat_row, recent), nullptr);
    EXPECT_EQ(Text(chat_row, ui::kRowPreview), c.chat_row);
  }
}

// Five chatting sessions; 2001 is the newest, so the rows start in id order.
TEST_F(SessionListTest, AMessageMovesTheSessionsRowsToTheTopWithoutRebuildingThem) {
  const std::int64_t now = NowMs();
  for (int i = 1; i <= 5; ++i) {
    AddContact(L"200" + std::to_wstring(i), "ca");
    AddRecord(L"200" + std::to_wstring(i), false, 0, "hi", now - i * kMinute, "m" + std::to_string(i));
  }
  LoadSessions();
  list_->LoadLastMessages();
  list_->CreateRows();
  ASSERT_EQ(RowNames(window_->tourist), (std::vector<std::wstring>{L"2001", L"2002", L"2003", L"2004", L"2005"}));
  std::vector<ui::Control*> rows_before = window_->tourist->GetItems();
  // Selects 2002, the open session, at index 1.
  window_->tourist->SelectItem(1, false, false);
  ui::Control* open_row = window_->tourist->GetItemAt(1);

  // A message for 2004 updates its time, and the sort then lifts its rows in both lists to the
  // top.
  list_->UpdateSessionItems(ui::FindSession(sessions_, L"2004"));
  list_->SortSessions();
  const std::vector<std::wstring> order = {L"2004", L"2001", L"2002", L"2003", L"2005"};
  EXPECT_EQ(RowNames(window_->tourist), order);
  EXPECT_EQ(RowNames(window_->user), order);
  std::vector<ui::Control*> rows_after = window_->tourist->GetItems();
  // Both pointer lists are sorted, so the check proves the same row objects survive, in whatever
  // order.
  std::sort(rows_before.begin(), rows_before.end());
  std::sort(rows_after.begin(), rows_after.end());
  EXPECT_EQ(rows_after, rows_before);
  // The open session's row stays the selected one at its new place.
  EXPECT_EQ(window_->tourist->GetCurSel(), 2);
  EXPECT_EQ(window_->tourist->GetItemAt(2), open_row);

  // A new chatting customer gets a chat row at the top; one with neither
  // flag gets no row but still takes a list number.
  ui::SessionInfo fresh;
  fresh.Id = L"2009";
  fresh.IsChat = true;
  sessions_.push_back(fresh);
  // No flags, so it gets no row but still takes the next list number from the counter.
  ui::SessionInfo quiet;
  quiet.Id = L"2010";
  sessions_.push_back(quiet);
  const int counter = AppContext::Instance().sessionItemCounter;
  list_->UpdateSessionItems(ui::FindSession(sessions_, L"2010"));
  EXPECT_EQ(ui::FindSession(sessions_, L"2010")->listIndex, counter);
  EXPECT_EQ(AppContext::Instance().sessionItemCounter, counter + 1);
  // Without this, 2004 and 2009 could share a millisecond and tie in the sort.
  ui::FindSession(sessions_, L"2004")->lastMsgTime -= 1000;  // a second ago, not this millisecond
  list_->UpdateSessionItems(ui::FindSession(sessions_, L"2009"));
  list_->SortSessions();
  EXPECT_EQ(RowNames(window_->tourist).front(), L"2009");
  // 2009 has only IsChat set, so it gets no all-sessions row.
  EXPECT_EQ(ui::SessionList::FindRow(window_->user, L"2009"), nullptr);
  EXPECT_EQ(ui::SessionList::FindRow(window_->tourist, L"2010"), nullptr);

  // The agent's own entry is never given rows or a new time.
  ui::SessionInfo self;
  self.Id = kAgent;
  self.IsChat = true;
  sessions_.push_back(self);
  list_->UpdateSessionItems(ui::FindSession(sessions_, kAgent));
  EXPECT_EQ(ui::SessionList::FindRow(window_->tourist, kAgent), nullptr);
  EXPECT_EQ(ui::FindSession(sessions_, kAgent)->lastMsgTime, 0);
}

// 2002 is newer and starts on top; selecting 0 and then 1 leaves 2001 as the open row.
TEST_F(SessionListTest, ARefreshedRowKeepsItsSessionsIdAndShowsTimeOrDate) {
  const std::int64_t now = NowMs();
  AddContact(L"2001", "ca");
  AddContact(L"2002", "ca");
  AddRecord(L"2001", false, 0, "一", now - 2 * kMinute, "m1");
  AddRecord(L"2002", false, 0, "二", now - 1 * kMinute, "m2");
  LoadSessions();
  list_->LoadLastMessages();
  list_->CreateRows();
  ASSERT_EQ(RowNames(window_->tourist), (std::vector<std::wstring>{L"2002", L"2001"}));
  // 2002 was open before 2001.
  window_->tourist->SelectItem(0, false, false);
  window_->tourist->SelectItem(1, false, false);
  ui::ListContainerElement* row = ui::SessionList::FindRow(window_->tourist, L"2001");

  std::string today, time_now;
  // Gives today's date in the format stored records use, so the message below counts as from
  // today.
  FormatDateTime(now, today, time_now);
  std::list<ui::MessageInfo> recent(1);
  recent.back().content = L"新消息";
  recent.back().Date = nbase::UTF8ToUTF16(today);
  recent.back().Time = L"09:41";
  // Refreshing returns the row, keeps its id as its name, moves it to the top and keeps it
  // selected; a message from today shows its time.
  EXPECT_EQ(list_->RefreshTouristListItem(row, recent), row);
  EXPECT_EQ(row->GetName(), L"2001");
  EXPECT_EQ(RowNames(window_->tourist), (std::vector<std::wstring>{L"2001", L"2002"}));
  EXPECT_EQ(window_->tourist->GetCurSel(), 0);
  EXPECT_TRUE(row->IsSelected());
  EXPECT_EQ(Text(row, ui::kRowTime), L"09:41");
  EXPECT_EQ(Text(row, ui::kRowPreview), L"新消息");
  EXPECT_EQ(ui::FindSession(sessions_, L"2001")->preview, L"新消息");

  // A date other than today is shown in place of the time.
  recent.back().Date = L"20-01-02";
  list_->RefreshTouristListItem(row, recent);
  EXPECT_EQ(Text(row, ui::kRowTime), L"20-01-02");

  // An empty message list returns null and clears the time and preview labels; a null row also
  // returns null.
  EXPECT_EQ(list_->RefreshTouristListItem(row, {}), nullptr);
  EXPECT_EQ(Text(row, ui::kRowTime), L"");
  EXPECT_EQ(Text(row, ui::kRowPreview), L"");
  EXPECT_EQ(list_->RefreshTouristListItem(nullptr, recent), nullptr);
}

TEST_F(SessionListTest, TheProfileSetsTheNameLabelInLogicalPixelsScaledOnce) {
  // All three have the c flag, so UpdateSessionItems gives each a chat row; 2002 also has the a
  // flag.
  AddContact(L"2001", "c");
  AddContact(L"2002", "ca");
  AddContact(L"2003", "c");
  LoadSessions();
  // Only 2003 has a remark.
  ui::FindSession(sessions_, L"2003")->remark = L"老客户";
  for (const wchar_t* id : {L"2001", L"2002", L"2003"}) list_->UpdateSessionItems(ui::FindSession(sessions_, id));
  auto label = [this](const wchar_t* id) {
    return static_cast<ui::Label*>(ui::SessionList::FindRow(window_->tourist, id)->FindSubControl(ui::kRowName));
  };
  const std::wstring wide_name = L"一位名字很长很长的客户";
  const std::wstring short_name = L"小王";
  int short_width = 0;
  {
    ScopedScale scale(100);
    ui::Label probe;
    probe.SetFont(label(L"2002")->GetFont());
    probe.SetText(short_name);
    short_width = probe.EstimateTextWidth();
  }
  // Sanity bounds, so a failed measurement cannot make the short-name cases pass by accident.
  ASSERT_GT(short_width, 10);
  ASSERT_LT(short_width, 100);
  // width is the expected fixed width of the name label. The wide name gets 105 at 100 %; at 125 %
  // that is 105 × 125 / 100 = 131.25, so 131. The short name gets its measured width plus 5,
  // scaled the same way.
  struct Case {
    const char* name;
    int scale;
    const wchar_t* id;
    std::wstring nickname;
    int width;
  } cases[] = {
      {"wide name in the chat list", 100, L"2001", wide_name, 105},
      {"wide name at 125 %", 125, L"2001", wide_name, 131},
      {"all-chats session: the name's width", 100, L"2002", short_name, short_width + 5},
      {"all-chats session at 125 %", 125, L"2002", short_name, (short_width + 5) * 125 / 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedScale scale(c.scale);
    list_->UpdateSessionProfile(c.nickname, "", ui::FindSession(sessions_, c.id));
    // Scaling can round either way, so a tolerance of 1 is allowed except at 100 %.
    EXPECT_NEAR(label(c.id)->GetFixedWidth(), c.width, c.scale == 100 ? 0 : 1);
    EXPECT_EQ(label(c.id)->GetText(), c.nickname);
  }
  // A message without a sender name keeps the name held.
  list_->UpdateSessionProfile(L"", "", ui::FindSession(sessions_, L"2001"));
  EXPECT_EQ(ui::FindSession(sessions_, L"2001")->nickname, wide_name);
  EXPECT_EQ(label(L"2001")->GetText(), wide_name);
  // A remark is shown as it is, the label keeps its width.
  list_->UpdateSessionProfile(wide_name, "", ui::FindSession(sessions_, L"2003"));
  EXPECT_EQ(label(L"2003")->GetText(), L"老客户");
  EXPECT_EQ(label(L"2003")->GetFixedWidth(), ui::kRowNameWidth);
  EXPECT_EQ(ui::FindSession(sessions_, L"2003")->nickname, wide_name);
}

TEST_F(SessionListTest, OwnProfileMessagesUpdateTheSignedInAgent) {
  // The agent's own session, whose profile updates go to the signed-in user in AppContext.
  ui::SessionInfo self;
  self.Id = kAgent;
  sessions_.push_back(self);
  // The pointer into sessions_ stays valid, as nothing is added to the vector afterwards.
  list_->UpdateSessionProfile(L"新名字", "", &sessions_.back());
  EXPECT_EQ(user_.nickname, L"新名字");
  list_->UpdateSessionProfile(L"", "", &sessions_.back());
  EXPECT_EQ(user_.nickname, L"新名字");
}

TEST_F(SessionListTest, OpeningAChatOfTwelveMessagesShowsTheTenNewest) {
  // Twelve records a minute apart from an hour ago; every third one, m3, m6, m9 and m12, is the
  // agent's.
  const std::int64_t start = NowMs() - 60 * kMinute;
  AddContact(L"2001", "ca");
  for (int i = 1; i <= 12; ++i) {
    AddRecord(L"2001", i % 3 == 0, 0, "第" + std::to_string(i) + "条", start + i * kMinute, "m" + std::to_string(i));
  }
  LoadSessions();
  // The contact's head path, which the loaded messages that are not the agent's should carry.
  ui::FindSession(sessions_, L"2001")->headPath = L"/heads/2001.png";
  list_->LoadLastMessages();
  list_->CreateRows();
  ui::ListContainerElement* row = ui::SessionList::FindRow(window_->tourist, L"2001");
  std::list<ui::MessageInfo> recent;
  ui::RecordPageKey key;
  // Fills recent with the ten newest records, oldest first (m3 to m12), and key with the place
  // where the next older page starts.
  list_->LoadChatHistory(*ui::FindSession(sessions_, L"2001"), row, recent, key);
  ASSERT_EQ(recent.size(), 10u);
  EXPECT_EQ(key.timeStamp, start + 3 * kMinute) << "the next page begins below the oldest shown";
  int i = 3;
  for (const ui::MessageInfo& m : recent) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m.MsgId, L"m" + std::to_wstring(i));
    // seq counts from 0 at the oldest shown message, so m3 has seq 0 and m12 has seq 9.
    EXPECT_EQ(m.seq, i - 3);
    EXPECT_EQ(m.isOwn, i % 3 == 0);
    // The agent's own messages carry no head image here; the contact's carry the session's head
    // path.
    EXPECT_EQ(m.headImage.get(), i % 3 == 0 ? L"" : L"/heads/2001.png");
    EXPECT_EQ(m.partnerName, L"客户2001");
    EXPECT_EQ(m.timeStamp, start + i * kMinute);
    EXPECT_FALSE(m.isRecent);
    EXPECT_TRUE(m.receipt);
    ++i;
  }
  // Returns the open row's session nickname, or empty for a null row.
  EXPECT_EQ(list_->GetOpenSessionNickname(row), L"客户2001");
  EXPECT_EQ(list_->GetOpenSessionNickname(nullptr), L"");
}

}  // namespace

namespace {

// The day's chat flags come after the start has shown the stored ones: a
// session they turn gets the record and rows a start with the day's flag
// gives it, unless the window spoke for it meanwhile (a message came, its
// row is open) or a waiting message lists it as a chat anyway.
TEST_F(SessionListTest, TheDaysChatFlagsTurnOnlySessionsNothingSpokeForSinceTheStart) {
  // Each row of the table is a case: the stored flags, the day's flag and what happened since
  // start-up, with the expected chat state, preview and all-row time.
  const std::int64_t now = NowMs();
  const struct {
    const wchar_t* id;
    const char* stored;  // flags as the store kept them
    bool day;            // the day's chat flag
    const char* since;   // "": nothing; "message", "open", "waiting"
    bool chat;           // a chat afterwards, with a chat row
    std::wstring preview;
    bool all_row_time;   // the all-sessions row shows a time
  } cases[] = {
      {L"3001", "ca", false, "", false, L"", false},
      {L"3002", "a", true, "", true, L"text 3002", true},
      {L"3003", "ca", false, "message", true, L"text 3003", true},
      {L"3004", "a", true, "open", false, L"", false},
      {L"3005", "ca", true, "", true, L"text 3005", true},
      {L"3006", "a", false, "waiting", true, L"text 3006", true},
      {L"3007", "a", false, "", false, L"", false},
  };
  // number gives each record its own minute, with 3001 the newest; day collects each contact's
  // flag from the table.
  std::vector<ui::ChatFlag> day;
  int number = 0;
  for (const auto& c : cases) {
    ++number;
    AddContact(c.id, c.stored);
    AddRecord(c.id, false, 0, "text " + nbase::UTF16ToUTF8(c.id), now - number * kMinute,
              "d" + std::to_string(number));
    day.push_back({nbase::UTF16ToUTF8(c.id), c.day});
  }
  std::vector<ui::LoginData> agents;
  list_->AddSelfSession(agents);
  LoadSessions();
  // The store's order and the held set are captured before anything changes; KeepStartState is
  // given both afterwards.
  std::vector<std::wstring> store_order;
  for (const ui::SessionInfo& session : sessions_) store_order.push_back(session.Id);
  std::set<std::wstring> held;
  for (const auto& c : cases) {
    if (std::string(c.since) != "waiting") continue;
    // A waiting message makes the session a chat before the previews load, and the held set
    // records which sessions it turned.
    ui::FindSession(sessions_, c.id)->IsChat = true;
    held.insert(c.id);
  }
  list_->LoadLastMessages();
  list_->CreateRows();
  list_->RefreshSessionPreviews();
  list_->KeepStartState(store_order, held);

  std::set<std::wstring> in_use;
  for (const auto& c : cases) {
    // A message now makes 3003 the newest chat; an open row only marks 3004 as in use.
    if (std::string(c.since) == "message") list_->UpdateSessionItems(ui::FindSession(sessions_, c.id), now);
    if (std::string(c.since) == "open") in_use.insert(c.id);
  }
  list_->ApplyChatFlags(day, in_use);

  const std::vector<std::wstring> chat_rows = RowNames(window_->tourist);
  for (const auto& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.id));
    const ui::SessionInfo* session = ui::FindSession(sessions_, c.id);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->IsChat, c.chat);
    EXPECT_EQ(Contains(chat_rows, c.id), c.chat);
    EXPECT_EQ(session->preview, c.preview);
    // Every contact here has the a flag and so an all-sessions row; a missing row would read
    // "<missing>", never empty.
    EXPECT_EQ(Text(ui::SessionList::FindRow(window_->user, c.id), ui::kRowTime).empty(), !c.all_row_time);
    if (c.chat) {
      EXPECT_EQ(Text(ui::SessionList::FindRow(window_->tourist, c.id), ui::kRowPreview), c.preview);
    }
  }
  // The chats by their last message, newest first, as every sort leaves them.
  EXPECT_EQ(chat_rows, (std::vector<std::wstring>{L"3003", L"3002", L"3005", L"3006"}));
  // Once only: flags that come again change nothing.
  std::vector<ui::ChatFlag> again = day;
  // Every flag inverted and no open rows: any effect of a second application would show up in the
  // rows.
  for (ui::ChatFlag& flag : again) flag.isChat = !flag.isChat;
  list_->ApplyChatFlags(again, {});
  EXPECT_EQ(RowNames(window_->tourist), chat_rows);
}

TEST_F(SessionListTest, RowsInAnyOrderFollowTheRecords) {
  // A fixed seed makes every run build the same 600 sessions and row layouts.
  std::mt19937 random(1212);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    sessions_.clear();
    // Clears the rows left by the previous round.
    window_->tourist->RemoveAll();
    std::vector<std::wstring> expected;
    for (int i = 0; i < 600; ++i) {
      ui::SessionInfo s;
      // The random part may repeat, but the index suffix keeps every id unique.
      s.Id = std::to_wstring(random() % 100000) + L"-" + std::to_wstring(i);
      sessions_.push_back(s);
      // About three sessions in five get a row, inserted at a random place; expected keeps them in
      // session order.
      if (random() % 5 < 3) {
        auto* row = new ui::ContactListItemUI;
        row->SetName(s.Id);
        // GetCount() + 1 choices, so a row can also go after the last one.
        window_->tourist->AddAt(row, random() % (window_->tourist->GetCount() + 1));
        expected.push_back(s.Id);
      }
    }
    // A row of no session stays, after the others.
    auto* stray = new ui::ContactListItemUI;
    stray->SetName(L"stray");
    window_->tourist->AddAt(stray, 0);
    expected.push_back(L"stray");
    // Reorders the rows to follow sessions_; the stray row, which matches no session, is expected
    // last.
    list_->FollowSessions();
    EXPECT_EQ(RowNames(window_->tourist), expected);
  }
}

}  // namespace
