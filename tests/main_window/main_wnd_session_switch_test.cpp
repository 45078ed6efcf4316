// Opening a customer's chat from its row or a search result: drafts kept
// and brought back, the tools locked for a transferred customer, older
// history pages above the first message.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "chat_content/bubble_item.h"
#include "chat_content/con_list.h"
#include "core/app_context.h"
#include "core/json_util.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/surface_test_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/rich_edit.h"
#include "main_window/pipeline_test_util.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_state.h"

namespace {

using pipeline_test::kAvatar;

class MainWndSessionSwitchTest : public pipeline_test::PipelineTest {
 protected:
  ui::RichEdit* Input() { return dynamic_cast<ui::RichEdit*>(wnd_->FindControl(L"input_edit")); }
  // Records of the chat with customer, oldest first, a second apart, named
  // by prefix and their number.
  void StoreHistory(const std::string& customer, int count, const std::string& prefix = "page-") {
    ui::UserDateDB* db = AppContext::Instance().userDateDB;
    for (int i = 0; i < count; ++i) {
      ui::RecordRow row;
      row.fromId = i % 2 ? pipeline_test::kAgent : customer;
      row.destId = i % 2 ? customer : pipeline_test::kAgent;
      row.fromName = "x";
      row.MsgId = prefix + std::to_string(i);
      row.content = "第" + std::to_string(i) + "条";
      row.msgType = 0;
      row.Date = "26-12-01";
      row.Time = "10:00";
      row.isRead = true;
      row.isResend = i == 3;
      row.timeStamp = 1764600000000 + i * 1000;
      ASSERT_TRUE(db->InsertRecord(row));
    }
  }
  // The open chat's box and tools, as a hand-over leaves them.
  void ExpectLocked(bool locked) {
    EXPECT_EQ(driver_->Enabled(L"input_edit"), !locked);
    EXPECT_EQ(driver_->Visible(L"btn_switch"), !locked);
    // A locked tool looks it: its text is drawn well lighter than that of
    // 文件, which stays open.
    wnd_->PaintNow();
    const int open_ink = ui_test::DarkestIn(wnd_, driver_->Find(L"btn_file")->GetPos());
    for (const wchar_t* tool : {L"btn_face", L"btn_image", L"btn_capture", L"btn_video", L"btn_automatic_reply"}) {
      EXPECT_EQ(driver_->Enabled(tool), !locked) << nbase::UTF16ToUTF8(tool);
      const int ink = ui_test::DarkestIn(wnd_, driver_->Find(tool)->GetPos());
      if (locked) {
        EXPECT_GE(ink, open_ink + 40) << nbase::UTF16ToUTF8(tool);
      } else {
        EXPECT_LE(ink, open_ink + 10) << nbase::UTF16ToUTF8(tool);
      }
    }
  }
  // The boxes that told the agent a chat is handed over: the kit's box,
  // which stays until the agent closes it.
  static std::size_t TransferredBoxes() {
    std::size_t boxes = 0;
    for (const auto& call : ui::GetHeadlessPlatform()->GetMessageBoxCalls()) {
      boxes += call.text == L"用户已转接，无法发送!" && call.caption == L"提示";
    }
    return boxes;
  }
  std::vector<std::wstring> BubbleNames() {
    std::vector<std::wstring> names;
    for (ui::Control* item : wnd_->GetChatList()->GetItems()) names.push_back(item->GetName());
    return names;
  }
};

TEST_F(MainWndSessionSwitchTest, ADraftIsKeptWithItsPreviewAndComesBack) {
  SignInWith(3);
  Open(L"20001");
  const std::wstring preview_before = Preview(L"20001");
  Input()->SetText(L"abcdefghijklmnopqrst");
  Open(L"20002");
  EXPECT_EQ(Preview(L"20001"), L"[草稿] abcdefghijklmnopqrs...");
  EXPECT_EQ(Input()->GetText(), L"");
  // Leaving an empty box makes no draft.
  Open(L"20001");
  EXPECT_EQ(Input()->GetText(), L"abcdefghijklmnopqrst");
  EXPECT_EQ(Preview(L"20001"), preview_before);
  EXPECT_EQ(wnd_->FindDraft(L"20001"), nullptr);
  EXPECT_EQ(wnd_->FindDraft(L"20002"), nullptr);
}

TEST_F(MainWndSessionSwitchTest, ATransferredCustomerLocksTheToolsAndAMissingRowDoesNot) {
  SignInWith(3);
  ASSERT_EQ(AppContext::Instance().userDateDB->UpdateContact(L"20002", L"isTwoWay", 0), 0);
  const std::size_t boxes = TransferredBoxes();
  Open(L"20002");
  EXPECT_EQ(TransferredBoxes(), boxes + 1);
  ExpectLocked(true);
  // A customer whose contact row could not be stored is still the
  // agent's; the message that could not be stored is shown all the same.
  ui::UserDateDB* db = AppContext::Instance().userDateDB;
  AppContext::Instance().userDateDB = nullptr;
  Push(peer::TextEnvelope(From("20050"), "新来的", "顾客", kAvatar));
  AppContext::Instance().userDateDB = db;
  EXPECT_EQ(Preview(L"20050"), L"新来的");
  EXPECT_EQ(Badge(L"20050"), L"1");
  int two_way = -1;
  ASSERT_EQ(db->GetIsTwoWay(L"20050", two_way), 101);
  Open(L"20050");
  EXPECT_EQ(TransferredBoxes(), boxes + 1);
  EXPECT_TRUE(driver_->Enabled(L"input_edit"));
  Open(L"20001");
  ExpectLocked(false);
}

// A handed-over customer the service assigns again was locked in the open
// chat until the agent opened another chat and came back.
TEST_F(MainWndSessionSwitchTest, AHandedOverCustomerAssignedAgainUnlocksItsOpenChatAtOnce) {
  SignInWith(3);
  ASSERT_EQ(AppContext::Instance().userDateDB->UpdateContact(L"20002", L"isTwoWay", 0), 0);
  Open(L"20002");
  ExpectLocked(true);
  const std::string said = R"({"fromName":"小林","imageIconUrl":"","msgString":"我又来了"})";
  for (const char* customer : {"20003", "20002"}) {
    peer_.state().SetHistory(customer, {{1, customer, std::string("again-") + customer, said, 34, 1765400001000}});
  }
  // Another customer's assignment leaves the open chat as it is.
  Push(peer::CustomerAssignedEnvelope(From("20003", "assign-20003"), "20003", pipeline_test::kAgent));
  ui::RecordRow kept;
  ASSERT_TRUE(Stored("again-20003", &kept));
  ExpectLocked(true);
  Push(peer::CustomerAssignedEnvelope(From("20002", "assign-20002"), "20002", pipeline_test::kAgent));
  ASSERT_TRUE(Stored("again-20002", &kept));
  EXPECT_EQ(wnd_->GetOpenSessionId(), L"20002");
  ExpectLocked(false);
  // Opened again, it stays open to the agent.
  const std::size_t boxes = TransferredBoxes();
  Open(L"20001");
  Open(L"20002");
  ExpectLocked(false);
  EXPECT_EQ(TransferredBoxes(), boxes);
}

TEST_F(MainWndSessionSwitchTest, ASearchResultNamingNoSessionOpensNothing) {
  SignInWith(3);
  Open(L"20001");
  auto* results = dynamic_cast<ui::ListBox*>(wnd_->FindControl(L"searchList"));
  ASSERT_NE(results, nullptr);
  auto* gone = new ui::ListContainerElement;
  gone->SetName(L"29999");
  gone->SetDataID(L"searchList");
  results->Add(gone);
  ui::EventArgs args;
  args.Type = ui::kEventClick;
  args.pSender = gone;
  EXPECT_TRUE(wnd_->OnSearchResultClick(&args));
  EXPECT_EQ(wnd_->GetOpenSessionId(), L"20001");
  EXPECT_EQ(results->GetCount(), 1u);
  // Nor does a row of another list that names no session (an agent).
  ui::ListContainerElement agent;
  agent.SetName(L"10004");
  agent.SetDataID(L"SwitchList");
  args.pSender = &agent;
  EXPECT_TRUE(wnd_->OnSessionRowClick(&args));
  EXPECT_EQ(wnd_->GetOpenSessionId(), L"20001");

  auto* found = new ui::ListContainerElement;
  found->SetName(L"20002");
  found->SetDataID(L"searchList");
  results->Add(found);
  args.pSender = found;
  EXPECT_FALSE(wnd_->OnSearchResultClick(&args));
  EXPECT_EQ(wnd_->GetOpenSessionId(), L"20002");
  EXPECT_EQ(results->GetCount(), 0u);
}

TEST_F(MainWndSessionSwitchTest, OlderPagesComeAboveOldestFirstUntilNoneIsLeft) {
  // A customer no other test of this program writes to.
  SignInWith(5);
  StoreHistory("20005", 25);
  Open(L"20005");
  ui::ConList* list = wnd_->GetChatList();
  ASSERT_EQ(list->GetCount(), 10u);
  EXPECT_EQ(BubbleNames().front(), L"page-15");
  wnd_->PaintNow();
  const std::size_t pages[] = {20, 25, 25};
  for (std::size_t expected : pages) {
    SCOPED_TRACE(expected);
    list->SetScrollPos(ui::CSize(0, 0));
    ui::Control* old_first = list->GetItemAt(0);
    ASSERT_TRUE(driver_->Wheel(L"chat_news_List", 120));
    wnd_->PaintNow();
    ASSERT_EQ(list->GetCount(), expected);
    std::vector<std::wstring> names = BubbleNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
      EXPECT_EQ(names[i], L"page-" + std::to_wstring(25 - expected + i)) << i;
    }
    // The agent keeps reading where they were: the message that was first
    // is still in view.
    if (expected != 25 || old_first != list->GetItemAt(0)) {
      const ui::UiRect view = list->GetPos();
      const ui::UiRect first = old_first->GetPos();
      EXPECT_LT(first.top, view.bottom);
      EXPECT_GT(first.bottom, view.top);
    }
  }
  // A message never acknowledged shows its mark on an older page too.
  ui::BubbleItem* marked = list->FindBubble(L"page-3");
  ASSERT_NE(marked, nullptr);
  ASSERT_NE(marked->status_resend(), nullptr);
  EXPECT_TRUE(marked->status_resend()->IsVisible());
  EXPECT_EQ(wnd_->GetRecentMessages().size(), 25u);
  EXPECT_EQ(wnd_->GetRecentMessages().front().MsgId, L"page-0");
}

// A message deleted from the open chat takes no other with it: the next
// older page begins right above the oldest message shown, whichever was
// deleted.
TEST_F(MainWndSessionSwitchTest, AfterADeleteTheOlderPageBeginsAboveTheOldestShown) {
  const struct {
    const char* customer;
    int deleted;
  } cases[] = {{"20161", 20}, {"20162", 15}, {"20163", 24}};
  std::vector<ui::SessionInfo> customers;
  for (const auto& c : cases) {
    ui::SessionInfo customer;
    customer.Id = nbase::UTF8ToUTF16(c.customer);
    customers.push_back(customer);
  }
  StoreContacts(customers);
  SignInWith(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.customer);
    const std::string prefix = std::string("del") + c.customer + "-";
    StoreHistory(c.customer, 25, prefix);
    Open(nbase::UTF8ToUTF16(c.customer));
    ui::ConList* list = wnd_->GetChatList();
    ASSERT_EQ(list->GetCount(), 10u);
    const std::wstring deleted = nbase::UTF8ToUTF16(prefix + std::to_string(c.deleted));
    ASSERT_NE(list->FindBubble(deleted), nullptr);
    list->FindBubble(deleted)->Notify(ui::kBubbleDelete);
    wnd_->PaintNow();
    list->SetScrollPos(ui::CSize(0, 0));
    ASSERT_TRUE(driver_->Wheel(L"chat_news_List", 120));
    std::vector<std::wstring> expected;
    for (int i = 5; i < 25; ++i) {
      if (i != c.deleted) expected.push_back(nbase::UTF8ToUTF16(prefix + std::to_string(i)));
    }
    EXPECT_EQ(BubbleNames(), expected);
  }
}

// Texts the service stamps with the same receive time show in the order
// they arrived, as they come in and when the chat is opened again.
TEST_F(MainWndSessionSwitchTest, TextsOfOneMillisecondShowInArrivalOrderLiveAndReopened) {
  ui::SessionInfo customer;
  customer.Id = L"20151";
  StoreContacts({customer});
  SignInWith(3);
  Open(L"20151");
  // Arrival order differs from the ids' order.
  const std::vector<std::wstring> arrival = {L"tie-c", L"tie-a", L"tie-d", L"tie-b"};
  for (const std::wstring& id : arrival) {
    peer::EnvelopeHead head = From("20151", nbase::UTF16ToUTF8(id));
    head.receive_time = 1765000000000;
    Push(peer::TextEnvelope(head, "同一毫秒", "顾客", kAvatar));
  }
  auto tied = [this] {
    std::vector<std::wstring> names;
    for (const std::wstring& name : BubbleNames()) {
      if (name.rfind(L"tie-", 0) == 0) names.push_back(name);
    }
    return names;
  };
  EXPECT_EQ(tied(), arrival) << "as they came";
  Open(L"20001");
  Open(L"20151");
  EXPECT_EQ(tied(), arrival) << "opened again";
}

// Opening a chat tells the customer that every waiting message was read:
// one read receipt per message, in the order they came, each once (the
// opened page lists the newest of them again), and none for a message the
// store never kept; each is stored as read once its receipt has left.
TEST_F(MainWndSessionSwitchTest, ReadReceiptsOfAnOpenedChatLeaveInOrderOnceEachForKeptMessagesOnly) {
  using boost::property_tree::ptree;
  std::mutex lock;
  std::vector<std::string> receipted;
  peer::LinkEvents events;
  events.opened = [](peer::LinkId, const std::string&) {};
  events.received = [&](peer::LinkId, const std::string& text) {
    ptree frame;
    if (!ParseJson(text, &frame) || frame.get<int>("messageType", 0) != 33) return;
    ptree content;
    if (!ParseJson(frame.get<std::string>("content", ""), &content) || content.empty()) return;
    const std::string id = content.front().second.get<std::string>("id", "");
    std::lock_guard<std::mutex> guard(lock);
    receipted.push_back(id);
  };
  // Only links opened after this report their frames.
  peer_.chat_socket().SetLinkEvents(events);
  ui::SessionInfo customer;
  customer.Id = L"20171";
  StoreContacts({customer});
  SignInWith(3);
  Open(L"20001");
  std::vector<std::string> waiting;
  for (int i = 0; i < 25; ++i) {
    waiting.push_back("wait-" + std::to_string(i));
    Push(peer::TextEnvelope(From("20171", waiting.back()), "等待 " + std::to_string(i), "顾客", kAvatar));
    if (i == 12) {
      // One the store cannot keep: it waits on the badge all the same.
      ui::UserDateDB* db = AppContext::Instance().userDateDB;
      AppContext::Instance().userDateDB = nullptr;
      Push(peer::TextEnvelope(From("20171", "wait-lost"), "没存下", "顾客", kAvatar));
      AppContext::Instance().userDateDB = db;
    }
  }
  ASSERT_EQ(Badge(L"20171"), L"26");
  Open(L"20171");
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(peer_.chat_socket().WaitUntil(
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        return receipted.size() >= waiting.size();
      },
      main_wnd_test::kHangGuard));
  ui::TestDriver::Pump();
  peer_.chat_socket().SetLinkEvents({});
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(receipted, waiting);
  for (const std::string& id : waiting) {
    ui::RecordRow row;
    ASSERT_TRUE(Stored(id, &row)) << id;
    EXPECT_TRUE(row.isRead) << id;
  }
}

TEST_F(MainWndSessionSwitchTest, TheOpenedCustomersOrdersFillTheListsByStatus) {
  SignInWith(3);
  std::size_t all = 0, unpaid = 0, unshipped = 0, refund = 0;
  for (const peer::PeerOrder& order : peer_.state().Orders()) {
    if (order.customer_id != "20001") continue;
    ++all;
    unpaid += order.order_status == 1;
    unshipped += order.order_status == 3;
    refund += order.order_status == 5 || order.order_status == 8;
  }
  ASSERT_GT(all, 1u);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  auto count = [this](const wchar_t* name) {
    auto* list = dynamic_cast<ui::ListBox*>(wnd_->FindControl(name));
    return list ? list->GetCount() : 99u;
  };
  EXPECT_EQ(count(L"list_all_order"), all);
  EXPECT_EQ(count(L"list_unpid_order"), unpaid);
  EXPECT_EQ(count(L"list_unshipped_order"), unshipped);
  EXPECT_EQ(count(L"list_refund_order"), refund);
  // Another chat's orders replace them.
  Open(L"20002");
  ASSERT_TRUE(Settle());
  std::size_t others = 0;
  for (const peer::PeerOrder& order : peer_.state().Orders()) others += order.customer_id == "20002";
  EXPECT_EQ(count(L"list_all_order"), others);
}

}  // namespace
