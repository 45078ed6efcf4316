// The receiving road under stress: bursts mixing good envelopes with texts
// that are no envelope at all, and a link that drops and comes back.

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "chat_content/con_list.h"
#include "connection/receive_queue.h"
#include "core/app_context.h"
#include "core/file_size_limit_test_util.h"
#include "core/json_util.h"
#include "core/service_settings.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/base/string_util.h"
#include "main_window/main_wnd_test_util.h"
#include "main_window/pipeline_test_util.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_state.h"

namespace {

using pipeline_test::kAvatar;
using Tree = boost::property_tree::ptree;
using std::chrono::milliseconds;

class MainWndReceiveBurstTest : public pipeline_test::PipelineTest {};

TEST_F(MainWndReceiveBurstTest, ABurstHandlesEachGoodEnvelopeOnceInOrderAndSkipsTheRest) {
  SignInWith(3);
  Open(L"20001");
  const std::string picture = Publish("/pic/burst.png", "burst picture");
  std::vector<std::string> texts;
  std::vector<std::string> good;
  for (int i = 0; i < 60; ++i) {
    const std::string id = "b-" + std::to_string(i);
    switch (i % 6) {
      case 0:
        texts.push_back("{not json " + std::to_string(i));
        break;
      case 1:
        // A chat kind without its message id, and one with an id that is no number.
        texts.push_back(R"({"messageType":34,"fromId":"20001","destId":"10001","fromType":1,"content":"{\"msgString\":\"x\"}"})");
        break;
      case 2: {
        peer::EnvelopeHead head = From("2000x", id + "-bad");
        texts.push_back(peer::TextEnvelope(head, "坏的", "顾客", kAvatar));
        break;
      }
      case 3:
        texts.push_back(peer::MakeEnvelope(77, From("20001", id + "-unknown"), std::string("{}")));
        break;
      case 4: {
        peer::EnvelopeHead head = From("20001", id);
        head.send_time = 1765600000000 + i;
        texts.push_back(peer::PictureEnvelope(head, picture, "顾客", kAvatar));
        good.push_back(id);
        break;
      }
      default:
        texts.push_back(peer::TextEnvelope(From("20001", id), "好的" + std::to_string(i), "顾客", kAvatar));
        good.push_back(id);
        break;
    }
  }
  // One envelope over the size limit.
  texts.push_back(peer::TextEnvelope(From("20001", "huge"), std::string(1100 * 1024, 'a'), "顾客", kAvatar));
  ASSERT_EQ(peer_.chat_socket().PushAll(texts), 1);
  ASSERT_EQ(peer_.chat_socket().PushBinary(std::string("\x00\x01\x02", 3)), 1);
  ASSERT_TRUE(Settle(milliseconds(30000 * nbase::kSanitizerSlowdown)));

  // Every good one, once, in the order sent.
  std::vector<std::wstring> shown;
  for (const ui::MessageInfo& message : wnd_->GetRecentMessages()) {
    if (message.MsgId.rfind(L"b-", 0) == 0) shown.push_back(message.MsgId);
  }
  ASSERT_EQ(shown.size(), good.size());
  for (std::size_t i = 0; i < good.size(); ++i) EXPECT_EQ(shown[i], nbase::UTF8ToUTF16(good[i])) << i;
  ui::RecordRow row;
  EXPECT_FALSE(Stored("huge", &row));
  // Receipts: each good one and the unknown kinds; no texts that could not be read.
  std::multiset<std::string> receipted;
  for (const Tree& frame : FramesOf(999)) receipted.insert(pipeline_test::ContentOf(frame).get<std::string>("msgId"));
  for (const std::string& id : good) EXPECT_EQ(receipted.count(id), 1u) << id;
  EXPECT_EQ(receipted.count("b-3-unknown"), 1u);
  EXPECT_EQ(ui::ReceiveQueue::Instance().Size(), 0u);
}

// A burst is stored in one commit; a delivery receipt tells the service the
// message is kept, so none may leave before the commit that keeps it.
TEST_F(MainWndReceiveBurstTest, NoReceiptOfABurstLeavesBeforeItsRecordIsCommitted) {
  // Another connection sees committed rows only.
  ndb::SQLiteDB reader;
  std::mutex lock;
  std::vector<std::string> receipted, kept_before_receipt;
  peer::LinkEvents events;
  events.opened = [](peer::LinkId, const std::string&) {};
  events.received = [&](peer::LinkId, const std::string& text) {
    Tree frame;
    if (!ParseJson(text, &frame) || frame.get<int>("messageType", 0) != 999) return;
    const std::string id = pipeline_test::ContentOf(frame).get<std::string>("msgId", "");
    std::lock_guard<std::mutex> guard(lock);
    if (!reader.IsValid()) return;
    ndb::SQLiteStatement stmt(reader, "SELECT 1 FROM record WHERE MsgId=?");
    stmt.BindText(1, id);
    if (stmt.Step() == ndb::kSqliteRow) kept_before_receipt.push_back(id);
    receipted.push_back(id);
  };
  // Only links opened after this report their frames.
  peer_.chat_socket().SetLinkEvents(events);
  SignInWith(3);
  Open(L"20001");
  {
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_TRUE(reader.Open(AppContext::Instance().userDateDB->dbPath(), ui::ServiceSettings::Instance().user_db_key));
    // The key is derived on the first read, not during the burst.
    ASSERT_EQ(reader.Exec("SELECT count(*) FROM record"), ndb::kSqliteOk);
    receipted.clear();
    kept_before_receipt.clear();
  }
  std::vector<std::string> texts;
  for (int i = 0; i < 40; ++i) {
    texts.push_back(peer::TextEnvelope(From("20001", "kept-" + std::to_string(i)), "第" + std::to_string(i) + "条",
                                       "顾客", kAvatar));
  }
  ASSERT_EQ(peer_.chat_socket().PushAll(texts), 1);
  // All of them wait before the window takes any: one burst.
  ASSERT_TRUE(peer_.chat_socket().WaitUntil([&] { return ui::ReceiveQueue::Instance().Size() == texts.size(); },
                                            main_wnd_test::kHangGuard));
  ASSERT_TRUE(Settle(milliseconds(20000 * nbase::kSanitizerSlowdown)));
  ASSERT_TRUE(peer_.chat_socket().WaitUntil(
      [&] {
        std::lock_guard<std::mutex> guard(lock);
        return receipted.size() >= texts.size();
      },
      main_wnd_test::kHangGuard));
  peer_.chat_socket().SetLinkEvents({});
  std::lock_guard<std::mutex> guard(lock);
  EXPECT_EQ(kept_before_receipt, receipted);
  EXPECT_EQ(receipted.size(), texts.size());
}

// A receipt tells the service the message is kept. When the disk refuses
// every write, texts are shown all the same, but no receipt leaves for
// them, neither a client receipt nor a read receipt, whether they came one
// at a time or in a burst, and the agent is told once. The service sends
// them again; once the disk takes writes each is stored, shown once and
// receipted once.
TEST_F(MainWndReceiveBurstTest, NoReceiptLeavesForATextTheStoreCouldNotKeep) {
  SignInWith(3);
  Open(L"20001");
  ASSERT_TRUE(Settle());
  // The open chat's customer and another one, alone and in a burst.
  const struct {
    const char* customer;
    const char* id;
    bool burst;
  } texts[] = {
      // The first two come one at a time.
      {"20001", "full-1", false}, {"20002", "full-2", false}, {"20001", "full-3", true},
      {"20002", "full-4", true},  {"20001", "full-5", true},  {"20001", "full-6", true},
  };
  auto envelope = [](const char* customer, const char* id) {
    return peer::TextEnvelope(From(customer, id), std::string("存不下 ") + id, "顾客", kAvatar);
  };
  {
    orv_test::FileSizeLimit full(1);
    ASSERT_TRUE(full.active());
    std::vector<std::string> burst;
    for (const auto& text : texts) {
      if (text.burst) burst.push_back(envelope(text.customer, text.id));
    }
    // The first one tells the agent, in a box over the window.
    ASSERT_EQ(peer_.chat_socket().Push(envelope(texts[0].customer, texts[0].id)), 1);
    ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return wnd_->StoreFaultNotices() == 1; }, main_wnd_test::kHangGuard));
    ui::Window* box = main_wnd_test::FindWindowOfClass(L"MsgBox", true);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->FindControl(L"content"), nullptr);
    EXPECT_NE(box->FindControl(L"content")->GetText().find(L"无法保存"), std::wstring::npos);
    ASSERT_TRUE(Settle());
    Push(envelope(texts[1].customer, texts[1].id));
    ASSERT_EQ(peer_.chat_socket().PushAll(burst), 1);
    // All of them wait before the window takes any: one burst.
    const bool queued = peer_.chat_socket().WaitUntil(
        [&] { return ui::ReceiveQueue::Instance().Size() == burst.size(); }, main_wnd_test::kHangGuard);
    const bool settled = Settle();
    full.Release();
    ASSERT_TRUE(queued);
    ASSERT_TRUE(settled);
  }
  auto count = [](const std::vector<std::string>& ids, const std::string& id) {
    return std::count(ids.begin(), ids.end(), id);
  };
  auto bubbles = [this](const std::string& id) {
    int n = 0;
    for (ui::Control* item : wnd_->GetChatList()->GetItems()) n += item->GetName() == nbase::UTF8ToUTF16(id);
    return n;
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text.id);
    ui::RecordRow row;
    EXPECT_FALSE(Stored(text.id, &row));
    EXPECT_EQ(count(ReceiptIds(), text.id), 0);
    EXPECT_EQ(count(ReadReceiptIds(), text.id), 0);
    EXPECT_EQ(bubbles(text.id), std::string(text.customer) == "20001" ? 1 : 0) << "shown all the same";
  }
  EXPECT_EQ(wnd_->StoreFaultNotices(), 1) << "told once";

  std::vector<std::string> again;
  for (const auto& text : texts) again.push_back(envelope(text.customer, text.id));
  Push(again);
  for (const auto& text : texts) {
    SCOPED_TRACE(text.id);
    ui::RecordRow row;
    EXPECT_TRUE(Stored(text.id, &row));
    EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return count(ReceiptIds(), text.id) == 1; }));
    const bool open = std::string(text.customer) == "20001";
    EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return count(ReadReceiptIds(), text.id) == (open ? 1 : 0); }));
    EXPECT_EQ(bubbles(text.id), open ? 1 : 0);
  }
  EXPECT_EQ(Badge(L"20002"), L"2") << "counted once each";
  EXPECT_EQ(wnd_->StoreFaultNotices(), 1);
}

// An assigned customer's history is stored whole or not at all, and the
// assignment's receipts say which: while the disk refuses writes none
// leaves (the service assigns the customer again); once it takes them the
// history is stored and the assignment receipted.
TEST_F(MainWndReceiveBurstTest, AnAssignedHistoryTheStoreCouldNotKeepIsNotReceipted) {
  SignInWith(0);
  const std::string content = R"({"fromName":"新顾客","imageIconUrl":"","msgString":"你好"})";
  peer_.state().SetHistory("20041", {{1, "20041", "hist-full-1", content, 34, 1765400000000},
                                     {2, "20041", "hist-full-2", content, 34, 1765400001000},
                                     {1, "20041", "hist-full-3", content, 34, 1765400002000}});
  const std::string assign =
      peer::CustomerAssignedEnvelope(From("20041", "assign-full"), "20041", pipeline_test::kAgent);
  {
    orv_test::FileSizeLimit full(1);
    ASSERT_TRUE(full.active());
    ASSERT_EQ(peer_.chat_socket().Push(assign), 1);
    const bool fetched = ui::TestDriver::RunUntil(
        [this] { return peer_.state().CountRequests("/lumora/mall/kefu/getMsgs") == 1; }, main_wnd_test::kHangGuard);
    const bool settled = Settle();
    full.Release();
    ASSERT_TRUE(fetched);
    ASSERT_TRUE(settled);
  }
  auto receipts = [this] {
    const std::vector<std::string> ids = ReceiptIds();
    return std::count(ids.begin(), ids.end(), "assign-full");
  };
  ui::RecordRow row;
  for (const char* id : {"hist-full-1", "hist-full-2", "hist-full-3"}) EXPECT_FALSE(Stored(id, &row)) << id;
  EXPECT_EQ(receipts(), 0);
  EXPECT_EQ(wnd_->StoreFaultNotices(), 1);

  Push(assign);
  for (const char* id : {"hist-full-1", "hist-full-2", "hist-full-3"}) EXPECT_TRUE(Stored(id, &row)) << id;
  // One receipt, now that the history is kept.
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return receipts() > 0; }));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(receipts(), 1);
}

TEST_F(MainWndReceiveBurstTest, AfterTheLinkDropsEachMessageArrivesOnceOrShowsItsMark) {
  SignInWith(3);
  Open(L"20001");
  wnd_->SendText("断线前");
  ASSERT_TRUE(WaitForFrames(34, 1));
  peer_.chat_socket().DropConnections();
  // Sent while the link is down: either it reaches the service once the
  // link is back, or its copy is marked for resending.
  wnd_->SendText("断线中");
  const std::wstring during = wnd_->GetRecentMessages().back().MsgId;
  // The drop is carried out on the host's own thread: until the client has
  // dialled again, the one open link may still be the dropped one.
  ASSERT_TRUE(WaitForChatLinks(2));
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return peer_.chat_socket().OpenConnections() == 1; }));
  Push(peer::TextEnvelope(From("20001", "after-drop"), "回来了", "顾客", kAvatar));
  int arrived = 0;
  for (const Tree& frame : FramesOf(34)) arrived += nbase::UTF8ToUTF16(frame.get<std::string>("msgId")) == during;
  ui::RecordRow row;
  ASSERT_TRUE(Stored(nbase::UTF16ToUTF8(during), &row));
  if (arrived == 0) {
    ASSERT_TRUE(ui::TestDriver::RunUntil(
        [&] { return Stored(nbase::UTF16ToUTF8(during), &row) && row.isResend; }));
  } else {
    EXPECT_EQ(arrived, 1);
  }
  // The text may reach the window after the host's push settled: wait for
  // it, then count.
  auto bubbles = [this] {
    int n = 0;
    for (ui::Control* item : wnd_->GetChatList()->GetItems()) n += item->GetName() == L"after-drop";
    return n;
  };
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return bubbles() > 0; }, main_wnd_test::kHangGuard));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(bubbles(), 1);
}

}  // namespace
