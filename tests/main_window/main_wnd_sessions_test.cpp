// The session-list members of the main window, in its own skin.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "core/digest_util.h"
#include "core/global_settings.h"
#include "core/time_util.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/first_picture_watch_test_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/window.h"
#include "main_window/main_wnd_test_util.h"
#include "main_window/pipeline_test_util.h"
#include "main_window/session_list.h"
#include "main_window/session_row.h"
#include "messaging/message_envelope.h"
#include "peer/peer_chat_socket.h"

namespace {

using main_wnd_test::MainWndTest;

TEST_F(MainWndTest, SessionListsFillTheSkinsListsFollowAMessageAndLeaveTheAgentOut) {
  StoreContacts(3);
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  // The window's start filled the lists from the store.
  auto* all = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->GetCount(), 3u);
  for (ui::Control* row : all->GetItems()) {
    EXPECT_EQ(row->GetDataID(), L"contactList");
    EXPECT_NE(wnd->FindSession(row->GetName()), nullptr);
  }
  EXPECT_EQ(all->FindSubControl(L"10001"), nullptr);
  EXPECT_EQ(wnd->GetSearchEntries().size(), 3u);
  ASSERT_NE(wnd->FindLoginRecord(L"10001"), nullptr);

  // Chatting sessions move with their messages.
  const std::wstring last = all->GetItemAt(2)->GetName();
  for (ui::Control* row : all->GetItems()) wnd->FindSession(row->GetName())->IsChat = true;
  wnd->UpdateSessionItems(wnd->FindSession(last));
  wnd->SortSessions();
  EXPECT_EQ(all->GetItemAt(0)->GetName(), last);
  EXPECT_EQ(wnd->GetSessions().front().Id, last);
}

}  // namespace

// The lists and their search as a day at the desk goes: customers who write
// for the first time, rows that show when each last wrote, badges that an
// opened chat clears whichever way it was opened and that a new sign-in
// shows again for what was not read.
namespace {

using pipeline_test::kAvatar;
namespace fs = std::filesystem;

class MainWndSessionsDayTest : public pipeline_test::PipelineTest {
 protected:
  ui::ListBox* List(const wchar_t* name) { return static_cast<ui::ListBox*>(driver_->Find(name)); }
  // The time label of the customer's row in a list; "<none>" without a row.
  std::wstring RowTime(const wchar_t* list, const std::wstring& customer) {
    ui::ListContainerElement* row = ui::SessionList::FindRow(List(list), customer);
    ui::Control* label = row ? row->FindSubControl(ui::kRowTime) : nullptr;
    return label ? label->GetText() : L"<none>";
  }
  // The ids the session search lists for a text typed into its box.
  std::vector<std::wstring> Search(const std::wstring& typed) {
    EXPECT_TRUE(driver_->Click(L"user_search_list"));
    driver_->Type(typed);
    std::vector<std::wstring> ids;
    for (ui::Control* row : List(L"searchList")->GetItems()) ids.push_back(row->GetName());
    EXPECT_TRUE(driver_->Click(L"user_search_clean"));
    return ids;
  }
};

// What a person sees of the window's sessions, and what lies behind it:
// every session's record (but its place number) and every row of both
// lists with its labels, in order.
std::vector<std::wstring> DeskState(ui::MainWnd* wnd) {
  std::vector<std::wstring> lines;
  for (const ui::SessionInfo& s : wnd->GetSessions()) {
    lines.push_back(L"session " + s.Id + L" chat " + std::to_wstring(s.IsChat) + L" all " +
                    std::to_wstring(s.IsAllChat) + L" place " + std::to_wstring(s.listIndex) + L" preview " +
                    s.preview + L" last " + std::to_wstring(s.lastMsgTime) + L" shown " +
                    std::to_wstring(s.shownTime) + L" " + s.lastDate + L" " + s.lastTime);
  }
  for (const wchar_t* name : {L"tourist_list_item", L"user_list_item"}) {
    auto* list = dynamic_cast<ui::ListBox*>(wnd->FindControl(name));
    if (!list) continue;
    for (ui::Control* item : list->GetItems()) {
      auto* row = static_cast<ui::ListContainerElement*>(item);
      std::wstring line = std::wstring(name) + L" " + row->GetName();
      for (const wchar_t* label : {ui::kRowName, ui::kRowTime, ui::kRowPreview, ui::kRowBadge}) {
        ui::Control* control = row->FindSubControl(label);
        line += L" | " + (control ? control->GetText() + (control->IsVisible() ? L"" : L" (hidden)") : L"-");
      }
      lines.push_back(line);
    }
  }
  return lines;
}

// The chat flags as the store keeps them, by customer.
std::map<std::wstring, bool> StoredChatFlags() {
  std::map<std::wstring, bool> flags;
  std::vector<ui::SessionInfo> contacts;
  if (ui::UserDateDB* db = AppContext::Instance().userDateDB) db->SelectContacts(contacts);
  for (const ui::SessionInfo& contact : contacts) {
    if (contact.Id != L"10001") flags[contact.Id] = contact.IsChat;
  }
  return flags;
}

std::vector<std::wstring> RowNames(ui::MainWnd* wnd, const wchar_t* list_name) {
  std::vector<std::wstring> names;
  if (auto* list = dynamic_cast<ui::ListBox*>(wnd->FindControl(list_name))) {
    for (ui::Control* row : list->GetItems()) names.push_back(row->GetName());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Which customers are chats of today takes the store's work that grows with
// it: the first picture shows the flags the last start stored and leaves
// the store as it was, and once the start's work is done the lists, the
// sessions and the store are those of a start on the day's flags: the next
// sign-in's, which finds them stored, from its first picture on.
TEST_F(MainWndSessionsDayTest, TheFirstPictureShowsTheStoredChatFlagsAndTheStartEndsWithTheDays) {
  const std::int64_t now = NowMilliseconds();
  const std::int64_t yesterday = now - 24 * 3600 * 1000;
  const struct {
    const wchar_t* id;
    int two_way;
    bool stored;           // the flag the last start stored
    const char* writer;    // "customer" or "agent", null: no record
    std::int64_t stamp;
    bool waiting;          // the customer's message is not read
    bool chat;             // a chat of today
  } customers[] = {
      {L"20001", 1, false, "customer", now - 1000, false, true},
      {L"20002", 1, true, "customer", yesterday, false, false},
      {L"20003", 0, true, "customer", now - 1000, false, false},  // handed over
      {L"20004", 1, true, nullptr, 0, false, false},
      {L"20005", 1, false, "customer", yesterday - 1000, true, false},
      {L"20006", 1, true, "agent", now - 2000, false, true},
      {L"20007", 1, true, "customer", now - 1000, false, true},
      {L"20008", 1, false, "agent", yesterday, false, false},
  };
  GlobalSettings::Instance().userKey = Md5HexUpper(pipeline_test::kAgent);
  std::map<std::wstring, bool> stored, of_the_day;
  std::vector<std::wstring> first_chat_rows = {L"20005"}, day_chat_rows = {L"20005"};
  {
    ui::UserDateDB db;
    db.SetAgentId(L"10001");
    for (const auto& c : customers) {
      ui::SessionInfo session;
      session.Id = c.id;
      session.remark = std::wstring(L"顾客") + c.id;
      session.IsAllChat = true;
      session.isTwoWay = c.two_way;
      session.IsChat = c.stored;
      ASSERT_TRUE(db.InsertContact(session));
      stored[c.id] = c.stored;
      of_the_day[c.id] = c.chat;
      if (c.stored) first_chat_rows.push_back(c.id);
      if (c.chat) day_chat_rows.push_back(c.id);
      if (!c.writer) continue;
      const bool from_customer = std::string(c.writer) == "customer";
      ui::RecordRow row;
      row.fromId = from_customer ? nbase::UTF16ToUTF8(c.id) : pipeline_test::kAgent;
      row.destId = from_customer ? pipeline_test::kAgent : nbase::UTF16ToUTF8(c.id);
      row.fromName = "顾客";
      row.MsgId = "day-" + nbase::UTF16ToUTF8(c.id);
      row.content = "在吗";
      row.msgType = 0;
      row.timeStamp = c.stamp;
      row.isRead = !c.waiting;
      FormatDateTime(c.stamp, row.Date, row.Time);
      ASSERT_TRUE(db.InsertRecord(row));
    }
  }
  std::sort(first_chat_rows.begin(), first_chat_rows.end());
  std::sort(day_chat_rows.begin(), day_chat_rows.end());

  struct FirstPicture {
    bool seen = false;
    std::map<std::wstring, bool> stored;
    std::vector<std::wstring> chat_rows;
    std::vector<std::wstring> state;
  } first;
  kit_test::FirstPictureWatch watch([&first](ui::Window* window) {
    auto* wnd = dynamic_cast<ui::MainWnd*>(window);
    if (!wnd || first.seen) return;
    first.seen = true;
    first.stored = StoredChatFlags();
    first.chat_rows = RowNames(wnd, L"tourist_list_item");
    first.state = DeskState(wnd);
  });
  ASSERT_NE(SignIn(), nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&first] { return first.seen; }));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(first.stored, stored) << "nothing wrote the flags before the first picture";
  EXPECT_EQ(first.chat_rows, first_chat_rows);
  EXPECT_EQ(StoredChatFlags(), of_the_day);
  EXPECT_EQ(RowNames(wnd_, L"tourist_list_item"), day_chat_rows);
  EXPECT_EQ(RowNames(wnd_, L"user_list_item").size(), std::size(customers));
  EXPECT_EQ(Badge(L"20005"), L"1") << "a waiting customer keeps its chat row";
  const std::vector<std::wstring> ended = DeskState(wnd_);

  first = FirstPicture();
  ASSERT_NO_FATAL_FAILURE(SignInAgain());
  ASSERT_TRUE(first.seen);
  EXPECT_EQ(first.state, ended) << "the first picture of a start that finds the day's flags";
  EXPECT_EQ(DeskState(wnd_), ended);
}

TEST_F(MainWndSessionsDayTest, ACustomerWhoFirstWritesNowIsFoundAsNamedAndAResultOpensWithoutItsBadge) {
  SignInWith(2);
  Push({peer::TextEnvelope(From("20031", "li-1"), "在吗", "李华", kAvatar),
        peer::TextEnvelope(From("20031", "li-2"), "有货吗", "李华", kAvatar)});
  ASSERT_NE(ui::SessionList::FindRow(List(L"tourist_list_item"), L"20031"), nullptr);
  EXPECT_EQ(Badge(L"20031"), L"2");
  EXPECT_EQ(Search(L"li"), std::vector<std::wstring>{L"20031"});
  EXPECT_EQ(Search(L"李"), std::vector<std::wstring>{L"20031"});

  // Found by a nickname the customer took since; the remark stays.
  Push(peer::TextEnvelope(From("20031", "li-3"), "还在吗", "小华同学", kAvatar));
  EXPECT_EQ(Search(L"同学"), std::vector<std::wstring>{L"20031"});
  EXPECT_EQ(Badge(L"20031"), L"3");

  // A result opens the chat, and the badge of its chat row goes with it.
  ASSERT_TRUE(driver_->Click(L"user_search_list"));
  driver_->Type(L"lh");
  ASSERT_EQ(List(L"searchList")->GetCount(), 1u);
  ASSERT_TRUE(driver_->Click(List(L"searchList")->GetItemAt(0)));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(wnd_->GetOpenSessionId(), L"20031");
  EXPECT_EQ(Badge(L"20031"), L"");
  ASSERT_TRUE(WaitForFrames(33, 3));
  const std::vector<std::string> read = ReadReceiptIds();
  EXPECT_EQ(std::set<std::string>(read.begin(), read.end()), (std::set<std::string>{"li-1", "li-2", "li-3"}));
  EXPECT_EQ(read.size(), 3u);
}

// A store an earlier version left with a chat's records and no contact row
// (a customer who first wrote while the disk was full): the start gives the
// chat its row, among all sessions and, while its messages wait, among the
// chats, with them counted on its badge, and the search finds it. Opening
// it receipts what waited.
TEST_F(MainWndSessionsDayTest, AChatStoredWithoutItsRowGetsItAtTheStartWithItsBadge) {
  StoreContacts(2);
  const std::vector<std::string> waiting = StoreWaiting("20031", 2, "rowless-");
  {
    ui::UserDateDB db;
    db.SetAgentId(L"10001");
    ui::RecordRow row;
    row.fromId = "20032";
    row.fromName = "老客";
    row.destId = "10001";
    row.MsgId = "rowless-read";
    row.content = "好的";
    row.msgType = 0;
    row.isRead = true;
    row.timeStamp = 1764600000000;
    FormatDateTime(row.timeStamp, row.Date, row.Time);
    ASSERT_TRUE(db.InsertRecord(row));
  }
  ASSERT_NE(SignIn(), nullptr);
  ASSERT_TRUE(WaitForChatLinks(1));
  ASSERT_TRUE(Settle());
  for (const wchar_t* list : {L"tourist_list_item", L"user_list_item"}) {
    EXPECT_NE(ui::SessionList::FindRow(List(list), L"20031"), nullptr) << list;
  }
  EXPECT_EQ(Badge(L"20031"), L"2");
  ASSERT_NE(wnd_->FindSession(L"20031"), nullptr);
  EXPECT_EQ(wnd_->FindSession(L"20031")->remark, L"顾客");
  EXPECT_NE(ui::SessionList::FindRow(List(L"user_list_item"), L"20032"), nullptr);
  EXPECT_EQ(ui::SessionList::FindRow(List(L"tourist_list_item"), L"20032"), nullptr) << "nothing waits, not today";
  EXPECT_EQ(Search(L"老客"), std::vector<std::wstring>{L"20032"});

  Open(L"20031");
  ASSERT_TRUE(WaitForFrames(33, 2));
  EXPECT_EQ(ReadReceiptIds(), waiting);
  EXPECT_EQ(Badge(L"20031"), L"");
}

// A customer who writes while the agent has clicked into the empty session
// box shows in the session list with the badge, as at any other time.
TEST_F(MainWndSessionsDayTest, AMessageArrivingWhileTheEmptySearchBoxHasTheFocusShowsInTheList) {
  SignInWith(2);
  ASSERT_TRUE(driver_->Click(L"user_search_list"));
  Push(peer::TextEnvelope(From("20032", "zhou-1"), "在吗", "周先生", kAvatar));
  ui::ListContainerElement* row = ui::SessionList::FindRow(List(L"tourist_list_item"), L"20032");
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->IsReallyVisible());
  EXPECT_EQ(Badge(L"20032"), L"1");
  EXPECT_TRUE(driver_->Focused(L"user_search_list"));
  EXPECT_FALSE(driver_->Visible(L"searchList"));
}

TEST_F(MainWndSessionsDayTest, RowsShowTheTimeOfTheirLastMessageAsItArrives) {
  SignInWith(2);
  const std::int64_t now = NowMilliseconds();
  const std::int64_t hour = 3600 * 1000;
  struct Step {
    const char* customer;
    const char* msg_id;
    std::int64_t receive_time;
  } steps[] = {
      {"20031", "t-1", now - 3 * hour},  // a first message: the rows are made for it
      {"20031", "t-2", now - 2 * hour},  // the rows are there
      {"20001", "t-3", now - 1 * hour},  // a stored customer without a chat row yet
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.msg_id);
    peer::EnvelopeHead head = From(step.customer, step.msg_id);
    head.receive_time = step.receive_time;
    Push(peer::TextEnvelope(head, "在吗", "顾客", kAvatar));
    const std::wstring expected = FormatTimeLabel(step.receive_time, true);
    ASSERT_FALSE(expected.empty());
    const std::wstring customer = nbase::UTF8ToUTF16(step.customer);
    EXPECT_EQ(RowTime(L"tourist_list_item", customer), expected);
    EXPECT_EQ(RowTime(L"user_list_item", customer), expected);
  }
  // Each row keeps the time of its own last message.
  EXPECT_EQ(RowTime(L"tourist_list_item", L"20031"), FormatTimeLabel(now - 2 * hour, true));
}

TEST_F(MainWndSessionsDayTest, ANewSignInShowsTheBadgesOfWhatWasReceivedAndNotRead) {
  SignInWith(3);
  Push({peer::TextEnvelope(From("20001", "w-1"), "一", "顾客", kAvatar),
        peer::TextEnvelope(From("20001", "w-2"), "二", "顾客", kAvatar),
        peer::TextEnvelope(From("20031", "w-3"), "三", "新顾客", kAvatar),
        peer::TextEnvelope(From("20002", "w-4"), "四", "顾客乙", kAvatar)});
  Open(L"20002");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Badge(L"20001"), L"2");
  EXPECT_EQ(Badge(L"20031"), L"1");
  EXPECT_EQ(Badge(L"20002"), L"");
  wnd_->SendText("您好");
  ASSERT_TRUE(Settle());

  // Written while the agent was away: a customer whose message came
  // yesterday and was never read, and the agent's own message of yesterday,
  // which only the customer reads.
  {
    ui::UserDateDB db;
    db.SetAgentId(L"10001");
    ui::SessionInfo away;
    away.Id = L"20005";
    away.remark = L"昨晚来的";
    away.IsAllChat = true;
    away.isTwoWay = 1;
    ASSERT_TRUE(db.InsertContact(away));
    const std::int64_t yesterday = NowMilliseconds() - 24 * 3600 * 1000;
    ui::RecordRow row;
    row.fromId = "20005";
    row.fromName = "昨晚来的";
    row.destId = "10001";
    row.MsgId = "w-5";
    row.content = "在吗";
    row.msgType = 0;
    row.timeStamp = yesterday;
    FormatDateTime(yesterday, row.Date, row.Time);
    ASSERT_TRUE(db.InsertRecord(row));
    row.fromId = "10001";
    row.destId = "20003";
    row.MsgId = "w-6";
    ASSERT_TRUE(db.InsertRecord(row));
  }

  ASSERT_NO_FATAL_FAILURE(SignInAgain());
  EXPECT_EQ(Badge(L"20001"), L"2");
  EXPECT_EQ(Badge(L"20031"), L"1");
  EXPECT_EQ(Badge(L"20002"), L"");
  EXPECT_EQ(Badge(L"20005"), L"1") << "a waiting customer has a chat row with its badge";
  EXPECT_EQ(Badge(L"20003"), L"<none>") << "the agent's own message waits for nobody here";

  // Opened, each waiting message is told read once, and the next sign-in
  // shows no badge for them.
  const std::size_t before = ReadReceiptIds().size();
  Open(L"20001");
  ASSERT_TRUE(WaitForFrames(33, before + 2));
  ASSERT_TRUE(Settle());
  std::vector<std::string> read = ReadReceiptIds();
  read.erase(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(before));
  EXPECT_EQ(read, (std::vector<std::string>{"w-1", "w-2"}));
  EXPECT_EQ(Badge(L"20001"), L"");
  ASSERT_NO_FATAL_FAILURE(SignInAgain());
  EXPECT_EQ(Badge(L"20001"), L"");
  EXPECT_EQ(Badge(L"20031"), L"1");
  EXPECT_EQ(Badge(L"20005"), L"1");
}

}  // namespace
