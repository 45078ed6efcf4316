/*
 * Exercises the image object that a rich edit embeds. A placeholder inserted into the fixture's
 * box shows the install's loading GIF at its own 32 by 32 size and steps one frame per paint
 * through the test driver's message loop, and a frame arriving after the object is gone does
 * nothing. A bare object keeps the kind, face ID, text, picture path and box size it is given, and
 * it paints even when its picture file does not exist.
 */
#include "chat_content/image_ole_object.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "chat_content/chat_content_test_util.h"
#include "chat_content/path_text.h"
#include "chat_content/rich_edit_objects.h"
#include "framework/ui/render.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"

namespace {

using chat_test::ChatContentTest;

class ImageOleObjectTest : public ChatContentTest {
 protected:
  // Paints the object as its box would.
  static void Paint(ui::ImageOleObject* object) {
    // A 220 by 160 surface holds every size used here; the surface is thrown away afterwards,
    // because only the paint's effect on the object matters.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 220, 160);
    cairo_t* cr = cairo_create(surface);
    ui::Render render(cr);
    ui::CSize size = object->GetSize();
    object->Paint(&render, ui::UiRect(0, 0, size.cx, size.cy));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // The shipped loading picture (eight frames) as the placeholder's.
  std::wstring CopyLoadingGif() {
    std::filesystem::path gif = install_->res() / "icons" / "loading.gif";
    // Copied from the build's install tree into the test install, so the placeholder finds it
    // under res/icons.
    std::filesystem::copy_file(std::filesystem::path(ORV_INSTALL_TREE) / "res" / "icons" / "loading.gif", gif);
    return ui::TextFromPath(gif);
  }
};

TEST_F(ImageOleObjectTest, PlaceholderPlaysItsGifWhilePaintedAndStopsWhenDeleted) {
  std::wstring gif = CopyLoadingGif();
  ASSERT_FALSE(gif.empty());
  // The eventual picture's path is passed as the object's text. The 150 by 150 box is not the
  // placeholder's size, as the checks below expect 32 by 32.
  ASSERT_TRUE(ui::InsertOleObject(box_.get(), L"", L"/x/eventual.png", ui::kOleKindPlaceholder, 0, {false, 150, 150}));
  auto object = std::dynamic_pointer_cast<ui::ImageOleObject>(box_->GetDocument().GetObjectAt(0));
  ASSERT_TRUE(object);
  EXPECT_EQ(object->GetPicturePath(), gif);
  EXPECT_EQ(object->GetText(), L"/x/eventual.png");
  EXPECT_EQ(object->GetSize(), ui::CSize(32, 32));

  // Each paint asks for the next frame; only one is ever pending.
  Paint(object.get());
  Paint(object.get());
  // Two paints before any frame advances still reach only frame 1, so the second paint did not
  // queue a second frame.
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return object->GetFrame() == 1; }));
  ui::TestDriver::Pump();
  // A quarter second lets any further frame timer fire before the next pump.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  ui::TestDriver::Pump();
  EXPECT_EQ(object->GetFrame(), 1);  // not painted since: no further frame
  Paint(object.get());
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return object->GetFrame() == 2; }));

  // A frame still pending when the object goes does nothing.
  Paint(object.get());
  // Clearing the box drops its reference and reset drops the test's, so the pending frame arrives
  // after the object is gone. This case has no check beyond the later pump returning.
  box_->SetText(L"");
  object.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  ui::TestDriver::Pump();
}

TEST_F(ImageOleObjectTest, KeepsWhatItIsGiven) {
  auto object = ui::CreateImageOleObject();
  object->SetKind(ui::kOleKindFile);
  object->SetFaceId(7);
  object->SetText(L"/x/a.txt");
  object->SetPicturePath(L"/x/icon.png");
  object->SetBoxSize(false, 200, 150);
  // kOleKindFile reads back as 4.
  EXPECT_EQ(object->GetKind(), 4);
  EXPECT_EQ(object->GetFaceId(), 7);
  EXPECT_EQ(object->GetText(), L"/x/a.txt");
  EXPECT_EQ(object->GetPicturePath(), L"/x/icon.png");
  EXPECT_EQ(object->GetSize(), ui::CSize(200, 150));
  // A missing picture paints a plain frame rather than failing.
  object->SetKind(ui::kOleKindPicture);
  Paint(object.get());
  // Painting the picture kind with no file behind it leaves the box size unchanged.
  EXPECT_EQ(object->GetSize(), ui::CSize(200, 150));
}

}  // namespace
