// The resend mark ("!", not delivered) of the agent's messages against the
// local service host: it follows the latest word from the service, so an
// acknowledgement that comes after the watch gave up, or a read receipt,
// takes it off the bubble and out of the record.

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "chat_content/bubble_item.h"
#include "chat_content/con_list.h"
#include "connection/receive_queue.h"
#include "core/records.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "main_window/pipeline_test_util.h"
#include "peer/peer_chat_socket.h"

namespace {

using main_wnd_test::kHangGuard;
using std::chrono::milliseconds;

// The resend mark's colour ("redcolor" of the skin).
constexpr std::uint32_t kMarkRed = 0xE54D42;

std::uint32_t PixelAt(const std::filesystem::path& png_file, ui::CPoint pt) {
  cairo_surface_t* png = cairo_image_surface_create_from_png(png_file.c_str());
  std::uint32_t pixel = 0;
  if (cairo_surface_status(png) == CAIRO_STATUS_SUCCESS) {
    const unsigned char* data = cairo_image_surface_get_data(png);
    pixel = *reinterpret_cast<const std::uint32_t*>(data + pt.y * cairo_image_surface_get_stride(png) + pt.x * 4) &
            0xFFFFFF;
  }
  cairo_surface_destroy(png);
  return pixel;
}

class MainWndResendMarkTest : public pipeline_test::PipelineTest {
 protected:
  // Signs in and opens the customer's chat; from here on the service keeps
  // its acknowledgements until released, so every message sent outlives
  // its watch.
  void OpenChatHoldingAcknowledgements(const std::wstring& customer) {
    SignInWith(3);
    Open(customer);
    peer_.chat_socket().SetAckMode(peer::AckMode::kHeld);
  }
  // Sends a text into the open chat; its message id.
  std::string Send(const std::string& text) {
    wnd_->SendText(text);
    return nbase::UTF16ToUTF8(wnd_->GetRecentMessages().back().MsgId);
  }
  static bool Marked(const std::string& msg_id) {
    ui::RecordRow row;
    return Stored(msg_id, &row) && row.isResend;
  }
  ui::BubbleItem* Bubble(const std::string& msg_id) {
    return wnd_->GetChatList()->FindBubble(nbase::UTF8ToUTF16(msg_id));
  }
  bool MarkShown(const std::string& msg_id) {
    ui::BubbleItem* bubble = Bubble(msg_id);
    return bubble && bubble->status_resend() && bubble->status_resend()->IsVisible();
  }
  // The watch of a message of the open chat gave up: its record and its
  // bubble carry the mark.
  bool WaitForMark(const std::string& msg_id) {
    return ui::TestDriver::RunUntil([&] { return Marked(msg_id) && MarkShown(msg_id); }, kHangGuard);
  }
  // Pushes the texts, then a customer's text to a chat nobody looks at;
  // once that one is stored, every text before it has been handled.
  void PushAndSync(const std::vector<std::string>& texts) {
    std::vector<std::string> all = texts;
    const std::string sync_id = "sync-" + std::to_string(++syncs_);
    all.push_back(peer::TextEnvelope(From("20003", sync_id), "同步一下", "顾客", ""));
    ASSERT_EQ(peer_.chat_socket().PushAll(all), 1);
    ui::RecordRow row;
    ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return Stored(sync_id, &row); }, kHangGuard));
  }
  int syncs_ = 0;
};

TEST_F(MainWndResendMarkTest, ALateAcknowledgementTakesTheMarkOffTheOpenChatAndItsRecord) {
  OpenChatHoldingAcknowledgements(L"20001");
  const std::string id = Send("您好，订单已经改好了");
  ASSERT_TRUE(WaitForMark(id));
  ui::Control* mark = Bubble(id)->status_resend();
  // Beside the "!" in the red circle.
  const ui::UiRect place = mark->GetPos();
  const ui::CPoint in_circle(place.left + 4, place.top + place.GetHeight() / 2);
  const std::filesystem::path before = std::filesystem::temp_directory_path() / "orv_resend_mark_before.png";
  ASSERT_TRUE(driver_->SavePng(before));
  ASSERT_EQ(PixelAt(before, in_circle), kMarkRed);

  ASSERT_EQ(peer_.chat_socket().ReleaseHeldAcks(), 1);
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return !MarkShown(id) && !Marked(id); }, kHangGuard));
  ASSERT_TRUE(Settle());
  const std::filesystem::path after = std::filesystem::temp_directory_path() / "orv_resend_mark_after.png";
  ASSERT_TRUE(driver_->SavePng(after));
  EXPECT_NE(PixelAt(after, in_circle), kMarkRed) << "the agent still sees a red mark";
  // Nor does it come back with the chat.
  Open(L"20002");
  Open(L"20001");
  ASSERT_NE(Bubble(id), nullptr);
  EXPECT_FALSE(MarkShown(id));
}

TEST_F(MainWndResendMarkTest, ALateAcknowledgementOfAChatNotOpenClearsTheRecordSoItOpensWithoutTheMark) {
  OpenChatHoldingAcknowledgements(L"20001");
  const std::string id = Send("稍等，我去仓库问一下");
  ASSERT_TRUE(WaitForMark(id));
  Open(L"20002");
  ASSERT_EQ(Bubble(id), nullptr);

  ASSERT_EQ(peer_.chat_socket().ReleaseHeldAcks(), 1);
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return !Marked(id); }, kHangGuard));
  ASSERT_TRUE(Settle());
  Open(L"20001");
  ASSERT_NE(Bubble(id), nullptr);
  EXPECT_FALSE(MarkShown(id));
}

TEST_F(MainWndResendMarkTest, AReadReceiptTakesTheMarkOffTheMessagesItNamesOnly) {
  OpenChatHoldingAcknowledgements(L"20001");
  const std::string read = Send("这件是纯棉的");
  const std::string unread = Send("尺码表发您了");
  ASSERT_TRUE(WaitForMark(read));
  ASSERT_TRUE(WaitForMark(unread));

  // A receipt for another agent says nothing about the agent's messages.
  PushAndSync({ReadReceipt(read, "10002")});
  EXPECT_TRUE(Marked(read));
  EXPECT_TRUE(MarkShown(read));

  PushAndSync({ReadReceipt(read)});
  EXPECT_EQ(Bubble(read)->status_reload()->GetText(), L"已读");
  EXPECT_FALSE(MarkShown(read));
  ui::RecordRow row;
  ASSERT_TRUE(Stored(read, &row));
  EXPECT_TRUE(row.isRead);
  EXPECT_FALSE(row.isResend);
  EXPECT_TRUE(Marked(unread));
  EXPECT_TRUE(MarkShown(unread));
}

TEST_F(MainWndResendMarkTest, AnAcknowledgementOfAnUnknownMessageOrOfAnotherChatsChangesNothingElse) {
  OpenChatHoldingAcknowledgements(L"20002");
  const std::string elsewhere = Send("您的退款已经提交");
  ASSERT_TRUE(WaitForMark(elsewhere));
  Open(L"20001");
  const std::string here = Send("好的，马上给您发");
  ASSERT_TRUE(WaitForMark(here));
  const std::size_t bubbles = wnd_->GetChatList()->GetCount();

  PushAndSync({peer::AckEnvelope("never-sent")});
  EXPECT_TRUE(Marked(here));
  EXPECT_TRUE(MarkShown(here));
  EXPECT_TRUE(Marked(elsewhere));

  PushAndSync({peer::AckEnvelope(elsewhere)});
  EXPECT_FALSE(Marked(elsewhere));
  EXPECT_TRUE(Marked(here));
  EXPECT_TRUE(MarkShown(here));
  EXPECT_EQ(Bubble(elsewhere), nullptr);
  EXPECT_EQ(wnd_->GetChatList()->GetCount(), bubbles);
}

// The kind of an acknowledgement written another way than the service's own.
std::string Retyped(const std::string& acknowledgement, const std::string& kind) {
  std::string text = acknowledgement;
  const std::string written = "\"messageType\":998";
  const std::size_t at = text.find(written);
  if (at != std::string::npos) text.replace(at, written.size(), "\"messageType\":" + kind);
  return text;
}

// The service's word that comes while the watch still waits decides the
// mark as the window reads it: what the window takes as an acknowledgement
// or as the customer's reading ends the watch, and what it does not take
// leaves the mark to come.
TEST_F(MainWndResendMarkTest, TheServicesWordBeforeTheWatchGivesUpDecidesTheMarkAsTheWindowReadsIt) {
  OpenChatHoldingAcknowledgements(L"20001");
  struct Case {
    const char* name;
    std::function<std::string(const std::string& msg_id)> word;
    bool delivered;
    bool read;
  } cases[] = {
      {"an acknowledgement", [](const std::string& id) { return peer::AckEnvelope(id); }, true, false},
      {"an acknowledgement with its kind as text",
       [](const std::string& id) { return Retyped(peer::AckEnvelope(id), "\"998\""); }, true, false},
      {"an acknowledgement whose kind is no whole number",
       [](const std::string& id) { return Retyped(peer::AckEnvelope(id), "998.0"); }, false, false},
      {"a read receipt", [](const std::string& id) { return ReadReceipt(id); }, true, true},
      {"a read receipt for another agent", [](const std::string& id) { return ReadReceipt(id, "10002"); }, false,
       false},
  };
  std::vector<std::string> ids;
  std::vector<std::string> words;
  for (const Case& c : cases) {
    ids.push_back(Send(std::string("关于您的订单：") + c.name));
    words.push_back(c.word(ids.back()));
  }
  // Nobody answers this one: once its mark shows, every watch before it
  // has ended.
  const std::string last = Send("还有别的问题吗");
  PushAndSync(words);
  for (const std::string& id : ids) ASSERT_FALSE(Marked(id)) << "the word came after the watch gave up";

  ASSERT_TRUE(WaitForMark(last));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(Marked(ids[i]), !cases[i].delivered);
    EXPECT_EQ(MarkShown(ids[i]), !cases[i].delivered);
    EXPECT_EQ(Bubble(ids[i])->status_reload()->GetText() == L"已读", cases[i].read);
  }
}

// Waits without turning the window's loop, so that whatever the chat client
// posts to the window meanwhile stays queued in the order it was posted.
bool WaitStill(const std::function<bool()>& ready) {
  const auto deadline = std::chrono::steady_clock::now() + kHangGuard;
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(5));
  }
  return true;
}

// Texts that queued up are taken together, so a late acknowledgement may be
// handled before the time-out notice its watch posted earlier: the mark
// must not come back with that notice.
TEST_F(MainWndResendMarkTest, ATimeOutNoticeHandledAfterTheLateAcknowledgementLeavesNoMark) {
  OpenChatHoldingAcknowledgements(L"20001");
  const std::string id = Send("这就给您改地址");
  ui::ReceiveQueue& queue = ui::ReceiveQueue::Instance();
  ASSERT_TRUE(WaitStill([&] {
    for (const std::string& frame : peer_.chat_socket().ReceivedTexts()) {
      if (frame.find(id) != std::string::npos) return queue.Size() == 0;
    }
    return false;
  }));
  // A customer's text first: its notice waits in front of the time-out's.
  ASSERT_EQ(peer_.chat_socket().Push(peer::TextEnvelope(From("20003", "first"), "快递到哪了", "顾客", "")), 1);
  ASSERT_TRUE(WaitStill([&] { return queue.Size() == 1; }));
  ASSERT_FALSE(Marked(id)) << "the watch gave up before the customer's text came";
  ASSERT_TRUE(WaitStill([&] { return Marked(id); }));
  ASSERT_EQ(peer_.chat_socket().ReleaseHeldAcks(), 1);
  ASSERT_TRUE(WaitStill([&] { return queue.Size() == 2; }));

  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return !Marked(id); }, kHangGuard));
  // Everything the window was told before now has been handled.
  bool caught_up = false;
  nbase::ThreadManager::PostTask(nbase::kThreadUI, [&caught_up] { caught_up = true; });
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return caught_up; }, kHangGuard));
  ui::RecordRow row;
  EXPECT_TRUE(Stored("first", &row));
  ASSERT_NE(Bubble(id), nullptr);
  EXPECT_FALSE(MarkShown(id));
}

}  // namespace
