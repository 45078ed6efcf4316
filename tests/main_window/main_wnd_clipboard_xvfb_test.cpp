// The main window's clipboard against another program on the display: it
// sees the copy text and the file list of a copy; a file list and a
// picture it offers paste into the input box as objects.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_objects.h"
#include "framework/base/string_util.h"
#include "framework/host/clipboard_peer_run.h"
#include "framework/host/display_host.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd_clipboard.h"
#include "main_window/main_wnd_test_util.h"
#include "main_window/main_wnd_xvfb_test_util.h"

namespace {

namespace fs = std::filesystem;

class MainWndClipboardGtkTest : public main_wnd_test::MainWndGtkFixture {
 protected:
  void SetUp() override {
    MainWndGtkFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NE(SignIn(), nullptr);
    input_ = static_cast<ui::RichEdit*>(wnd_->FindControl(L"input_edit"));
    ASSERT_TRUE(driver_->Click(L"input_edit"));
    char templ[] = "/tmp/orv_clip_gtk_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    files_ = templ;
    fs::copy_file(fs::path(ORV_SOURCE_DIR) / "tests/framework/ui/data/images/eye.png", files_ / "a.png");
    std::ofstream(files_ / "b.txt") << "b";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(files_, ec);
    MainWndTest::TearDown();
  }
  std::wstring Kinds() const {
    std::wstring out;
    for (std::size_t i = 0; i < input_->GetDocument().GetLength(); ++i) {
      auto object = std::dynamic_pointer_cast<ui::ImageOleObject>(input_->GetDocument().GetObjectAt(i));
      if (object) out += L"{" + std::to_wstring(object->GetKind()) + L"}";
      else out.push_back(input_->GetDocument().GetText()[i]);
    }
    return out;
  }
  static std::string PeerOutput(const std::vector<std::string>& args) {
    clipboard_peer::Peer peer(args);
    EXPECT_EQ(peer.Wait(), 0);
    return peer.Output();
  }

  ui::RichEdit* input_ = nullptr;
  fs::path files_;
};

TEST_F(MainWndClipboardGtkTest, AnotherProgramSeesTheCopyTextAndItsFiles) {
  input_->ReplaceSel(L"见", true);
  ASSERT_TRUE(ui::InsertImage(input_, nbase::UTF8ToUTF16((files_ / "a.png").u8string())));
  input_->SetSel(0, -1);
  driver_->Key('C', true);
  std::string targets = PeerOutput({"targets"});
  for (const char* target : {"UTF8_STRING\n", "text/uri-list\n", "x-special/gnome-copied-files\n"}) {
    EXPECT_NE(targets.find(target), std::string::npos) << target;
  }
  EXPECT_EQ(PeerOutput({"read", "UTF8_STRING"}), "见\x1f[IMG]" + (files_ / "a.png").string());
  EXPECT_EQ(PeerOutput({"read", "text/uri-list"}), "file://" + (files_ / "a.png").string() + "\r\n");
}

TEST_F(MainWndClipboardGtkTest, FilesAndAPictureOfAnotherProgramPasteAsObjects) {
  {
    clipboard_peer::Peer files({"offer-files", (files_ / "a.png").string(), (files_ / "b.txt").string()});
    ASSERT_TRUE(files.WaitForLine());
    driver_->Key('V', true);
    EXPECT_EQ(Kinds(), L"{2}{4}");
  }
  clipboard_peer::Peer picture({"offer-png", (files_ / "a.png").string()});
  ASSERT_TRUE(picture.WaitForLine());
  driver_->Key('V', true);
  ASSERT_EQ(Kinds(), L"{2}{4}{2}");
  auto pasted = std::dynamic_pointer_cast<ui::ImageOleObject>(input_->GetDocument().GetObjectAt(2));
  EXPECT_EQ(fs::u8path(nbase::UTF16ToUTF8(pasted->GetPicturePath())).parent_path(), ui::PastedPictureFolder());
}

}  // namespace
