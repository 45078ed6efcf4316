// The chat road on a real display: a customer's every message kind, the
// agent's own messages read and one never acknowledged, an unread badge, a
// draft left in another chat and the order panel, drawn by the GTK host;
// the box that says why a handed-over customer's chat is locked; a received
// file fetched again; and a customer's web address opened by a click.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "chat_content/bubble_file.h"
#include "chat_content/bubble_item.h"
#include "chat_content/bubble_media_road.h"
#include "chat_content/bubble_text.h"
#include "chat_content/con_list.h"
#include "core/app_context.h"
#include "core/path_util.h"
#include "core/msg_box.h"
#include "core/user_date_db.h"
#include "framework/base/thread_manager.h"
#include "framework/base/string_util.h"
#include "framework/host/display_host.h"
#include "framework/ui/message_box.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd_xvfb_test_util.h"
#include "main_window/pipeline_test_util.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_state.h"
#include "platform/opener_recorder_test_util.h"
#include "xdotool_test_util.h"

namespace {

using pipeline_test::kAvatar;
namespace fs = std::filesystem;

class MainWndPipelineGtkTest : public main_wnd_test::GtkFixture<pipeline_test::PipelineTest> {
 protected:
  // The size of the window's frame as the display last told GTK.
  static ui::CSize SizeOnTheScreen(ui::Window* wnd) {
    GdkWindow* native = gdk_x11_window_lookup_for_display(gdk_display_get_default(), wnd->GetHost()->GetNativeId());
    return native ? ui::CSize(gdk_window_get_width(native), gdk_window_get_height(native)) : ui::CSize();
  }
  static ui::MessageBoxWindow* OpenBox() {
    for (ui::Window* w : ui::GetAllWindows()) {
      if (auto* box = dynamic_cast<ui::MessageBoxWindow*>(w); box && !box->IsClosing()) return box;
    }
    return nullptr;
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
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] {
    const ui::UiRect pos = wnd_->GetWindowPos();
    return SizeOnTheScreen(wnd_) == ui::CSize(pos.GetWidth(), pos.GetHeight());
  }));
  wnd_->GetChatList()->EndDown();
  ASSERT_TRUE(main_wnd_test::Drawn(wnd_));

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

// The box that says why a handed-over customer's chat is locked closed by
// itself within seconds, leaving a dead box without a reason; and the chat
// stayed locked when the service assigned the customer again.
TEST_F(MainWndPipelineGtkTest, AHandedOverChatsReasonStaysUntilClosedAndTheChatUnlocksWhenAssignedAgain) {
  SignInWith(3);
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return wnd_->GetHost()->GetNativeId() != 0; }));
  ASSERT_EQ(AppContext::Instance().userDateDB->UpdateContact(L"20002", L"isTwoWay", 0), 0);
  // Opened as a double click on its contact does, without a turn of the
  // loop: the box comes on the next.
  ASSERT_EQ(wnd_->OpenChat(wnd_->FindSession(L"20002")), 1);
  // Runs inside the box's loop, which the click started on the next turn.
  bool looked = false;
  bool window_held = false;
  bool outlived_the_timer = false;
  std::wstring caption;
  std::wstring text;
  const fs::path shot = fs::temp_directory_path() / "orv_transferred_box_xvfb.png";
  nbase::ThreadManager::PostTask(nbase::kThreadUI, [&] {
    looked = true;
    ui::MessageBoxWindow* box = OpenBox();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(main_wnd_test::OnTheScreen(box));
    window_held = !wnd_->IsWindowEnabled();
    ui::TestDriver driver(box);
    caption = driver.Find(L"title")->GetText();
    text = driver.Find(L"content")->GetText();
    // What ends the self-closing box after three seconds ends nothing here.
    box->SendMessage(WM_TIMER, nim_comp::MsgBox::kAutoCloseTimerId);
    ui::TestDriver::Pump();
    outlived_the_timer = OpenBox() == box;
    EXPECT_TRUE(host::SaveScreenshot(shot));
    const ui::CPoint ok = box->ClientToScreen(driver.CenterOf(driver.Find(L"btn_yes")));
    EXPECT_EQ(test_util::Xdotool("mousemove --sync " + std::to_string(ok.x) + " " + std::to_string(ok.y) + " click 1"),
              0);
  });
  // A click that missed would leave the box up for ever.
  nbase::ThreadManager::PostDelayedTask(
      nbase::kThreadUI,
      [] {
        if (ui::MessageBoxWindow* box = OpenBox()) box->PostMessage(WM_CLOSE);
      },
      std::chrono::seconds(20));
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return looked && !OpenBox() && wnd_->IsWindowEnabled(); }));
  EXPECT_TRUE(window_held);
  EXPECT_TRUE(outlived_the_timer);
  EXPECT_EQ(caption, L"提示");
  EXPECT_EQ(text, L"用户已转接，无法发送!");
  EXPECT_EQ(main_wnd_test::CountWindows(L"MsgBox"), 0);
  EXPECT_FALSE(driver_->Enabled(L"input_edit"));

  const std::string said = R"({"fromName":"小林","imageIconUrl":"","msgString":"我又来了"})";
  peer_.state().SetHistory("20002", {{1, "20002", "again-20002", said, 34, 1765400001000}});
  Push(peer::CustomerAssignedEnvelope(From("20002", "assign-20002"), "20002", pipeline_test::kAgent));
  EXPECT_EQ(wnd_->GetOpenSessionId(), L"20002");
  EXPECT_TRUE(driver_->Enabled(L"input_edit"));
  EXPECT_TRUE(driver_->Visible(L"btn_switch"));
  EXPECT_TRUE(driver_->Enabled(L"btn_image"));
}

// A received file that is not at its place (its download failed in an
// earlier run): the card says 下载失败, and 重新下载, clicked on the display,
// fetches it to its place, the card showing the download.
TEST_F(MainWndPipelineGtkTest, DownloadAgainOnTheDisplayFetchesAReceivedFileToItsPlace) {
  SignInWith(3);
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return wnd_->GetHost()->GetNativeId() != 0; }));
  const std::string body(48 * 1024, 'x');
  fs::path place;
  ui::BubbleFile* file = OpenAReceivedFileNotAtItsPlace(body, &place);
  ASSERT_NE(file, nullptr);
  ui::Control* status = file->FindSubControl(L"http_status");
  EXPECT_EQ(status->GetText(), L"下载失败");
  ASSERT_TRUE(main_wnd_test::OnTheScreen(wnd_));
  const fs::path before = fs::temp_directory_path() / "orv_file_not_there_xvfb.png";
  EXPECT_TRUE(host::SaveScreenshot(before));

  ASSERT_TRUE(main_wnd_test::ClickAt(wnd_, file->FindSubControl(L"file_redl")));
  ASSERT_TRUE(ui::TestDriver::RunUntil(
      [&] { return status->GetText() == L"下载完成" && !file->IsDownloading(); }, main_wnd_test::kHangGuard));
  std::ifstream in(place, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), body);
  EXPECT_EQ(peer_.state().CountRequests("/lumora/files/earlier.pdf"), 1u);
  ASSERT_TRUE(main_wnd_test::Drawn(wnd_));
  EXPECT_TRUE(host::SaveScreenshot(fs::temp_directory_path() / "orv_file_fetched_again_xvfb.png"));
}

// A customer's web address in a text, clicked on the display, is handed to
// the desktop's opener as it was written; a click beside it opens nothing.
TEST_F(MainWndPipelineGtkTest, AWebAddressInACustomersTextOpensWhenClickedOnTheDisplay) {
  platform_test::OpenerRecorder recorder;
  SignInWith(3);
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return wnd_->GetHost()->GetNativeId() != 0; }));
  Open(L"20001");
  Push(peer::TextEnvelope(From("20001", "with-link"), "链接在这：https://shop.example/item?id=7&from=chat 麻烦看下",
                          "小周", kAvatar));
  auto* text = dynamic_cast<ui::BubbleText*>(wnd_->GetChatList()->FindBubble(L"with-link"));
  ASSERT_NE(text, nullptr);
  wnd_->GetChatList()->EndDown();
  ASSERT_TRUE(main_wnd_test::OnTheScreen(wnd_));
  EXPECT_TRUE(host::SaveScreenshot(fs::temp_directory_path() / "orv_text_link_xvfb.png"));

  auto click = [this, text](const std::wstring& part) {
    const ui::CPoint at = wnd_->ClientToScreen(main_wnd_test::PointInText(text->GetTextEdit(), part));
    return test_util::Xdotool("mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y) +
                              " click 1") == 0;
  };
  ASSERT_TRUE(click(L"麻烦"));
  main_wnd_test::Delivered();
  ASSERT_TRUE(click(L"shop.example"));
  // The click comes through the loop; the opener runs on a road of its own.
  ASSERT_TRUE(ui::TestDriver::RunUntil([&recorder] { return !recorder.Calls().empty(); }, main_wnd_test::kHangGuard));
  ASSERT_TRUE(ui::WaitBubbleRoadsIdle(main_wnd_test::kHangGuard));
  EXPECT_EQ(recorder.Calls(), (std::vector<std::vector<std::string>>{{"https://shop.example/item?id=7&from=chat"}}));
}

}  // namespace
