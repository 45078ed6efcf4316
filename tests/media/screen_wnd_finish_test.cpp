// The capture window's ends: the file and its name, the clipboard, Return
// and send, the finish callback, and saving elsewhere.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "chat_content/rich_edit_objects.h"
#include "core/path_util.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/nested_loop_host_test_util.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"
#include "media/capture_file.h"
#include "media/capture_test_util.h"
#include "media/capture_wnd_test_util.h"
#include "media/screen_capture_host.h"
#include "media/screen_edit.h"
#include "media/screen_text_edit.h"
#include "media/screen_wnd.h"
#include "platform/screen.h"

namespace {

// Drives the capture window to its ends on a 640 by 480 fake desktop and checks what each end
// leaves behind: the PNG file and its name, the clipboard formats, the path posted to the parent
// on Return, the picture put into the parent's input on Send, the pair passed to the finish
// callback, and Save As files chosen by extension. SetUp freezes the fake desktop, clears the
// Screenshot folder under the user data path and records how many message boxes the headless
// platform has already shown, so NewMessageBoxes counts only the boxes this test causes.
// StartSelected opens each capture and selects before any end is driven. BlockScreenshotFolder
// makes every PNG write fail until UnblockScreenshotFolder removes the blocking file.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

class ScreenWndFinishTest : public capture_test::CaptureWndTest {
 protected:
  void SetUp() override {
    capture_test::StartKit();
    capture_test::FakeDesktop desktop = capture_test::MakeFakeDesktop(kWidth, kHeight);
    auto screen = std::make_unique<platform::FakeScreen>();
    screen->SetPicture(platform::ScreenPicture{desktop.width, desktop.height, desktop.pixels});
    UseScreen(std::move(screen));
    headless = ui::GetHeadlessPlatform();
    // Recorded before any step, so boxes shown by earlier tests in the same process are never
    // counted; tests that swap the host or close a window after a box set boxes_before again
    // themselves.
    boxes_before = headless->GetMessageBoxCalls().size();
    // Removed so each test starts with no earlier screenshot, which both the suffix checks and the
    // blocking file rely on.
    std::filesystem::remove_all(GetUserDataPath() / "Screenshot");
  }
  // A capture with the selection (10, 10)-(109, 59).
  ui::ScreenWnd* StartSelected() {
    window = StartCapture();
    window->PaintNow();
    // The pointer rests near the far corner before the drag. Both ends of the drag count, so (10,
    // 10) to (109, 59) gives the 100 by 50 selection that the finish checks expect.
    driver->MoveMouse({630, 470});
    driver->Drag({10, 10}, {109, 59});
    window->PaintNow();
    return window;
  }
  // A difference from the SetUp count, so a test's expectation of 1 or 2 is independent of what
  // ran before it.
  std::size_t NewMessageBoxes() const { return headless->GetMessageBoxCalls().size() - boxes_before; }
  // A file where the Screenshot folder goes: no PNG can be written.
  void BlockScreenshotFolder() {
    std::filesystem::create_directories(GetUserDataPath());
    // A plain file where the folder should be makes creating the folder, and so every PNG write
    // under it, fail, while the rest of the user data folder stays writable.
    std::ofstream(GetUserDataPath() / "Screenshot") << "x";
  }
  void UnblockScreenshotFolder() { std::filesystem::remove(GetUserDataPath() / "Screenshot"); }

  // Set by StartSelected; a second call in the same test replaces it with the new capture window.
  ui::ScreenWnd* window = nullptr;
  // The headless platform by default; the nested loop test points it at its own host for that
  // test's run.
  ui::HeadlessPlatform* headless = nullptr;
  std::size_t boxes_before = 0;
};

// tm_mon counts from zero, so 2 is March and the Save As name shows 03. The stem keeps only the
// year and the time of day, 2024 then 09, 05, 07, so the same stem comes back every day of the
// year at that time.
TEST(CaptureFileTest, NamesAreYearHourMinuteSecondAndSaveAsProposalsCarryTheDate) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 7;
  EXPECT_EQ(ui::CaptureFileStem(t), L"2024090507");
  EXPECT_EQ(ui::SaveAsDefaultName(t), L"Screen20240307_090507");
}

// The stem repeats on every day of a year: a file a chat record names must
// never be replaced. A screenshot may show anything on the screen: only its
// owner reads it, whatever the process's mask lets others have.
TEST(CaptureFileTest, ATakenNameGetsASuffixAndNoFileIsReplaced) {
  capture_test::StartKit();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orv_capture_names";
  std::filesystem::remove_all(folder);
  std::wstring error;
  // Under a mask of 022, new files would get 0644 and folders 0755, so the 0600 and 0700 checks
  // below show that the writer sets the modes itself.
  const mode_t old_mask = ::umask(022);
  const std::filesystem::path first = ui::WriteCaptureFile(folder, L"2024090507", "first", &error);
  // The same stem again: the second and third writes find the name taken and get _2 and _3 before
  // the extension.
  const std::filesystem::path second = ui::WriteCaptureFile(folder, L"2024090507", "second", &error);
  const std::filesystem::path third = ui::WriteCaptureFile(folder, L"2024090507", "third", &error);
  ::umask(old_mask);
  EXPECT_EQ(first.filename(), "2024090507.png");
  EXPECT_EQ(second.filename(), "2024090507_2.png");
  EXPECT_EQ(third.filename(), "2024090507_3.png");
  // The first file still holds its own bytes, so no later write replaced it.
  std::ifstream in(first);
  std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(kept, "first");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // Only the permission bits are compared; the folder was removed above, so the first write
  // created it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  for (const std::filesystem::path& file : {first, second, third}) {
    SCOPED_TRACE(file.string());
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  std::filesystem::remove_all(folder);
}

TEST_F(ScreenWndFinishTest, FinishWritesTheSelectionAndOffersPictureAndFile) {
  StartSelected();
  // FinishCapture writes the PNG under the user data Screenshot folder and offers both the image
  // and the file list on the clipboard.
  ASSERT_TRUE(window->FinishCapture());
  const std::filesystem::path path = window->GetResultPath();
  EXPECT_EQ(path.parent_path(), GetUserDataPath() / "Screenshot");
  int w = 0, h = 0;
  std::vector<std::uint32_t> pixels;
  ASSERT_TRUE(capture_test::ReadPng(path, &w, &h, &pixels));
  EXPECT_EQ(w, 100);
  EXPECT_EQ(h, 50);
  const std::vector<std::string> formats = headless->GetClipboardFormats();
  // The image format must come first and the file list second; the vector comparison checks that
  // order too.
  EXPECT_EQ(formats, (std::vector<std::string>{ui::kClipboardImage, ui::kClipboardFiles}));
  std::string bytes;
  ASSERT_TRUE(headless->GetClipboardData(ui::kClipboardFiles, &bytes));
  EXPECT_EQ(ui::DecodeFileList(bytes), std::vector<std::filesystem::path>{path});
  ASSERT_TRUE(headless->GetClipboardData(ui::kClipboardImage, &bytes));
  // A PNG stream starts with one byte and then the letters PNG, so bytes 1 to 3 show that the
  // clipboard image holds PNG data.
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // A second finish the same second keeps the first file.
  ASSERT_TRUE(window->FinishCapture());
  EXPECT_NE(window->GetResultPath(), path.wstring());
  EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(ScreenWndFinishTest, ReturnInTheTextBoxPostsThePathToTheParent) {
  StartSelected();
  // The text tool needs a box dragged inside the selection before typed keys reach it.
  ASSERT_TRUE(driver->Click(L"text_option"));
  driver->Drag({20, 20}, {100, 50});
  ASSERT_NE(window->GetCanvas()->GetTextBox(), nullptr);
  driver->Type(L"ab");
  // Ctrl+Return makes a new line; Return finishes.
  driver->Key(VK_RETURN, true);
  EXPECT_FALSE(Ended());
  // The new line is stored in the box as a lone carriage return.
  EXPECT_EQ(window->GetCanvas()->GetTextBox()->GetText(), L"ab\r");
  driver->Key(VK_RETURN);
  RunUntilEnded();
  // The path reaches the parent after the window has ended, so the test waits for the done list
  // separately.
  ui::TestDriver::RunUntil([this] { return !parent->done.empty(); });
  ASSERT_EQ(parent->done.size(), 1u);
  ASSERT_EQ(finished.size(), 1u);
  // The callback and the parent receive the same path, and the callback's flag marks success.
  EXPECT_EQ(finished[0], std::make_pair(true, parent->done[0]));
  EXPECT_TRUE(std::filesystem::exists(parent->done[0]));
}

TEST_F(ScreenWndFinishTest, SendPutsThePictureIntoTheInputBox) {
  StartSelected();
  ASSERT_TRUE(driver->Click(L"send_btn"));
  RunUntilEnded();
  ASSERT_EQ(finished.size(), 1u);
  ASSERT_TRUE(finished[0].first);
  // Send puts the picture into the parent's input as an object at the start, and the path appears
  // in its text with objects; the done list, which Return fills, stays empty.
  EXPECT_NE(parent->input->GetObjectAt(0), nullptr);
  EXPECT_NE(parent->input->GetTextWithObjects().find(finished[0].second), std::wstring::npos);
  EXPECT_TRUE(parent->done.empty());
}

TEST_F(ScreenWndFinishTest, AFailedPngIsToldOnSendAndOnReturn) {
  BlockScreenshotFolder();
  StartSelected();
  ASSERT_TRUE(driver->Click(L"send_btn"));
  RunUntilEnded();
  // One box tells the failed write; the callback reports failure with an empty path, and nothing
  // is put into the input.
  EXPECT_EQ(NewMessageBoxes(), 1u);
  EXPECT_EQ(finished.at(0), std::make_pair(false, std::wstring()));
  EXPECT_EQ(parent->input->GetTextLength(), 0);
  // The picture still reaches the clipboard, without a file.
  EXPECT_EQ(headless->GetClipboardFormats(), std::vector<std::string>{ui::kClipboardImage});

  // A second capture in the same test: Return after typing also tells the failure, so the count
  // since SetUp reaches 2.
  StartSelected();
  ASSERT_TRUE(driver->Click(L"text_option"));
  driver->Drag({20, 20}, {100, 50});
  driver->Type(L"x");
  driver->Key(VK_RETURN);
  RunUntilEnded();
  EXPECT_EQ(NewMessageBoxes(), 2u);
  // Pumped so that any post would have arrived before the done list is checked.
  ui::TestDriver::Pump();
  EXPECT_TRUE(parent->done.empty());
  UnblockScreenshotFolder();
}

// The path travels whole, however long, and a parent gone before the post
// leaves nothing behind.
TEST_F(ScreenWndFinishTest, TheCaptureDoneTextCarriesALongPathWhole) {
  const char* saved = getenv("XDG_DATA_HOME");
  const std::string old_home = saved ? saved : "";
  // Two 120-character folder names under the data home push the screenshot's full path past 256
  // characters, as checked below.
  std::filesystem::path deep = std::filesystem::path(old_home) / std::string(120, 'd') / std::string(120, 'e');
  std::filesystem::create_directories(deep);
  // Overwritten so that this capture writes under the deep folder.
  setenv("XDG_DATA_HOME", deep.c_str(), 1);
  StartSelected();
  ASSERT_TRUE(driver->Click(L"text_option"));
  driver->Drag({20, 20}, {100, 50});
  driver->Key(VK_RETURN);
  RunUntilEnded();
  ui::TestDriver::RunUntil([this] { return !parent->done.empty(); });
  // Restored before the assertions, so a failed check cannot leave the long data home to later
  // tests; the second capture below writes under the restored value.
  setenv("XDG_DATA_HOME", old_home.c_str(), 1);
  ASSERT_EQ(parent->done.size(), 1u);
  EXPECT_GT(parent->done[0].size(), 256u);
  EXPECT_EQ(parent->done[0], finished.at(0).second);
  EXPECT_TRUE(std::filesystem::exists(parent->done[0]));

  // The parent is gone: the post fails and the text is freed here (the
  // leak checker of the sanitizer builds sees it otherwise).
  StartSelected();
  // The parent is destroyed and pumped before the capture ends, then deleted and cleared, so the
  // capture's post has no window to reach.
  parent->Destroy();
  ui::TestDriver::Pump();
  delete parent;
  parent = nullptr;
  ASSERT_TRUE(driver->Click(L"text_option"));
  driver->Drag({20, 20}, {100, 50});
  driver->Key(VK_RETURN);
  RunUntilEnded();
  // The file is still written, so the callback reports success although the post went nowhere.
  EXPECT_TRUE(finished.at(0).first);
}

TEST_F(ScreenWndFinishTest, SaveAsWritesByExtensionAndAFailureKeepsTheWindow) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orv_capture_saveas";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Each case gives the file the dialog answers with, whether a file should appear, and the
  // leading bytes expected of it.
  struct Case {
    const char* name;
    const char* file;
    bool saved;
    const char* magic;
  } cases[] = {{"png", "a.png", true, "\x89PNG"},
               {"jpg", "b.JPG", true, "\xFF\xD8\xFF"},
               {"unknown extension", "c.tiffy", false, nullptr},
               {"folder missing", "nowhere/d.png", false, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartSelected();
    const std::filesystem::path target = folder / c.file;
    // Queued before the click, so the dialog returns this answer as soon as it opens.
    headless->PushFileDialogAnswer(target.wstring());
    ASSERT_TRUE(driver->Click(L"save_btn"));
    // A success ends the window and a failure shows a box while keeping it, so waiting for either
    // covers all four cases.
    ui::TestDriver::RunUntil([&] { return Ended() || NewMessageBoxes() > 0; });
    const ui::FileDialogRequest& request = headless->GetFileDialogCalls().back();
    EXPECT_EQ(request.title, L"保存图片");
    EXPECT_EQ(request.default_ext, L".png");
    EXPECT_EQ(request.filters.at(0).first, L"图像文件(*.png)");
    // rfind at position 0 checks only that the proposed name starts with Screen.
    EXPECT_EQ(request.default_name.rfind(L"Screen", 0), 0u);
    if (c.saved) {
      EXPECT_TRUE(Ended());
      std::ifstream in(target, std::ios::binary);
      std::string head(4, '\0');
      in.read(head.data(), 4);
      // Only as many leading bytes as the case's magic string are compared, three for JPEG and
      // four for PNG; b.JPG shows that an upper-case extension still picks JPEG.
      EXPECT_EQ(head.substr(0, std::strlen(c.magic)), c.magic);
      EXPECT_FALSE(finished.at(0).first);  // no result path, no clipboard
      EXPECT_TRUE(headless->GetClipboardFormats().empty());
    } else {
      EXPECT_FALSE(Ended());
      EXPECT_EQ(NewMessageBoxes(), 1u);
      EXPECT_FALSE(std::filesystem::exists(target));
      // A failed save returns the window to the selected phase, so the selection survives for
      // another try.
      EXPECT_EQ(window->GetPhase(), ui::kPhaseSelected);
      // Back over the screen once the dialog and the message are done.
      EXPECT_TRUE(window->IsWindowVisible());
      window->Close();
      RunUntilEnded();
      // Reset so the next case's NewMessageBoxes starts again from zero.
      boxes_before = headless->GetMessageBoxCalls().size();
    }
  }
  std::filesystem::remove_all(folder);
}

// On a desktop the box that tells a failed file runs the loop: a capture
// window that ends meanwhile (its parent closed, the session ended) runs
// nothing more once the box returns, whether Send or Return finished it.
TEST_F(ScreenWndFinishTest, AWindowThatEndsWhileItsFailureIsToldIsLeftAlone) {
  // For this test the message box runs a nested loop; headless is pointed at this host and
  // boxes_before zeroed because the host has shown no box yet.
  kit_test::NestedLoopHost::Installed host;
  headless = host.get();
  boxes_before = 0;
  BlockScreenshotFolder();
  struct Case {
    const char* name;
    bool by_return;
  } cases[] = {{"send button", false}, {"return in the text box", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartSelected();
    if (c.by_return) {
      ASSERT_TRUE(driver->Click(L"text_option"));
      driver->Drag({20, 20}, {100, 50});
      driver->Type(L"x");
    }
    ui::ScreenWnd* ending = window;
    // The window pointer is captured by value; the hook runs while the failure box is up, so the
    // window has already ended when the box returns.
    host->during_message_box = [ending] { kit_test::NestedLoopHost::EndWindow(ending); };
    if (c.by_return) {
      driver->Key(VK_RETURN);
    } else {
      ASSERT_TRUE(driver->Click(L"send_btn"));
    }
    // Both ways end the window once, show exactly one box and report failure once, so nothing ran
    // a second time after the box returned.
    EXPECT_TRUE(Ended());
    EXPECT_EQ(NewMessageBoxes(), 1u);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0], std::make_pair(false, std::wstring()));
    // Pumped so that any late insert or post would land before the input and the done list are
    // checked.
    ui::TestDriver::Pump();
    EXPECT_EQ(parent->input->GetTextLength(), 0);
    EXPECT_TRUE(parent->done.empty());
    boxes_before = headless->GetMessageBoxCalls().size();
  }
  UnblockScreenshotFolder();
}

// The save dialog answers whenever the agent chooses: a window that ended
// before the answer saves nothing and shows nothing.
TEST_F(ScreenWndFinishTest, ASaveChosenAfterTheWindowEndedWritesNothing) {
  kit_test::NestedLoopHost::Installed host;
  const std::filesystem::path target = std::filesystem::temp_directory_path() / "orv_capture_late_save.png";
  std::filesystem::remove(target);
  StartSelected();
  ASSERT_TRUE(driver->Click(L"save_btn"));
  // The host holds the dialog unanswered, so the window can end while the dialog waits.
  ASSERT_EQ(host->HeldFileDialogs().size(), 1u);
  kit_test::NestedLoopHost::EndWindow(window);
  ASSERT_TRUE(Ended());
  // Answering after the end must neither write the file nor show a box.
  host->AnswerFileDialog(target.wstring());
  ui::TestDriver::Pump();
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(host->GetMessageBoxCalls().empty());
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_FALSE(finished[0].first);
}

TEST(ReceiverInfoTest, LongNamesAreCutToFitTheToolbar) {
  capture_test::StartKit();
  struct Case {
    const char* name;
    std::wstring receiver;
    std::wstring expected;
  } cases[] = {
      {"empty", L"", L""},
      {"short", L"小王", L"发送给 小王"},
      // "发送给 " weighs 14 (4 characters, 10 bytes), a Latin letter 2.
      {"ascii just fits", std::wstring(57, L'a'), L"发送给 " + std::wstring(57, L'a')},
      {"ascii one over", std::wstring(58, L'a'), L"发送给 " + std::wstring(57, L'a') + L"..."},
      {"ascii cut to 64 first", std::wstring(300, L'a'), L"发送给 " + std::wstring(57, L'a') + L"..."},
      // Chinese characters weigh 4 each (1 character, 3 bytes): 32 fit.
      {"chinese cut one at a time", std::wstring(40, L'客'), L"发送给 " + std::wstring(28, L'客') + L"..."},
  };
  // By those weights, the just-fitting case totals 14 + 57 × 2 = 128 and one more letter gives
  // 130. The Chinese case keeps 28 characters, 14 + 28 × 4 = 126, where 29 would reach 130. A
  // 300-letter name ends the same way as 58 letters.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReceiverInfoText(c.receiver), c.expected);
  }
}

}  // namespace
