// The main window's clipboard against another program on the display: it
// sees the copy text, the file list and the private document of a copy; a
// file list and a picture it offers paste into the input box as objects,
// a text it offers as that text; a chat text copied is text only.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chat_content/bubble_item.h"
#include "chat_content/bubble_text.h"
#include "chat_content/con_list.h"
#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_format.h"
#include "chat_content/rich_edit_objects.h"
#include "framework/base/string_util.h"
#include "framework/host/clipboard_peer_run.h"
#include "framework/host/display_host.h"
#include "framework/ui/list_box.h"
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
    main_wnd_test::MainWndGtkFixture::SetUp();
    if (HasFatalFailure()) return;
    StoreContacts(1);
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
  std::wstring Path(const char* name) const { return nbase::UTF8ToUTF16((files_ / name).u8string()); }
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
  EXPECT_NE(targets.find(std::string(ui::kRichEditFormat) + "\n"), std::string::npos);

  // Pasted back, the picture comes from the private document, the text
  // around it with it.
  input_->SetText(L"");
  driver_->Key('V', true);
  EXPECT_EQ(Kinds(), L"见{2}");
}

// What another program offers as text is text, whatever it names.
TEST_F(MainWndClipboardGtkTest, TextOfAnotherProgramPastesAsThatText) {
  const std::wstring text = L"请核对订单号\x1f[FILE]" + Path("b.txt") + L"\x1f[IMG]" + Path("a.png") + L"\x1f/c[" +
                            Path("a.png") + L"]/";
  std::ofstream(files_ / "offer.txt", std::ios::binary) << nbase::UTF16ToUTF8(text);
  clipboard_peer::Peer peer({"offer", "UTF8_STRING", (files_ / "offer.txt").string()});
  ASSERT_TRUE(peer.WaitForLine());
  driver_->Key('V', true);
  EXPECT_EQ(Kinds(), text);
}

// 复制 on a customer's text that names a file puts that text on the
// display's clipboard and no file; pasted, it is that text again.
TEST_F(MainWndClipboardGtkTest, ACopiedChatTextNamingAFileIsThatTextOnly) {
  auto* rows = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
  ASSERT_NE(rows, nullptr);
  ui::Control* row = rows->FindSubControl(L"20001");
  ASSERT_NE(row, nullptr);
  wnd_->SetSelectedRow(row);
  wnd_->OpenSession();
  const std::wstring text = L"请核对订单号\x1f[FILE]" + Path("b.txt");
  wnd_->ShowReceivedMessage(text, L"20001", L"10001", 0, "naming");
  auto* bubble = dynamic_cast<ui::BubbleText*>(wnd_->GetChatList()->FindBubble(L"naming"));
  ASSERT_NE(bubble, nullptr);
  bubble->Notify(ui::kBubbleCopyText);

  std::string targets = PeerOutput({"targets"});
  for (const char* target : {"text/uri-list\n", "x-special/gnome-copied-files\n", "Nim_RichEdit_Format\n"}) {
    EXPECT_EQ(targets.find(target), std::string::npos) << target;
  }
  EXPECT_EQ(nbase::UTF8ToUTF16(PeerOutput({"read", "UTF8_STRING"})), text);

  ASSERT_TRUE(driver_->Click(L"input_edit"));
  driver_->Key('V', true);
  EXPECT_EQ(Kinds(), text);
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
