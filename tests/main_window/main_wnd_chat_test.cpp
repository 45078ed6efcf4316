// The chat list of the main window: messages the agent sends and receives
// in the open chat, in the window's own skin.

#include <gtest/gtest.h>

#include "chat_content/bubble_item.h"
#include "chat_content/bubble_text.h"
#include "chat_content/con_list.h"
#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_wnd_test_util.h"

namespace {

class MainWndChatTest : public main_wnd_test::MainWndTest {
 protected:
  // Signs in with three contacts and opens the chat of the first.
  ui::MainWnd* OpenChat(const std::wstring& id = L"20001") {
    StoreContacts(3);
    ui::MainWnd* wnd = SignIn();
    if (!wnd) return nullptr;
    auto* all = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
    ui::Control* row = all ? all->FindSubControl(id) : nullptr;
    EXPECT_NE(row, nullptr);
    wnd->SetSelectedRow(row);
    wnd->OpenSession();
    return wnd;
  }
  static bool Stored(const std::string& msg_id, ui::RecordRow* row) {
    ui::UserDateDB* db = AppContext::Instance().userDateDB;
    return db && db->SelectRecordByMsgId(nbase::UTF8ToUTF16(msg_id), *row);
  }
};

TEST_F(MainWndChatTest, TheSkinsChatListIsAConList) {
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  EXPECT_NE(wnd->GetChatList(), nullptr);
  EXPECT_EQ(dynamic_cast<ui::ConList*>(driver_->Find(L"chat_news_List")), wnd->GetChatList());
}

TEST_F(MainWndChatTest, SentMessagesShowAndAreStoredWithTheirKind) {
  ui::MainWnd* wnd = OpenChat();
  ASSERT_NE(wnd, nullptr);
  ui::ConList* list = wnd->GetChatList();
  ASSERT_NE(list, nullptr);
  struct Case {
    const char* name;
    std::wstring content;
    int given;  // the sender's kind, or the marker's
    int kind;
    std::wstring shown;
    bool bubble;
  };
  const Case cases[] = {
      {"text", L"你好", ui::MainWnd::kKindFromMarker, 0, L"你好", true},
      // Typed text that starts like a marker stays a text when the sender says so.
      {"typed marker", L"c[abc]", 0, 0, L"c[abc]", true},
      {"typed file marker", L"o[x]", 0, 0, L"o[x]", true},
      {"file marker alone", L"o[", ui::MainWnd::kKindFromMarker, 5, L"", true},
      {"order card given", LR"({"orderNo":"1"})", 8, 8, LR"({"orderNo":"1"})", true},
      {"picture in capitals", LR"(c[{"filePath":"/p/A.PNG"}])", ui::MainWnd::kKindFromMarker, 1,
       LR"({"filePath":"/p/A.PNG"})", true},
  };
  int seq = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = std::string("sent-") + c.name;
    wnd->ShowSentMessage(c.content, L"20001", id, c.given);
    const ui::MessageInfo& shown = wnd->GetRecentMessages().back();
    EXPECT_EQ(shown.MsgId, nbase::UTF8ToUTF16(id));
    EXPECT_EQ(shown.msgType, c.kind);
    EXPECT_EQ(shown.content, c.shown);
    EXPECT_EQ(shown.seq, seq++);
    EXPECT_TRUE(shown.isOwn);
    EXPECT_TRUE(shown.isRecent);
    EXPECT_TRUE(shown.receipt);
    EXPECT_GT(shown.timeStamp, 0);
    // Every kind sent here has its bubble.
    EXPECT_EQ(list->FindBubble(shown.MsgId) != nullptr, c.bubble);
    ui::RecordRow row;
    ASSERT_TRUE(Stored(id, &row));
    EXPECT_EQ(row.msgType, c.kind);
    EXPECT_EQ(nbase::UTF8ToUTF16(row.content), c.shown);
    EXPECT_EQ(row.destId, "20001");
    EXPECT_EQ(row.fromId, "10001");
    EXPECT_TRUE(row.isSend);
    EXPECT_FALSE(row.isRead);
  }
}

TEST_F(MainWndChatTest, ABubbleShowsEvenWhenItsRecordCannotBeStored) {
  ui::MainWnd* wnd = OpenChat();
  ASSERT_NE(wnd, nullptr);
  // The bubble comes first, then the record.
  ui::UserDateDB* db = AppContext::Instance().userDateDB;
  AppContext::Instance().userDateDB = nullptr;
  wnd->ShowSentMessage(L"在吗", L"20001", "unstored");
  AppContext::Instance().userDateDB = db;
  EXPECT_NE(wnd->GetChatList()->FindBubble(L"unstored"), nullptr);
  ui::RecordRow row;
  EXPECT_FALSE(Stored("unstored", &row));
}

TEST_F(MainWndChatTest, AMessageToAChatThatIsNotOpenIsOnlyStored) {
  ui::MainWnd* wnd = OpenChat(L"20001");
  ASSERT_NE(wnd, nullptr);
  const std::size_t shown = wnd->GetRecentMessages().size();
  // An automatic reply to another customer.
  wnd->ShowSentMessage(L"您好，稍后回复您", L"20002", "auto-reply");
  EXPECT_EQ(wnd->GetRecentMessages().size(), shown);
  EXPECT_EQ(wnd->GetChatList()->FindBubble(L"auto-reply"), nullptr);
  ui::RecordRow row;
  ASSERT_TRUE(Stored("auto-reply", &row));
  EXPECT_EQ(row.destId, "20002");
  // A peer without a session: nothing at all.
  wnd->ShowSentMessage(L"x", L"99999", "nobody");
  EXPECT_FALSE(Stored("nobody", &row));
}

TEST_F(MainWndChatTest, ChatsWithoutReceiptShowNoReadLabel) {
  ui::MainWnd* wnd = OpenChat();
  ASSERT_NE(wnd, nullptr);
  wnd->ShowSentMessage(L"有回执", L"20001", "with");
  wnd->FindSession(L"20001")->isTwoWay = 6;
  wnd->ShowSentMessage(L"无回执", L"20001", "without");
  ui::BubbleItem* with = wnd->GetChatList()->FindBubble(L"with");
  ui::BubbleItem* without = wnd->GetChatList()->FindBubble(L"without");
  ASSERT_NE(with, nullptr);
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(with->status_reload()->GetText(), L"未读");
  EXPECT_TRUE(without->status_reload()->GetText().empty());
  EXPECT_FALSE(wnd->FindRecentMessage(L"without")->receipt);
}

TEST_F(MainWndChatTest, ReceivedMessagesShowWithTheTimeTheyArrived) {
  ui::MainWnd* wnd = OpenChat();
  ASSERT_NE(wnd, nullptr);
  ui::SessionInfo* customer = wnd->FindSession(L"20001");
  customer->nickname = L"小明";
  customer->remark = L"老客户";
  customer->headPath = L"/heads/20001.png";
  // The chat may hold stored messages of this minute: start the time
  // context afresh, as a newly opened chat does.
  wnd->GetChatList()->monthDay = wnd->GetChatList()->hourMinute = 0;
  const int seq = wnd->GetRecentMessages().empty() ? 0 : wnd->GetRecentMessages().back().seq + 1;
  wnd->ShowReceivedMessage(L"请问发货了吗", L"20001", L"10001", 0, "in-1");
  const ui::MessageInfo* message = wnd->FindRecentMessage(L"in-1");
  ASSERT_NE(message, nullptr);
  EXPECT_FALSE(message->isOwn);
  EXPECT_EQ(message->senderName, L"老客户");
  EXPECT_EQ(message->headImage.get(), L"/heads/20001.png");
  EXPECT_EQ(message->seq, seq);
  EXPECT_GT(message->timeStamp, 0);
  ui::BubbleItem* bubble = wnd->GetChatList()->FindBubble(L"in-1");
  ASSERT_NE(bubble, nullptr);
  // The first message of the chat shows its time, which is not empty.
  EXPECT_TRUE(bubble->msg_time()->IsVisible());
  EXPECT_FALSE(bubble->msg_time()->GetText().empty());
  EXPECT_EQ(bubble->msg_header_button()->GetBkImage(), L"/heads/20001.png");

  // Unknown sender or receiver: nothing.
  wnd->ShowReceivedMessage(L"?", L"99999", L"10001", 0, "in-2");
  EXPECT_EQ(wnd->FindRecentMessage(L"in-2"), nullptr);
  customer->remark.clear();
  wnd->ShowReceivedMessage(L"好的", L"20001", L"10001", 0, "in-3");
  ASSERT_NE(wnd->FindRecentMessage(L"in-3"), nullptr);
  EXPECT_EQ(wnd->FindRecentMessage(L"in-3")->senderName, L"小明");
  EXPECT_EQ(wnd->FindRecentMessage(L"in-3")->seq, seq + 1);
  // Every message of one sender holds the one copy of their picture's path.
  EXPECT_EQ(&wnd->FindRecentMessage(L"in-3")->headImage.get(), &message->headImage.get());
}

TEST_F(MainWndChatTest, RenderingAMessageTextFillsItsBubbleAgain) {
  ui::MainWnd* wnd = OpenChat();
  ASSERT_NE(wnd, nullptr);
  wnd->ShowReceivedMessage(L"第一遍", L"20001", L"10001", 0, "render-1");
  ui::MessageInfo copy = *wnd->FindRecentMessage(L"render-1");
  copy.content = L"第二遍f[abc]";
  wnd->RenderMessageText(copy);
  auto* bubble = dynamic_cast<ui::BubbleText*>(wnd->GetChatList()->FindBubble(L"render-1"));
  ASSERT_NE(bubble, nullptr);
  // A malformed face code stays as text.
  EXPECT_EQ(bubble->GetTextEdit()->GetText(), L"第二遍f[abc]");
  // Nothing happens for a message the chat does not show.
  copy.MsgId = L"not-shown";
  wnd->RenderMessageText(copy);
  EXPECT_EQ(bubble->GetTextEdit()->GetText(), L"第二遍f[abc]");
}

TEST_F(MainWndChatTest, OpeningAChatShowsItsStoredMessagesAsBubbles) {
  StoreContacts(3);
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ui::UserDateDB* db = AppContext::Instance().userDateDB;
  ASSERT_NE(db, nullptr);
  const char* ids[] = {"stored-1", "stored-2"};
  for (const char* id : ids) {
    ui::RecordRow row;
    row.fromId = "20003";
    row.destId = "10001";
    row.MsgId = id;
    row.content = "以前的消息";
    row.Date = "26-05-03";
    row.Time = "10:05";
    row.timeStamp = 1777777777000LL;
    row.msgType = 0;
    ASSERT_TRUE(db->InsertRecord(row));
  }
  // An own message the service never acknowledged.
  ui::RecordRow unacknowledged;
  unacknowledged.fromId = "10001";
  unacknowledged.destId = "20003";
  unacknowledged.MsgId = "stored-3";
  unacknowledged.content = "没送到的消息";
  unacknowledged.Date = "26-05-03";
  unacknowledged.Time = "10:06";
  unacknowledged.timeStamp = 1777777837000LL;
  unacknowledged.msgType = 0;
  ASSERT_TRUE(db->InsertRecord(unacknowledged));
  ASSERT_TRUE(db->UpdateIsResend("stored-3", true));
  auto* all = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
  wnd->SetSelectedRow(all->FindSubControl(L"20003"));
  wnd->OpenSession();
  for (const char* id : {"stored-1", "stored-2", "stored-3"}) {
    SCOPED_TRACE(id);
    ui::BubbleItem* bubble = wnd->GetChatList()->FindBubble(nbase::UTF8ToUTF16(id));
    ASSERT_NE(bubble, nullptr);
    const bool own = std::string(id) == "stored-3";
    EXPECT_EQ(bubble->IsRight(), own);
    ASSERT_NE(bubble->status_resend(), nullptr);
    EXPECT_EQ(bubble->status_resend()->IsVisible(), own) << "only the unacknowledged message shows the resend mark";
  }
}

}  // namespace
