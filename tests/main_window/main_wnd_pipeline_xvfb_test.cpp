// The chat road on a real display: a customer's every message kind, the
// agent's own messages read and one never acknowledged, an unread badge, a
// draft left in another chat and the order panel, drawn by the GTK host.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "chat_content/bubble_item.h"
#include "chat_content/con_list.h"
#include "framework/base/string_util.h"
#include "framework/host/display_host.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/window_host.h"
#include "main_window/pipeline_test_util.h"
#include "peer/peer_chat_socket.h"

namespace {

using pipeline_test::kAvatar;
using std::chrono::milliseconds;
namespace fs = std::filesystem;

class MainWndPipelineGtkTest : public pipeline_test::PipelineTest {
 protected:
  void SetUp() override {
    ui::TestDriver::EnsureUiThread();
    unsetenv("ORV_HEADLESS");
    ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
    PipelineTest::SetUp();
  }
};

TEST_F(MainWndPipelineGtkTest, TheChatRoadShowsEveryKindItsMarksAndTheOrderPanel) {
  SignInWith(3);
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return wnd_->GetHost()->GetNativeId() != 0; }));
  // Waiting messages of another customer, and a draft left in a third chat.
  Push({peer::TextEnvelope(From("20002"), "在吗？", "小林", kAvatar),
        peer::TextEnvelope(From("20002"), "想问下发货时间", "小林", kAvatar)});
  Open(L"20003");
  dynamic_cast<ui::RichEdit*>(wnd_->FindControl(L"input_edit"))->SetText(L"稍后回复您关于退款的问题");
  Open(L"20001");

  peer::EnvelopeHead picture = From("20001");
  picture.send_time = 1765700000001;
  Push({peer::TextEnvelope(From("20001"), "你好，我想看看这个杯子", "小周", "/images/avatar/c20001.png"),
        peer::PictureEnvelope(picture, "/images/goods/g1_1.png", "小周", "/images/avatar/c20001.png"),
        peer::FileEnvelope(From("20001"), "发票信息.pdf", "1.20KB", "/images/goods/g2_1.png", "小周",
                           "/images/avatar/c20001.png"),
        peer::VoiceEnvelope(From("20001"), "/voice/demo/hello.amr", 3, "小周", "/images/avatar/c20001.png"),
        peer::VideoEnvelope(From("20001"), "/video/demo/unboxing.mp4", 6000, "/video/demo/unboxing.jpg", "小周",
                            "/images/avatar/c20001.png"),
        peer::OrderCardEnvelope(From("20001"), {"不锈钢保温杯 500ml", "202612010001", "/images/goods/g1_1.png", "3", "59.00"},
                                "小周", "/images/avatar/c20001.png")});
  wnd_->SendText("您好，这款有现货，今天下单明天发货");
  const std::string read_id = nbase::UTF16ToUTF8(wnd_->GetRecentMessages().back().MsgId);
  peer::EnvelopeHead receipt = From("20001");
  receipt.from_type = 3;
  Push(peer::ReadReceiptEnvelope(receipt, read_id));
  peer_.chat_socket().SetAckMode(peer::AckMode::kDropped);
  wnd_->SendText("稍等，我帮您查一下库存");
  ui::BubbleItem* unacked = wnd_->GetChatList()->FindBubble(wnd_->GetRecentMessages().back().MsgId);
  ASSERT_NE(unacked, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return unacked->status_resend()->IsVisible(); }));
  peer_.chat_socket().SetAckMode(peer::AckMode::kImmediate);
  // The order panel's tab.
  ASSERT_TRUE(driver_->Click(L"trading_order"));
  // The pointer leaves the tab, which shows then as the page's tab.
  driver_->MoveMouse(ui::CPoint(700, 700));
  ASSERT_TRUE(Settle());
  // Room for every kind at once.
  wnd_->Maximize();
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(500));
  wnd_->GetChatList()->EndDown();
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(800));

  EXPECT_EQ(Badge(L"20002"), L"2");
  EXPECT_EQ(Preview(L"20003"), L"[草稿] 稍后回复您关于退款的...");
  ui::BubbleItem* read = wnd_->GetChatList()->FindBubble(nbase::UTF8ToUTF16(read_id));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->status_reload()->GetText(), L"已读");

  // The documentation's picture, taken from the X server when asked.
  if (!std::getenv("ORV_UPDATE_SCREENSHOTS")) return;
  const fs::path shot = fs::path(ORV_SOURCE_DIR) / "docs" / "screenshots" / "chat-road.png";
  fs::create_directories(shot.parent_path());
  const std::string id = std::to_string(wnd_->GetHost()->GetNativeId());
  EXPECT_EQ(std::system(("import -window " + id + " " + shot.string() + " >/dev/null 2>&1").c_str()), 0);
}

}  // namespace
