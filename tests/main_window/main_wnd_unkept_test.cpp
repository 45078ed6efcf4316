// Chat records the store could not keep (a full disk): the agent is told
// and keeps seeing it, every such message stays with its chat, shown with
// its mark, until the store takes writes again and it is written, and no
// receipt vouches for it before.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "chat_content/bubble_file.h"
#include "chat_content/bubble_item.h"
#include "chat_content/con_list.h"
#include "connection/receive_queue.h"
#include "connection/websocket_client.h"
#include "connection/window_messages.h"
#include "core/app_context.h"
#include "core/file_size_limit_test_util.h"
#include "core/json_util.h"
#include "core/service_settings.h"
#include "core/msg_box.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "main_window/main_wnd_test_util.h"
#include "main_window/message_payload.h"
#include "main_window/session_list.h"
#include "main_window/pipeline_test_util.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_state.h"

namespace {

using pipeline_test::kAvatar;
using Tree = boost::property_tree::ptree;

constexpr const wchar_t* kBar = L"web_loding";

class MainWndUnkeptTest : public pipeline_test::PipelineTest {
 protected:
  // The bubble of the message in the open chat; null when none shows it.
  ui::BubbleItem* Bubble(const std::string& msg_id) {
    ui::ConList* list = wnd_->GetChatList();
    return list ? list->FindBubble(nbase::UTF8ToUTF16(msg_id)) : nullptr;
  }
  // How many bubbles of the open chat are named after the message.
  int Bubbles(const std::string& msg_id) {
    int n = 0;
    for (ui::Control* item : wnd_->GetChatList()->GetItems()) n += item->GetName() == nbase::UTF8ToUTF16(msg_id);
    return n;
  }
  bool NotKeptMark(const std::string& msg_id) {
    ui::BubbleItem* bubble = Bubble(msg_id);
    ui::Control* mark = bubble ? bubble->FindSubControl(L"status_not_kept") : nullptr;
    return mark && mark->IsVisible();
  }
  bool BarSaysTheStoreCannotWrite() {
    return driver_->Visible(kBar) && driver_->Text(kBar).find(L"无法保存") != std::wstring::npos;
  }
  static std::string Text(const char* customer, const std::string& id, const std::string& text) {
    return peer::TextEnvelope(From(customer, id), text, "顾客", kAvatar);
  }
  // Pushes the texts while the disk refuses every write: one at a time,
  // or all queued before the window takes any (one burst).
  void PushWhileFull(const std::vector<std::string>& texts, bool burst) {
    orv_test::FileSizeLimit full(1);
    ASSERT_TRUE(full.active());
    bool pushed = true;
    if (burst) {
      pushed = peer_.chat_socket().PushAll(texts) == 1 &&
               peer_.chat_socket().WaitUntil([&] { return ui::ReceiveQueue::Instance().Size() == texts.size(); },
                                             main_wnd_test::kHangGuard);
    } else {
      for (const std::string& text : texts) pushed = pushed && PushAndSettle({text});
    }
    const bool settled = Settle();
    full.Release();
    ASSERT_TRUE(pushed);
    ASSERT_TRUE(settled);
  }
  // The agent's text to the open chat while the disk refuses every write;
  // its message id.
  std::string SendWhileFull(const std::string& text) {
    orv_test::FileSizeLimit full(1);
    EXPECT_TRUE(full.active());
    wnd_->SendText(text);
    full.Release();
    return nbase::UTF16ToUTF8(wnd_->GetRecentMessages().back().MsgId);
  }
  static long Count(const std::vector<std::string>& ids, const std::string& id) {
    return static_cast<long>(std::count(ids.begin(), ids.end(), id));
  }
  // Quits as 退出 on the left bar does; the store's file is read afterwards
  // with StoredInFile.
  void Exit() {
    file_ = AppContext::Instance().userDateDB->dbPath();
    driver_.reset();
    EXPECT_EQ(wnd_->SendMessage(ui::WM_EXIT_APP), 0);
    wnd_ = nullptr;
  }
  // The record's content and read state as the exit left them in the file.
  bool StoredInFile(const std::string& msg_id, ui::RecordRow* row) {
    ndb::SQLiteDB reader;
    if (!reader.Open(file_, ui::ServiceSettings::Instance().user_db_key)) return false;
    ndb::SQLiteStatement stmt(reader, "SELECT content, isRead FROM record WHERE MsgId=?");
    stmt.BindText(1, msg_id);
    if (stmt.Step() != ndb::kSqliteRow) return false;
    row->content = stmt.ColumnText(0);
    row->isRead = stmt.ColumnInt(1) != 0;
    return true;
  }
  // Closes the box that told the agent the store cannot write, with its
  // button.
  void CloseStoreNotice() {
    ui::Window* box = main_wnd_test::FindWindowOfClass(L"MsgBox", true);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(ui::TestDriver(box).Click(L"btn_yes"));
    ASSERT_TRUE(ui::TestDriver::RunUntil([] { return !main_wnd_test::FindWindowOfClass(L"MsgBox", true); }));
  }
  std::wstring ReadLabel(const std::string& msg_id) {
    ui::BubbleItem* bubble = Bubble(msg_id);
    ui::Label* label = bubble ? bubble->status_reload() : nullptr;
    return label ? label->GetText() : L"<none>";
  }

  std::string file_;
};

// How the records that waited are written once the store takes writes.
enum class WrittenBy { kTick, kExit };

std::string NameOf(WrittenBy by) { return by == WrittenBy::kTick ? "ByTheTick" : "ByTheExit"; }

// The agent's own text is delivered whatever the disk does. Its record the
// store cannot keep: the agent is told (and that what is not written by
// the time the client exits is lost), the bubble and the bar over the
// chat say so, and the record is written once the store takes writes again.
TEST_F(MainWndUnkeptTest, ASentTextNotStoredIsToldMarkedAndWrittenOnceTheStoreWritesAgain) {
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  ASSERT_FALSE(driver_->Visible(kBar));
  const std::string id = SendWhileFull("磁盘满了也要回复");
  ASSERT_TRUE(WaitForFrames(34, 1)) << "delivered all the same";
  ui::RecordRow row;
  EXPECT_FALSE(Stored(id, &row));
  EXPECT_EQ(Bubbles(id), 1);
  EXPECT_TRUE(NotKeptMark(id));
  EXPECT_EQ(wnd_->StoreFaultNotices(), 1);
  ui::Window* box = main_wnd_test::FindWindowOfClass(L"MsgBox", true);
  ASSERT_NE(box, nullptr);
  ASSERT_NE(box->FindControl(L"content"), nullptr);
  const std::wstring told = box->FindControl(L"content")->GetText();
  EXPECT_NE(told.find(L"无法保存"), std::wstring::npos) << nbase::UTF16ToUTF8(told);
  EXPECT_NE(told.find(L"退出"), std::wstring::npos) << "what an exit would lose: " << nbase::UTF16ToUTF8(told);
  // It stays until the agent closes it.
  box->SendMessage(WM_TIMER, nim_comp::MsgBox::kAutoCloseTimerId);
  ui::TestDriver::Pump();
  EXPECT_EQ(main_wnd_test::FindWindowOfClass(L"MsgBox", true), box);
  EXPECT_TRUE(BarSaysTheStoreCannotWrite());

  // The next record the store keeps, a customer's text, brings it in.
  Push(Text("20001", "after-full", "在吗"));
  ASSERT_TRUE(Stored(id, &row));
  EXPECT_EQ(row.content, "磁盘满了也要回复");
  EXPECT_EQ(row.destId, "20001");
  EXPECT_EQ(row.fromId, pipeline_test::kAgent);
  EXPECT_TRUE(row.isSend);
  EXPECT_EQ(Bubbles(id), 1);
  EXPECT_FALSE(NotKeptMark(id));
  EXPECT_FALSE(driver_->Visible(kBar)) << "the link is up: the bar goes";
  EXPECT_EQ(wnd_->StoreFaultNotices(), 1);
}

// An automatic reply to a customer whose chat is not open leaves a trace:
// the question and the reply wait with that chat, show in it when it
// opens, and are written once the store takes writes again; the question
// then counts as read, since the agent saw it. Sent again by the service,
// the question is neither shown nor answered twice.
TEST_F(MainWndUnkeptTest, AnAutomaticReplyToAClosedChatNotStoredWaitsWithItsChatAndIsWrittenLater) {
  SignInWith(3);
  StoreAutoReply(L"价格", L"请稍等，马上为您查询");
  Open(L"20001");
  ASSERT_TRUE(Settle());
  PushWhileFull({Text("20002", "ask-full", "价格多少")}, false);
  ASSERT_TRUE(WaitForFrames(34, 1));
  const std::string reply = FramesOf(34).back().get<std::string>("msgId");
  EXPECT_EQ(FramesOf(34).back().get<std::string>("destId"), "20002");
  ui::RecordRow row;
  EXPECT_FALSE(Stored("ask-full", &row));
  EXPECT_FALSE(Stored(reply, &row));
  EXPECT_EQ(Badge(L"20002"), L"1");

  Open(L"20002");
  std::vector<std::wstring> shown;
  for (const ui::MessageInfo& message : wnd_->GetRecentMessages()) shown.push_back(message.MsgId);
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"ask-full", nbase::UTF8ToUTF16(reply)}));
  EXPECT_TRUE(NotKeptMark("ask-full"));
  EXPECT_TRUE(NotKeptMark(reply));
  EXPECT_EQ(Badge(L"20002"), L"");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Count(ReceiptIds(), "ask-full"), 0);
  EXPECT_EQ(Count(ReadReceiptIds(), "ask-full"), 0);

  // The agent answers in that chat, which the store keeps: the two waiting
  // records go in with it.
  wnd_->SendText("好的");
  ASSERT_TRUE(Stored("ask-full", &row));
  ASSERT_TRUE(Stored(reply, &row));
  EXPECT_EQ(row.destId, "20002");
  EXPECT_EQ(row.content, "请稍等，马上为您查询");
  EXPECT_FALSE(NotKeptMark("ask-full"));
  EXPECT_FALSE(NotKeptMark(reply));
  // Read once the service has acknowledged its read receipt.
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return AcknowledgedReadIds().count("ask-full") == 1; }));
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return Stored("ask-full", &row) && row.isRead; }));

  Push(Text("20002", "ask-full", "价格多少"));
  EXPECT_EQ(Bubbles("ask-full"), 1);
  EXPECT_EQ(Count(ReceiptIds(), "ask-full"), 1);
  EXPECT_EQ(Count(ReadReceiptIds(), "ask-full"), 1);
  EXPECT_EQ(FramesOf(34).size(), 2u) << "the reply and the agent's answer, nothing more";
}

// Texts the store could not keep show in the open chat, marked, and are
// counted on the badge of a chat that is not open: opening that chat shows
// them, marked. Sent again while the store still refuses them, they show
// and count once and get no receipt; once the store takes them they are
// stored, read as the agent saw them, and receipted once each.
class MainWndUnkeptReceivedTest : public MainWndUnkeptTest, public ::testing::WithParamInterface<bool> {};

TEST_P(MainWndUnkeptReceivedTest, TextsNotStoredShowWhereTheyBelongAndCountOnceWhenSentAgain) {
  const bool burst = GetParam();
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  const struct {
    const char* customer;
    const char* id;
  } waiting[] = {{"20002", "wait-1"}, {"20001", "wait-open"}, {"20002", "wait-2"}, {"20002", "wait-3"}};
  std::vector<std::string> texts;
  for (const auto& text : waiting) texts.push_back(Text(text.customer, text.id, std::string("存不下 ") + text.id));
  auto not_receipted = [&] {
    for (const auto& text : waiting) {
      SCOPED_TRACE(text.id);
      ui::RecordRow row;
      EXPECT_FALSE(Stored(text.id, &row));
      EXPECT_EQ(Count(ReceiptIds(), text.id), 0);
      EXPECT_EQ(Count(ReadReceiptIds(), text.id), 0);
    }
  };
  PushWhileFull(texts, burst);
  PushWhileFull(texts, burst);
  EXPECT_EQ(Badge(L"20002"), L"3");
  EXPECT_EQ(Bubbles("wait-open"), 1);
  EXPECT_TRUE(NotKeptMark("wait-open"));
  not_receipted();

  Open(L"20002");
  ASSERT_TRUE(Settle());
  std::vector<std::wstring> shown;
  for (const ui::MessageInfo& message : wnd_->GetRecentMessages()) shown.push_back(message.MsgId);
  EXPECT_EQ(shown, (std::vector<std::wstring>{L"wait-1", L"wait-2", L"wait-3"}));
  for (const char* id : {"wait-1", "wait-2", "wait-3"}) EXPECT_TRUE(NotKeptMark(id)) << id;
  not_receipted();

  Push(texts);
  for (const auto& text : waiting) {
    SCOPED_TRACE(text.id);
    ui::RecordRow row;
    ASSERT_TRUE(Stored(text.id, &row));
    EXPECT_TRUE(row.isRead);
    EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return Count(ReceiptIds(), text.id) == 1; }));
    EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return Count(ReadReceiptIds(), text.id) == 1; }));
  }
  for (const char* id : {"wait-1", "wait-2", "wait-3"}) {
    EXPECT_EQ(Bubbles(id), 1) << id;
    EXPECT_FALSE(NotKeptMark(id)) << id;
  }
  EXPECT_EQ(Badge(L"20002"), L"");
  EXPECT_FALSE(driver_->Visible(kBar));
}

INSTANTIATE_TEST_SUITE_P(OneAtATimeAndInABurst, MainWndUnkeptReceivedTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "InABurst" : "OneAtATime";
                         });

// While the store cannot write, the bar over the chat says so, whatever
// the link does; once a write succeeds it is the link's bar again: gone
// while the link is up, 连接中… while it is down. Each time the store
// stops writing, the agent is told again.
TEST_F(MainWndUnkeptTest, TheBarSaysTheStoreCannotWriteUntilAWriteSucceedsThenFollowsTheLink) {
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  ASSERT_FALSE(driver_->Visible(kBar));
  SendWhileFull("第一次");
  EXPECT_TRUE(BarSaysTheStoreCannotWrite());
  wnd_->SendText("写得下了");
  EXPECT_FALSE(driver_->Visible(kBar));
  EXPECT_EQ(wnd_->StoreFaultNotices(), 1);

  peer_.chat_socket().SetRefuseConnections(true, 503);
  peer_.chat_socket().DropConnections();
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return driver_->Visible(kBar); }));
  const std::wstring connecting = driver_->Text(kBar);
  EXPECT_EQ(connecting, L"连接中…");
  SendWhileFull("断线又写不下");
  EXPECT_TRUE(BarSaysTheStoreCannotWrite());
  EXPECT_EQ(wnd_->StoreFaultNotices(), 2);
  wnd_->SendText("写得下了");
  EXPECT_TRUE(driver_->Visible(kBar));
  EXPECT_EQ(driver_->Text(kBar), connecting);

  peer_.chat_socket().SetRefuseConnections(false);
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] {
    wnd_->SendMessage(WM_TIMER, ui::WebsocketClient::kPingTimerId);
    return !driver_->Visible(kBar);
  }));
}

// A waiting message the agent deletes or recalls stays gone: it is not
// written once the store takes writes again.
TEST_F(MainWndUnkeptTest, AWaitingMessageDeletedOrRecalledIsNotWrittenLater) {
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  const std::string deleted = SendWhileFull("删掉这条");
  const std::string recalled = SendWhileFull("撤回这条");
  ASSERT_NE(Bubble(deleted), nullptr);
  Bubble(deleted)->Notify(ui::kBubbleDelete);
  wnd_->RecallMessage(nbase::UTF8ToUTF16(recalled));
  Push(Text("20001", "after-full", "在吗"));
  ui::RecordRow row;
  EXPECT_FALSE(Stored(deleted, &row));
  EXPECT_FALSE(Stored(recalled, &row));
  EXPECT_EQ(Bubbles(deleted), 0);
  EXPECT_EQ(Bubbles(recalled), 0);
}

// The exit tries the store once more before it closes it: a record it
// takes then is kept.
TEST_F(MainWndUnkeptTest, TheExitWritesWhatWaitsWhenTheStoreTakesItThen) {
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  const std::string id = SendWhileFull("退出前补存");
  ASSERT_TRUE(WaitForFrames(34, 1));
  ASSERT_TRUE(Settle());
  Exit();
  ui::RecordRow row;
  ASSERT_TRUE(StoredInFile(id, &row));
  EXPECT_EQ(row.content, "退出前补存");
}

// The customer's read receipt for the agent's message that waits for the
// store is kept with it: the message is written read, by the window's tick
// or by the exit, and says 已读 when its chat opens again; the client
// receipts none of its own messages. The customer's text the agent saw is
// written read only where its read receipt can leave: the exit writes it
// unread, to be counted and receipted at the next sign-in.
class MainWndUnkeptReadTest : public MainWndUnkeptTest, public ::testing::WithParamInterface<WrittenBy> {};

TEST_P(MainWndUnkeptReadTest, ACustomersReadReceiptForAWaitingMessageIsWrittenWithIt) {
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  const std::string own = SendWhileFull("您的订单已发货");
  ASSERT_TRUE(WaitForFrames(34, 1));
  PushWhileFull({Text("20001", "seen-full", "收到了")}, false);
  Push(ReadReceipt(own));
  EXPECT_EQ(ReadLabel(own), L"已读");
  ui::RecordRow row;
  ASSERT_FALSE(Stored(own, &row)) << "it still waits";

  if (GetParam() == WrittenBy::kExit) {
    Exit();
    ASSERT_TRUE(StoredInFile(own, &row));
    EXPECT_TRUE(row.isRead);
    ASSERT_TRUE(StoredInFile("seen-full", &row));
    EXPECT_FALSE(row.isRead) << "no read receipt could leave for it";
    return;
  }
  wnd_->SendMessage(WM_TIMER, ui::MainWnd::kStoreRetryTimerId);
  ASSERT_TRUE(Stored(own, &row));
  EXPECT_TRUE(row.isRead);
  ASSERT_TRUE(Stored("seen-full", &row));
  // The agent saw it: stored read, but only once the service has
  // acknowledged its read receipt.
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] {
    if (!Stored("seen-full", &row) || !row.isRead) return false;
    EXPECT_EQ(AcknowledgedReadIds().count("seen-full"), 1u) << "stored read before the service had its receipt";
    return true;
  }));
  EXPECT_EQ(Count(ReadReceiptIds(), "seen-full"), 1);
  Open(L"20002");
  Open(L"20001");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(ReadLabel(own), L"已读");
  EXPECT_EQ(Count(ReadReceiptIds(), own), 0);
}

INSTANTIATE_TEST_SUITE_P(ByTheTickAndByTheExit, MainWndUnkeptReadTest,
                         ::testing::Values(WrittenBy::kTick, WrittenBy::kExit),
                         [](const ::testing::TestParamInfo<WrittenBy>& info) { return NameOf(info.param); });

// A customer who first writes while the disk is full: the contact row
// waits with the texts and is written with them, by the window's tick or
// by the sign-out, so that the next sign-in lists the chat in both lists
// with its texts counted unread on its badge.
class MainWndUnkeptContactTest : public MainWndUnkeptTest,
                                 public ::testing::WithParamInterface<std::tuple<bool, WrittenBy>> {};

TEST_P(MainWndUnkeptContactTest, AFirstWritersContactNotStoredIsWrittenWithItsTexts) {
  const auto [burst, by] = GetParam();
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  PushWhileFull({Text("20031", "first-1", "第一次来"), Text("20031", "first-2", "有人吗")}, burst);
  EXPECT_EQ(Badge(L"20031"), L"2");
  int two_way = 0;
  EXPECT_NE(AppContext::Instance().userDateDB->GetIsTwoWay(L"20031", two_way), 0) << "the contact waits";
  if (by == WrittenBy::kTick) {
    wnd_->SendMessage(WM_TIMER, ui::MainWnd::kStoreRetryTimerId);
    ui::RecordRow row;
    EXPECT_TRUE(Stored("first-2", &row));
    ASSERT_EQ(AppContext::Instance().userDateDB->GetIsTwoWay(L"20031", two_way), 0);
    EXPECT_EQ(two_way, 1);
    EXPECT_FALSE(driver_->Visible(kBar));
  }

  // The box saying the store cannot write holds the window until the agent
  // closes it.
  ASSERT_NO_FATAL_FAILURE(CloseStoreNotice());
  ASSERT_NO_FATAL_FAILURE(SignInAgain());
  for (const wchar_t* list : {L"tourist_list_item", L"user_list_item"}) {
    EXPECT_NE(ui::SessionList::FindRow(static_cast<ui::ListBox*>(driver_->Find(list)), L"20031"), nullptr) << list;
  }
  const ui::SessionInfo* session = wnd_->FindSession(L"20031");
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->remark, L"顾客");
  EXPECT_EQ(Badge(L"20031"), L"2");
}

INSTANTIATE_TEST_SUITE_P(
    OneAtATimeAndInABurst, MainWndUnkeptContactTest,
    ::testing::Combine(::testing::Bool(), ::testing::Values(WrittenBy::kTick, WrittenBy::kExit)),
    [](const ::testing::TestParamInfo<std::tuple<bool, WrittenBy>>& info) {
      return std::string(std::get<0>(info.param) ? "InABurst" : "OneAtATime") + NameOf(std::get<1>(info.param));
    });

// With nothing else written meanwhile, the window's own tick tries the
// store again: while it still refuses, the message waits and the bar
// stays; once it takes writes, the record goes in and the bar goes.
TEST_F(MainWndUnkeptTest, TheWindowsTickWritesWhatWaitsOnceTheStoreTakesWrites) {
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  const std::string id = SendWhileFull("稍后补存");
  {
    orv_test::FileSizeLimit full(1);
    ASSERT_TRUE(full.active());
    wnd_->SendMessage(WM_TIMER, ui::MainWnd::kStoreRetryTimerId);
    full.Release();
  }
  ui::RecordRow row;
  EXPECT_FALSE(Stored(id, &row));
  EXPECT_TRUE(NotKeptMark(id));
  EXPECT_TRUE(BarSaysTheStoreCannotWrite());
  EXPECT_EQ(wnd_->StoreFaultNotices(), 1) << "told once while it lasts";

  wnd_->SendMessage(WM_TIMER, ui::MainWnd::kStoreRetryTimerId);
  EXPECT_TRUE(Stored(id, &row));
  EXPECT_FALSE(NotKeptMark(id));
  EXPECT_FALSE(driver_->Visible(kBar));
}

// A waiting message the service never acknowledged is written marked for
// resending, as it would have been stored at once.
TEST_F(MainWndUnkeptTest, AWaitingMessageNeverAcknowledgedIsWrittenMarkedForResending) {
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  peer_.chat_socket().SetAckMode(peer::AckMode::kDropped);
  const std::string id = SendWhileFull("没有回执");
  ASSERT_NE(Bubble(id), nullptr);
  ASSERT_NE(Bubble(id)->status_resend(), nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return Bubble(id)->status_resend()->IsVisible(); }));
  peer_.chat_socket().SetAckMode(peer::AckMode::kImmediate);
  Push(Text("20001", "after-full", "在吗"));
  ui::RecordRow row;
  ASSERT_TRUE(Stored(id, &row));
  EXPECT_TRUE(row.isResend);
}

// The service's word came after the watch gave up, while the record still
// waited: it is written without the mark the agent no longer sees.
TEST_F(MainWndUnkeptTest, AWaitingMessageAcknowledgedLateIsWrittenWithoutTheMark) {
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  peer_.chat_socket().SetAckMode(peer::AckMode::kHeld);
  const std::string id = SendWhileFull("回执来晚了");
  ASSERT_NE(Bubble(id), nullptr);
  ASSERT_NE(Bubble(id)->status_resend(), nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return Bubble(id)->status_resend()->IsVisible(); }));
  ASSERT_EQ(peer_.chat_socket().ReleaseHeldAcks(), 1);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return !Bubble(id)->status_resend()->IsVisible(); }));
  peer_.chat_socket().SetAckMode(peer::AckMode::kImmediate);
  Push(Text("20001", "after-late-ack", "在吗"));
  ui::RecordRow row;
  ASSERT_TRUE(Stored(id, &row));
  EXPECT_FALSE(row.isResend);
}

// The watch gave up while the record waited, so its mark missed the store,
// and the record was written before the window took the notice: the mark
// goes on the written record.
TEST_F(MainWndUnkeptTest, ATimeOutNoticeForARecordWrittenMeanwhileMarksTheRecord) {
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  const std::string id = SendWhileFull("刚写进去");
  Push(Text("20001", "write-now", "在吗"));
  ui::RecordRow row;
  ASSERT_TRUE(Stored(id, &row));
  ASSERT_FALSE(row.isResend);
  ASSERT_TRUE(ui::PostOwnedText(wnd_->GetHWND(), ui::WM_SEND_TIMEOUT, id));
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(Stored(id, &row));
  EXPECT_TRUE(row.isResend);
  EXPECT_TRUE(Bubble(id)->status_resend()->IsVisible());
}

// While the window signs out the store is gone: a text that comes then is
// shown, and nothing vouches for it.
TEST_F(MainWndUnkeptTest, WithoutAStoreNoReceiptVouchesForAText) {
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  ui::UserDateDB* db = AppContext::Instance().userDateDB;
  AppContext::Instance().userDateDB = nullptr;
  const bool pushed = peer_.chat_socket().Push(Text("20001", "no-store", "在吗")) == 1;
  const bool settled = ui::TestDriver::RunUntil([this] { return Bubbles("no-store") == 1; }) && Settle();
  AppContext::Instance().userDateDB = db;
  ASSERT_TRUE(pushed);
  ASSERT_TRUE(settled);
  EXPECT_EQ(Count(ReceiptIds(), "no-store"), 0);
  EXPECT_EQ(Count(ReadReceiptIds(), "no-store"), 0);
}

// An assigned customer's history is a write like any other: the store
// that could not keep it says so on the bar, and storing it when the
// service assigns the customer again ends that. The customer's contact,
// refused with the history, goes in with it.
TEST_F(MainWndUnkeptTest, AStoredHistoryEndsWhatTheBarSaysAndBringsItsContact) {
  SignInWith(0);
  const std::string content = R"({"fromName":"新顾客","imageIconUrl":"","msgString":"你好"})";
  peer_.state().SetHistory("20041", {{1, "20041", "hist-bar-1", content, 34, 1765400000000}});
  const std::string assign =
      peer::CustomerAssignedEnvelope(From("20041", "assign-bar"), "20041", pipeline_test::kAgent);
  PushWhileFull({assign}, false);
  EXPECT_TRUE(BarSaysTheStoreCannotWrite());
  Push(assign);
  ui::RecordRow row;
  ASSERT_TRUE(Stored("hist-bar-1", &row));
  EXPECT_FALSE(driver_->Visible(kBar));
  int two_way = 0;
  ASSERT_EQ(AppContext::Instance().userDateDB->GetIsTwoWay(L"20041", two_way), 0);
  EXPECT_EQ(two_way, 1);
}

// A received file whose download found no room on the disk is fetched
// again once the store takes writes again: in the open chat by its card,
// which shows the download, and in a chat not open on its own.
TEST_F(MainWndUnkeptTest, AReceivedFileThatFoundNoRoomIsFetchedOnceTheStoreWritesAgain) {
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  const std::string open_body(32 * 1024, 'o');
  const std::string closed_body(32 * 1024, 'c');
  Publish("/files/open-chat.pdf", open_body);
  Publish("/files/closed-chat.pdf", closed_body);
  PushWhileFull({peer::FileEnvelope(From("20001", "no-room-open"), "报价单.pdf", "32KB", "/files/open-chat.pdf", "顾客",
                                    kAvatar),
                 peer::FileEnvelope(From("20002", "no-room-closed"), "合同.pdf", "32KB", "/files/closed-chat.pdf",
                                    "顾客乙", kAvatar)},
                false);
  auto* card = dynamic_cast<ui::BubbleFile*>(Bubble("no-room-open"));
  ASSERT_NE(card, nullptr);
  const std::filesystem::path open_place = std::filesystem::u8path(card->GetFilePath());
  EXPECT_FALSE(std::filesystem::exists(open_place));
  EXPECT_EQ(card->FindSubControl(L"http_status")->GetText(), L"下载失败");
  EXPECT_EQ(peer_.state().CountRequests("/lumora/files/open-chat.pdf"), 1u);

  // The next record the store keeps: it writes again.
  Push(Text("20001", "room-again", "在吗"));
  ui::RecordRow row;
  ASSERT_TRUE(Stored("no-room-closed", &row));
  Tree content;
  ASSERT_TRUE(ParseJson(row.content, &content));
  const std::filesystem::path closed_place = std::filesystem::u8path(content.get<std::string>("filePath", ""));
  auto read = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  ASSERT_TRUE(ui::TestDriver::RunUntil(
      [&] {
        return !card->IsDownloading() && read(open_place) == open_body && read(closed_place) == closed_body &&
               wnd_->PendingChatWork() == 0;
      },
      main_wnd_test::kHangGuard));
  EXPECT_EQ(card->FindSubControl(L"http_status")->GetText(), L"下载完成");
  EXPECT_EQ(peer_.state().CountRequests("/lumora/files/open-chat.pdf"), 2u);
  EXPECT_EQ(peer_.state().CountRequests("/lumora/files/closed-chat.pdf"), 2u);
}

// A customer's message the agent saw while it waited for the store is
// stored read, once the store takes it, only on the service's
// acknowledgement of its read receipt: with a service that has stopped
// reading, an end right after the store wrote it leaves it unread.
TEST_F(MainWndUnkeptTest, ASeenWaitingMessageWrittenWhileTheServiceReadsNothingStaysUnreadAtTheEnd) {
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  PushWhileFull({Text("20001", "seen-full", "收到了")}, false);
  peer_.chat_socket().SetReadPace(0);
  wnd_->SendMessage(WM_TIMER, ui::MainWnd::kStoreRetryTimerId);
  ui::RecordRow row;
  ASSERT_TRUE(Stored("seen-full", &row));
  const Ended ended = EndClient(pipeline_test::EndWay::kEndOfSession);
  EXPECT_TRUE(ended.ReadWithoutReceipt().empty());
  EXPECT_EQ(ReadInFile(ended.file).count("seen-full"), 0u);
}

}  // namespace
