// The private clipboard document between programs on one display: another
// program sees what a copy out of a chat box offers and reads the
// document; a document it offers (without the NUL) pastes as objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chat_content/chat_content_test_util.h"
#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_format.h"
#include "chat_content/rich_edit_objects.h"
#include "chat_content/rich_edit_ole_callback_ex.h"
#include "framework/base/string_util.h"
#include "framework/host/clipboard_peer_run.h"
#include "framework/host/display_host.h"
#include "framework/ui/test_driver.h"

namespace {

namespace fs = std::filesystem;
using chat_test::ChatContentTest;
using chat_test::InstallFolder;

// Runs the rich edit format against a real X display under GTK, with the clipboard peer as the
// other program; picture_ is a 20 by 20 picture in the install root, so both tests name an
// existing file.
class RichEditFormatGtkTest : public ChatContentTest {
 protected:
  void SetUp() override {
    ui::TestDriver::EnsureUiThread();
    // Cleared before the host is installed, so a headless setting in the environment cannot keep
    // the GTK host out; the assertion stops the test when no display is there.
    unsetenv("ORV_HEADLESS");
    ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
    ChatContentTest::SetUp();
    box_->SetOleCallback(std::make_shared<ui::IRichEditOleCallbackEx>());
    picture_ = install_->root() / "pic.png";
    InstallFolder::WritePicture(picture_, 20, 20);
  }
  // Starts the peer with args, waits for it to end and returns what it printed; a nonzero exit
  // fails the test, but the output is still returned.
  static std::string PeerOutput(const std::vector<std::string>& args) {
    clipboard_peer::Peer peer(args);
    EXPECT_EQ(peer.Wait(), 0);
    return peer.Output();
  }
  fs::path picture_;
};

TEST_F(RichEditFormatGtkTest, AnotherProgramReadsTheTextAndTheDocumentOfACopy) {
  box_->ReplaceSel(L"看 ", true);
  ASSERT_TRUE(ui::InsertEmoji(box_.get(), L"face02.png", 2));
  ASSERT_TRUE(ui::InsertImage(box_.get(), nbase::UTF8ToUTF16(picture_.u8string())));
  box_->SetSel(0, -1);
  box_->Copy();

  std::string targets = PeerOutput({"targets"});
  // Each name is searched for with its newline, so it only matches a whole line of the target list
  // and not the start of a longer name.
  for (const char* target : {"UTF8_STRING\n", "text/plain;charset=utf-8\n", "Nim_RichEdit_Format\n"}) {
    EXPECT_NE(targets.find(target), std::string::npos) << target;
  }
  EXPECT_EQ(targets.find("text/uri-list"), std::string::npos) << "a chat box's copy lists no files";
  // The plain text holds the face as its tag and nothing for the picture.
  EXPECT_EQ(PeerOutput({"read", "UTF8_STRING"}), "看 [脸2]");
  std::string document = "<RichEditFormat>\n"
                         "    <EditElement type=\"0\">看 </EditElement>\n"
                         "    <EditElement type=\"1\" facetag=\"[脸2]\" />\n"
                         "    <EditElement type=\"2\" filepath=\"" + picture_.u8string() + "\" />\n"
                         "</RichEditFormat>\n";
  // The NUL is appended with std::string(1, '\0') because a C string literal would stop at it.
  EXPECT_EQ(PeerOutput({"read", "Nim_RichEdit_Format"}), document + std::string(1, '\0'));
}

TEST_F(RichEditFormatGtkTest, ADocumentOfAnotherProgramPastesAsObjects) {
  fs::path doc = install_->root() / "doc.xml";
  InstallFolder::WriteFile(doc, "<RichEditFormat>\n    <EditElement type=\"0\">x</EditElement>\n"
                                "    <EditElement type=\"1\" facetag=\"[脸7]\" />\n"
                                "    <EditElement type=\"2\" filepath=\"" + picture_.u8string() + "\" />\n"
                                "</RichEditFormat>\n");
  clipboard_peer::Peer peer({"offer", ui::kRichEditFormat, doc.string()});
  ASSERT_TRUE(peer.WaitForLine());
  box_->Paste();
  // One position for the text x and one for each object.
  ASSERT_EQ(box_->GetDocument().GetLength(), 3u);
  EXPECT_EQ(box_->GetDocument().GetText()[0], L'x');
  auto face = std::dynamic_pointer_cast<ui::ImageOleObject>(box_->GetDocument().GetObjectAt(1));
  auto picture = std::dynamic_pointer_cast<ui::ImageOleObject>(box_->GetDocument().GetObjectAt(2));
  ASSERT_NE(face, nullptr);
  ASSERT_NE(picture, nullptr);
  // The id comes from the tag [脸7] in the pasted document.
  EXPECT_EQ(face->GetFaceId(), 7);
  EXPECT_EQ(picture->GetKind(), ui::kOleKindPicture);
}

}  // namespace
