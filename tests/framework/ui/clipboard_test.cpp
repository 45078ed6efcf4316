/*
 * Checks the clipboard both through the host platform and through a rich edit box wired to a
 * scripted OLE callback. Each fixture test first installs a headless host platform, so every
 * clipboard read and write in that test goes to it. ScriptedCallback lets a test choose whether
 * copies get the callback's own data, whether pastes in its format are taken over and whether
 * objects are allowed, and it records what the box asked.
 */
#include "framework/ui/clipboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/ui/headless_host.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/window_host.h"
#include "ui_test_util.h"

namespace {

using ui_test::KitTest;

class ClipboardTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    // Installed before any clipboard call, so Host() returns this platform for the rest of the
    // test.
    ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>());
  }
  ui::HostPlatform* Host() { return ui::GetHostPlatform(); }
};

TEST_F(ClipboardTest, OffersEveryFormatAtOnceAndListsThemInOrder) {
  ui::ClipboardData data;
  data.Add(ui::kClipboardText, "hello");
  data.Add("Private_Format", std::string("<x/>\0", 5));
  data.Add(ui::kClipboardFiles, ui::EncodeFileList({"/tmp/a b.png", "/tmp/中.txt"}));
  // A repeated format: the test expects the first bytes to be kept and these to be ignored.
  data.Add(ui::kClipboardText, "second text is not offered");
  Host()->SetClipboard(data);

  EXPECT_EQ(Host()->GetClipboardFormats(),
            (std::vector<std::string>{ui::kClipboardText, "Private_Format", ui::kClipboardFiles}));
  std::string bytes;
  ASSERT_TRUE(Host()->GetClipboardData(ui::kClipboardText, &bytes));
  EXPECT_EQ(bytes, "hello");
  ASSERT_TRUE(Host()->GetClipboardData("Private_Format", &bytes));
  EXPECT_EQ(bytes, std::string("<x/>\0", 5));
  ASSERT_TRUE(Host()->GetClipboardData(ui::kClipboardFiles, &bytes));
  EXPECT_EQ(ui::DecodeFileList(bytes), (std::vector<std::filesystem::path>{"/tmp/a b.png", "/tmp/中.txt"}));

  // A new copy replaces all of the old one.
  Host()->SetClipboardData(ui::kClipboardImage, "png");
  EXPECT_EQ(Host()->GetClipboardFormats(), std::vector<std::string>{ui::kClipboardImage});
  EXPECT_FALSE(Host()->GetClipboardData(ui::kClipboardText, &bytes));
  Host()->ClearClipboard();
  EXPECT_TRUE(Host()->GetClipboardFormats().empty());
}

// Decoding skips empty entries between separators, and encoding skips empty paths and ends each
// kept path with one NUL.
TEST(ClipboardFileListTest, EmptyPathsAndStrayEndsAreDropped) {
  EXPECT_TRUE(ui::DecodeFileList("").empty());
  EXPECT_EQ(ui::DecodeFileList(std::string("/a\0\0/b", 6)), (std::vector<std::filesystem::path>{"/a", "/b"}));
  EXPECT_EQ(ui::EncodeFileList({"", "/c"}), std::string("/c\0", 3));
}

// Records what the box asks and answers as a test sets it to.
class ScriptedCallback : public ui::RichEditOleCallback {
 public:
  bool QueryInsertObject(ui::RichEdit*, const ui::RichEditObject& object) override {
    ++insert_asks;
    return accept_objects;
  }
  // Records the range asked for. Returning null leaves the box to put its own plain text on the
  // clipboard, as the test expects.
  std::unique_ptr<ui::DataObject> GetClipboardData(ui::RichEdit*, long start, long end, Operation op) override {
    copied_range = {start, end};
    if (!offer_own_data) return nullptr;
    auto data = std::make_unique<ui::ClipboardData>();
    data->Add(ui::kClipboardText, "own text");
    data->Add("Own_Format", "own bytes");
    return data;
  }
  // Takes the paste only when Own_Format is present and inserts its bytes in brackets, widening
  // each byte to one character. Returning false leaves the box to import the text itself.
  bool QueryAcceptData(ui::RichEdit* box, const ui::DataObject& data, Operation op) override {
    std::string bytes;
    if (!data.GetData("Own_Format", &bytes)) return false;
    box->ReplaceSel(L"[" + std::wstring(bytes.begin(), bytes.end()) + L"]", true);
    return true;
  }
  bool accept_objects = true;
  bool offer_own_data = true;
  int insert_asks = 0;
  std::pair<long, long> copied_range{-1, -1};
};

// A minimal object of fixed 10 by 10 size, enough for InsertObject to consult the callback.
class Box : public ui::RichEditObject {
 public:
  ui::CSize GetSize() const override { return ui::CSize(10, 10); }
};

TEST_F(ClipboardTest, TheBoxAsksItsCallbackBeforeCopyPasteAndObjects) {
  ui::RichEdit edit;
  auto callback = std::make_shared<ScriptedCallback>();
  edit.SetOleCallback(callback);
  edit.SetText(L"ab\U0001F600cd");

  // Copy: the callback's data, all formats, for the UTF-16 range.
  edit.SetSel(1, 4);
  // The emoji is two UTF-16 units, so 1..4 covers "b" and the emoji, and that is the range passed
  // to the callback.
  edit.Copy();
  EXPECT_EQ(callback->copied_range, std::make_pair(1L, 4L));
  EXPECT_EQ(Host()->GetClipboardFormats(), (std::vector<std::string>{ui::kClipboardText, "Own_Format"}));

  // Paste: data in the callback's format is put in by the callback alone.
  edit.SetSel(0, 0);
  edit.Paste();
  EXPECT_EQ(edit.GetText(), L"[own bytes]ab\U0001F600cd");

  // Without the format the box imports the text itself.
  Host()->SetClipboardData(ui::kClipboardText, "x");
  // The caret sits after the 11 characters just pasted, so the "x" lands between them and "ab".
  edit.Paste();
  EXPECT_EQ(edit.GetText(), L"[own bytes]xab\U0001F600cd");

  // A callback that makes no data leaves the box its plain text.
  callback->offer_own_data = false;
  edit.SetSel(0, 2);
  edit.Copy();
  EXPECT_EQ(Host()->GetClipboardFormats(), std::vector<std::string>{ui::kClipboardText});

  // Objects the callback refuses stay out.
  callback->accept_objects = false;
  EXPECT_FALSE(edit.InsertObject(std::make_shared<Box>()));
  callback->accept_objects = true;
  EXPECT_TRUE(edit.InsertObject(std::make_shared<Box>()));
  // The callback is asked once per insert, refused or not, yet only the accepted object is in the
  // document.
  EXPECT_EQ(callback->insert_asks, 2);
  EXPECT_EQ(edit.GetDocument().GetObjectCount(), 1u);
}

TEST_F(ClipboardTest, AMaskedPasswordNeverReachesTheCallback) {
  ui::RichEdit edit;
  auto callback = std::make_shared<ScriptedCallback>();
  edit.SetOleCallback(callback);
  edit.SetPassword(true);
  edit.SetText(L"secret");
  edit.SetSel(0, -1);
  // Copy on a password box asks the callback nothing and leaves the clipboard empty.
  edit.Copy();
  EXPECT_EQ(callback->copied_range, std::make_pair(-1L, -1L));
  EXPECT_TRUE(Host()->GetClipboardFormats().empty());
}

}  // namespace
