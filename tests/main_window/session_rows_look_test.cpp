// What a chat-sessions list looks like: round pictures, name and time over
// the preview, the red unread badge. The picture is saved for review.

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/test_driver.h"
#include "main_window/contact_list_item_ui.h"
#include "main_window/main_window_test_util.h"
#include "main_window/session_row.h"

namespace {

std::uint32_t PixelAt(cairo_surface_t* png, int x, int y) {
  const unsigned char* data = cairo_image_surface_get_data(png);
  return *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(png) + x * 4) & 0xFFFFFF;
}

TEST(SessionRowsLookTest, RowsShowRoundPicturesAndARedBadge) {
  main_window_test::StartKit();
  auto* window = new main_window_test::ListsWindow(960, 360);
  const auto heads = main_window_test::InstallFolder() / "look";
  struct Row {
    const wchar_t* id;
    const wchar_t* name;
    const wchar_t* preview;
    unsigned colour;
    const char* letter;
    std::int64_t age_ms;
    const wchar_t* badge;
  } rows[] = {
      {L"2001", L"王小明", L"请问这件衬衫还有L码吗？", 0x3A7BD5, "王", 2 * 60 * 1000, L"3"},
      {L"2002", L"Lily_2026", L"[图片]", 0xE67E22, "L", 40 * 60 * 1000, L""},
      {L"2003", L"张阿姨", L"好的，谢谢，我再看看别的款式吧", 0x27AE60, "张", 26LL * 3600 * 1000, L"12"},
      {L"2004", L"一位名字很长很长很长的客户", L"[订单]", 0x8E44AD, "一", 9LL * 24 * 3600 * 1000, L""},
  };
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  for (const Row& r : rows) {
    const auto file = heads / (nbase::UTF16ToUTF8(r.id) + ".png");
    ASSERT_TRUE(main_window_test::WriteHeadPicture(file, r.colour, r.letter));
    ui::SessionInfo session;
    session.Id = r.id;
    session.nickname = r.name;
    session.preview = r.preview;
    session.headPath = nbase::UTF8ToUTF16(file.string());
    session.lastMsgTime = session.shownTime = now - r.age_ms;
    auto* row = new ui::ContactListItemUI;
    row->InitFromSession(session);
    if (*r.badge) {
      ui::Control* badge = row->FindSubControl(ui::kRowBadge);
      badge->SetText(r.badge);
      badge->SetVisible(true);
    }
    window->tourist->Add(row);
  }
  window->tourist->SelectItem(1, false, false);
  const auto out = std::filesystem::temp_directory_path() / "orv_session_rows.png";
  ASSERT_TRUE(ui::TestDriver(window).SavePng(out));
  std::printf("session rows: %s\n", out.c_str());

  cairo_surface_t* png = cairo_image_surface_create_from_png(out.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  window->UpdateLayout();
  // The picture is a circle: near its left edge it has the picture's
  // colour, 5 px in from its corner (outside the circle, inside a rounded
  // square) the row's background.
  ui::Control* picture = window->tourist->GetItemAt(0)->FindSubControl(ui::kRowPicture);
  ui::UiRect r = picture->GetPos();
  ASSERT_EQ(r.GetWidth(), 40);
  EXPECT_EQ(PixelAt(png, r.left + 3, (r.top + r.bottom) / 2), 0x3A7BD5u);
  EXPECT_NE(PixelAt(png, r.left + 5, r.top + 5), 0x3A7BD5u);
  // The badge is red with the count in white.
  ui::Control* badge = window->tourist->GetItemAt(0)->FindSubControl(ui::kRowBadge);
  ui::UiRect b = badge->GetPos();
  EXPECT_GE(b.GetWidth(), 18);
  EXPECT_EQ(PixelAt(png, b.left + 2, (b.top + b.bottom) / 2), 0xE54D42u);
  cairo_surface_destroy(png);
  window->Destroy();
  ui::TestDriver::Pump();
}

}  // namespace
