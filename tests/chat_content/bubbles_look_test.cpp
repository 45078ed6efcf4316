// What a chat looks like: the agent's messages on the right in light blue,
// the customer's on the left in white, round head pictures, faces, small
// grey times, the read labels, a resend mark, a tip and a notice. The picture is
// saved for review (docs/screenshots/chat-bubbles.png with
// ORV_UPDATE_SCREENSHOTS set).

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "chat_content/bubble_text.h"
#include "chat_content/bubble_test_util.h"
#include "core/app_context.h"
#include "core/time_util.h"
#include "chat_content/emoji_table.h"
#include "platform/app_folders.h"
#include "framework/base/string_util.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"

namespace {

using bubble_test::ChatListTest;
using bubble_test::Message;

// A head picture of one colour.
std::wstring HeadPicture(const std::string& name, double r, double g, double b) {
  const auto file = bubble_test::InstallFolder() / "look" / (name + ".png");
  std::filesystem::create_directories(file.parent_path());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 72, 72);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, r, g, b);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(surface, file.c_str());
  cairo_surface_destroy(surface);
  return nbase::UTF8ToUTF16(file.string());
}

std::uint32_t PixelAt(cairo_surface_t* png, ui::CPoint pt) {
  const unsigned char* data = cairo_image_surface_get_data(png);
  return *reinterpret_cast<const std::uint32_t*>(data + pt.y * cairo_image_surface_get_stride(png) + pt.x * 4) &
         0xFFFFFF;
}

// Today at a given minute, in milliseconds.
std::int64_t TodayAt(int hour, int minute) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = 0;
  return static_cast<std::int64_t>(std::mktime(&local)) * 1000;
}

class BubblesLookTest : public ChatListTest {
 protected:
  void SetUp() override {
    bubble_test::StartKit();
    window_ = new bubble_test::ChatWindow(760, 600);
    agent_.userId = L"1001";
    agent_.headPath = HeadPicture("agent", 0.18, 0.50, 0.93);
    customer_head_ = HeadPicture("customer", 0.90, 0.49, 0.13);
    // The faces as the build draws them, beside the programs.
    platform::OverrideExecutableFolder(ORV_INSTALL_TREE);
    ui::LoadEmojiTable();
    AppContext::Instance().userInfo = &agent_;
  }
  void TearDown() override {
    ChatListTest::TearDown();
    platform::OverrideExecutableFolder(bubble_test::InstallFolder());
    ui::LoadEmojiTable();
    AppContext::Instance().userInfo = nullptr;
  }

  ui::BubbleItem* Say(int kind, bool own, const std::wstring& id, const std::wstring& text, int hour, int minute,
                      bool read = false) {
    ui::MessageInfo m = Message(kind, own, id, text);
    m.senderName = own ? L"客服小欧" : L"王小明";
    m.headImage = own ? L"" : customer_head_;
    m.Time = (hour < 10 ? L"0" : L"") + std::to_wstring(hour) + L":" + (minute < 10 ? L"0" : L"") +
             std::to_wstring(minute);
    m.timeStamp = TodayAt(hour, minute);
    m.isRead = read;
    return Show(m);
  }

  UserInfo agent_;
  std::wstring customer_head_;
};

TEST_F(BubblesLookTest, BothSidesTimesMarksTipAndNotice) {
  Say(101, false, L"n1", L"客户王小明已分配给您", 10, 4);
  ui::BubbleItem* asked = Say(0, false, L"c1", L"你好，请问这件衬衫还有L码吗？f[004]", 10, 5);
  ui::BubbleItem* answered =
      Say(0, true, L"a1", L"您好，有的。链接在这里：https://shop.example.com/item/1024 ，拍下后今天发货。", 10, 5, true);
  Say(0, false, L"c2",
      L"好的，我想再问一下，这件衬衫是纯棉的吗？洗了以后会不会缩水？我上次在别家买的一件洗了一次就小了一码，"
      L"所以这次想先问清楚再下单，另外能不能帮我备注一下用顺丰发货，谢谢！",
      10, 6);
  ui::BubbleItem* unread = Say(0, true, L"a2", L"是纯棉的，已经预缩处理过，正常洗涤不会缩水。f[001]f[005]", 10, 7);
  unread->status_resend()->SetVisible(true);
  ui::BubbleItem* tip = Say(102, true, L"t1", L"对方已收到您发送的订单链接", 10, 7);
  Layout();

  EXPECT_EQ(answered->status_reload()->GetText(), L"已读");
  EXPECT_TRUE(dynamic_cast<ui::BubbleText*>(asked)->HasFaces());
  EXPECT_TRUE(dynamic_cast<ui::BubbleText*>(unread)->HasFaces());
  EXPECT_EQ(unread->status_reload()->GetText(), L"未读");
  EXPECT_EQ(asked->msg_time()->GetText(), FormatTimeLabel(TodayAt(10, 5), false));
  EXPECT_NE(asked->msg_time()->GetText().find(L"10:05"), std::wstring::npos);
  EXPECT_FALSE(answered->msg_time()->IsVisible());
  // A tip of the agent's side carries no read label.
  EXPECT_FALSE(tip->status_reload()->IsReallyVisible());

  const std::filesystem::path shot = std::filesystem::temp_directory_path() / "orv_chat_bubbles.png";
  ui::TestDriver driver(window_);
  ASSERT_TRUE(driver.SavePng(shot));
  cairo_surface_t* png = cairo_image_surface_create_from_png(shot.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);

  // Inside the bubbles, beside the text's left edge: light blue on the
  // right, white on the left.
  auto* own = dynamic_cast<ui::BubbleText*>(answered);
  auto* theirs = dynamic_cast<ui::BubbleText*>(asked);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(theirs, nullptr);
  const ui::UiRect own_box = own->bubble_box()->GetPos();
  const ui::UiRect their_box = theirs->bubble_box()->GetPos();
  EXPECT_EQ(PixelAt(png, ui::CPoint(own_box.left + 5, own_box.top + own_box.GetHeight() / 2)), 0xD4E6FDu);
  EXPECT_EQ(PixelAt(png, ui::CPoint(their_box.left + 5, their_box.top + their_box.GetHeight() / 2)), 0xFFFFFFu);
  // Each side keeps to its edge, the head picture and the row's margin beside it.
  const ui::UiRect list = window_->list->GetPos();
  EXPECT_GT(own_box.right, list.right - 80);
  EXPECT_LT(their_box.left, list.left + 80);
  // Round head pictures: the centre is the picture, the corner the chat's background.
  const ui::UiRect head = own->msg_header_button()->GetPos();
  const std::uint32_t centre = PixelAt(png, ui::CPoint(head.left + head.GetWidth() / 2, head.top + head.GetHeight() / 2));
  EXPECT_NEAR(static_cast<int>(centre >> 16), 0x2E, 2);
  EXPECT_NEAR(static_cast<int>(centre & 0xFF), 0xED, 2);
  EXPECT_EQ(PixelAt(png, ui::CPoint(head.left + 1, head.top + 1)), 0xF5F6F8u);
  cairo_surface_destroy(png);

  if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
    std::filesystem::copy_file(shot, std::filesystem::path(ORV_SOURCE_DIR) / "docs/screenshots/chat-bubbles.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace
