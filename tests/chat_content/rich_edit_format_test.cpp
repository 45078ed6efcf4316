// The private clipboard format of rich edits: what a copy offers, the exact
// document, the way back into another box, and documents from outside.

#include "chat_content/rich_edit_format.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "chat_content/chat_content_test_util.h"
#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_objects.h"
#include "chat_content/rich_edit_ole_callback_ex.h"
#include "chat_content/sdk_data_object.h"
#include "core/path_util.h"
#include "framework/base/string_util.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/nested_loop_host_test_util.h"
#include "framework/ui/window_host.h"
#include "peer/peer_demo_media.h"
#include "platform/video_head_test_util.h"

namespace {

namespace fs = std::filesystem;
using chat_test::ChatContentTest;
using chat_test::InstallFolder;

// The box's positions as text: objects as {kind:face id}.
std::wstring Describe(const ui::RichEdit* box) {
  std::wstring out;
  const std::wstring& text = box->GetDocument().GetText();
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto object = std::dynamic_pointer_cast<ui::ImageOleObject>(box->GetDocument().GetObjectAt(i));
    if (object) out += L"{" + std::to_wstring(object->GetKind()) + L":" + std::to_wstring(object->GetFaceId()) + L"}";
    else out.push_back(text[i]);
  }
  return out;
}

// Paths as the boxes hold them, whatever the process's locale.
std::wstring Wide(const fs::path& path) { return nbase::UTF8ToUTF16(path.u8string()); }

std::string Document(const std::string& children) {
  return "<RichEditFormat>\n" + children + "</RichEditFormat>\n";
}

std::string Element(int type, const std::string& attribute, const std::string& value) {
  return "    <EditElement type=\"" + std::to_string(type) + "\" " + attribute + "=\"" + value + "\" />\n";
}

class RichEditFormatTest : public ChatContentTest {
 protected:
  void SetUp() override {
    ChatContentTest::SetUp();
    box_->SetOleCallback(std::make_shared<ui::IRichEditOleCallbackEx>());
    ui::GetHostPlatform()->ClearClipboard();
    picture_ = Wide(install_->root() / "pic.png");
    InstallFolder::WritePicture(fs::u8path(Utf8(picture_)), 20, 20);
    file_ = Wide(install_->root() / "report 1.txt");
    InstallFolder::WriteFile(fs::u8path(Utf8(file_)), "report");
    video_ = Wide(install_->root() / "clip.mkv");
    InstallFolder::WriteFile(fs::u8path(Utf8(video_)), platform_test::VideoHead());
  }
  std::unique_ptr<ui::RichEdit> OtherBox() {
    auto box = chat_test::MakeInputBox();
    box->SetOleCallback(std::make_shared<ui::IRichEditOleCallbackEx>());
    return box;
  }
  std::vector<std::string> Formats() { return ui::GetHostPlatform()->GetClipboardFormats(); }
  std::string Clip(const char* format) {
    std::string bytes;
    EXPECT_TRUE(ui::GetHostPlatform()->GetClipboardData(format, &bytes)) << format;
    return bytes;
  }
  std::string Utf8(const std::wstring& text) { return nbase::UTF16ToUTF8(text); }

  std::wstring picture_, file_, video_;
};

TEST_F(RichEditFormatTest, ACopyOffersTheTextAndTheDocumentOnlyWhenObjectsAreCopied) {
  // Text with one face: the tag in the text, a run and a face element.
  box_->ReplaceSel(L"hi <&> ", true);
  ASSERT_TRUE(ui::InsertEmoji(box_.get(), L"face05.png", 5));
  box_->SetSel(0, -1);
  box_->Copy();
  EXPECT_EQ(Formats(), (std::vector<std::string>{ui::kClipboardText, ui::kRichEditFormat}));
  EXPECT_EQ(Clip(ui::kClipboardText), "hi <&> [脸5]");
  std::string expected = "<RichEditFormat>\n"
                         "    <EditElement type=\"0\">hi &lt;&amp;&gt; </EditElement>\n"
                         "    <EditElement type=\"1\" facetag=\"[脸5]\" />\n"
                         "</RichEditFormat>\n";
  expected += '\0';
  EXPECT_EQ(Clip(ui::kRichEditFormat), expected);

  // Plain text only: no document.
  box_->SetText(L"line one\rline two");
  box_->SetSel(0, -1);
  box_->Copy();
  EXPECT_EQ(Formats(), std::vector<std::string>{ui::kClipboardText});
  EXPECT_EQ(Clip(ui::kClipboardText), "line one\nline two");

  // Exactly one picture: an empty text and a one-element document.
  box_->SetText(L"ab");
  box_->SetSel(1, 1);
  ASSERT_TRUE(ui::InsertImage(box_.get(), picture_));
  box_->SetSel(1, 2);
  box_->Copy();
  EXPECT_EQ(Clip(ui::kClipboardText), "");
  std::string one = Document(Element(2, "filepath", Utf8(picture_)));
  one += '\0';
  EXPECT_EQ(Clip(ui::kRichEditFormat), one);
}

TEST_F(RichEditFormatTest, FacesPutInByIdAndStickersKeepWhatTheyShow) {
  // A face without a text of its own is named by the table.
  ASSERT_TRUE(ui::InsertOleObject(box_.get(), Wide(install_->res() / "emoji/face03.png"), L"", ui::kOleKindFace,
                                  3, ui::OleBoxSize{true, 24, 0}, false));
  ASSERT_TRUE(ui::InsertSticker(box_.get(), L"lt/lt001.png", L"[lt001]"));
  std::wstring text;
  std::string xml;
  EXPECT_TRUE(ui::WriteRichEditFormat(box_.get(), 0, -1, &text, &xml));
  EXPECT_EQ(text, L"[脸3]");
  EXPECT_EQ(xml, Document(Element(1, "facetag", "[脸3]") +
                          Element(2, "filepath", Utf8(Wide(install_->res() / "stickers/lt/lt001.png")))));
}

// One object's document, written without a box (a bubble's picture or
// file, a screenshot), is the copy of that object alone out of a box, and
// reads back as it.
TEST_F(RichEditFormatTest, OneObjectsDocumentIsACopyOfItAlone) {
  struct Case {
    int kind;
    std::wstring path;
    bool (*insert)(ui::RichEdit*, const std::wstring&);
  } cases[] = {{ui::kOleKindPicture, picture_, ui::InsertImage},
               {ui::kOleKindFile, file_, ui::InsertFile},
               {ui::kOleKindVideo, video_, ui::InsertVideo}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    box_->SetText(L"");
    ASSERT_TRUE(c.insert(box_.get(), c.path));
    std::wstring text;
    std::string xml;
    ASSERT_TRUE(ui::WriteRichEditFormat(box_.get(), 0, -1, &text, &xml));
    EXPECT_EQ(ui::WriteRichEditFormatObject(c.kind, c.path), xml);
    auto other = OtherBox();
    EXPECT_TRUE(ui::ReadRichEditFormat(other.get(), ui::WriteRichEditFormatObject(c.kind, c.path)));
    EXPECT_EQ(Describe(other.get()), Describe(box_.get()));
  }
  // Faces, placeholders and text are no objects of a path.
  const int others[] = {0, ui::kOleKindFace, ui::kOleKindPlaceholder};
  for (int kind : others) {
    EXPECT_EQ(ui::WriteRichEditFormatObject(kind, picture_), "") << kind;
  }
}

TEST_F(RichEditFormatTest, APasteIntoAnotherBoxKeepsEveryObject) {
  box_->ReplaceSel(L"a  b\r", true);
  ASSERT_TRUE(ui::InsertEmoji(box_.get(), L"face12.png", 12));
  box_->ReplaceSel(L" ", true);
  ASSERT_TRUE(ui::InsertImage(box_.get(), picture_));
  box_->ReplaceSel(L"\r", true);
  ASSERT_TRUE(ui::InsertFile(box_.get(), file_));
  box_->ReplaceSel(L"\r\t  tail ", true);
  ASSERT_TRUE(ui::InsertVideo(box_.get(), video_));
  box_->SetSel(0, -1);
  box_->Copy();

  auto other = OtherBox();
  other->Paste();
  EXPECT_EQ(Describe(other.get()), Describe(box_.get()));
  std::vector<ui::ContentElement> want = ui::GetRichEditElements(box_.get());
  std::vector<ui::ContentElement> got = ui::GetRichEditElements(other.get());
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].type, want[i].type);
    EXPECT_EQ(got[i].text, want[i].text);
    EXPECT_EQ(got[i].path, want[i].path);
  }
  // The paste is one undo step per piece, and the box took nothing else.
  EXPECT_EQ(other->GetDocument().GetObjectCount(), 4u);
}

TEST_F(RichEditFormatTest, ADocumentLongerThanTheBoxStopsAtItsLimit) {
  auto other = OtherBox();
  other->SetLimitText(10);
  other->SetText(L"xy");
  other->SetSel(1, 2);  // "y" is replaced: 9 units of room
  std::string doc = Document("    <EditElement type=\"0\">1234567</EditElement>\n" +
                             Element(1, "facetag", "[脸1]") +
                             "    <EditElement type=\"0\">abc</EditElement>\n" + Element(1, "facetag", "[脸2]"));
  EXPECT_TRUE(ui::ReadRichEditFormat(other.get(), doc));
  EXPECT_EQ(Describe(other.get()), L"x1234567{1:1}a");

  // A full box takes nothing.
  other->SetSel(-1, -1);
  EXPECT_TRUE(ui::ReadRichEditFormat(other.get(), doc));
  EXPECT_EQ(Describe(other.get()), L"x1234567{1:1}a");
}

TEST_F(RichEditFormatTest, PlantedPathsInsertOnlyExistingRegularFilesOfOthers) {
  const fs::path own_db = GetAllUsersDir() / (std::string("0123ABCD") + kUserDatabaseSuffix);
  InstallFolder::WriteFile(own_db, "SQLite format 3");
  InstallFolder::WriteFile(GetExeDir() / "resources/themes/default/SysFile/config.ini", "[x]\n");
  fs::create_directories(install_->root() / "folder.png");
  struct Case {
    const char* name;
    int type;
    std::wstring path;
    bool inserted;
  } cases[] = {
      {"the account's database", 4, Wide(own_db), false},
      {"the database as a picture", 2, Wide(own_db), false},
      {"the settings", 4, Wide(GetExeDir() / "resources/themes/default/SysFile/config.ini"), false},
      {"a folder", 2, Wide(install_->root() / "folder.png"), false},
      {"a missing file", 5, Wide(install_->root() / "gone.mp4"), false},
      {"a file of the agent's", 4, file_, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto other = OtherBox();
    std::string doc = Document("    <EditElement type=\"0\">see</EditElement>\n" +
                               Element(c.type, "filepath", Utf8(c.path)));
    ui::ClipboardData data;
    data.Add(ui::kRichEditFormat, doc);
    data.Add(ui::kClipboardText, "see");
    ui::GetHostPlatform()->SetClipboard(data);
    other->Paste();
    EXPECT_EQ(Describe(other.get()), c.inserted ? L"see{4:0}" : L"see");
  }
}

// Any program can put the private format on the clipboard, naming any file
// as a picture. What the file holds decides: one that is no picture goes in
// as the file it is, showing its name, and 发送 sends it as a file.
TEST_F(RichEditFormatTest, APictureElementWhoseFileIsNoPictureGoesInAsThatFile) {
  const std::string key = "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n";
  std::string png;
  {
    std::ifstream in(fs::u8path(Utf8(picture_)), std::ios::binary);
    png.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Case {
    const char* name;
    const char* file;
    std::string content;
    int kind;
  } cases[] = {
      {"a key", "id_ed25519", key, ui::kOleKindFile},
      {"a key named as a picture", "photo.png", key, ui::kOleKindFile},
      {"a text that starts as a bitmap does", "notes.bmp", "BM is no bitmap", ui::kOleKindFile},
      {"an empty file", "empty.jpg", "", ui::kOleKindFile},
      {"a picture under another name", "scan.dat", png, ui::kOleKindPicture},
      {"a picture", "shown.png", png, ui::kOleKindPicture},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::wstring path = Wide(install_->root() / c.file);
    InstallFolder::WriteFile(fs::u8path(Utf8(path)), c.content);
    auto other = OtherBox();
    ui::ClipboardData data;
    data.Add(ui::kRichEditFormat, Document(Element(2, "filepath", Utf8(path))));
    ui::GetHostPlatform()->SetClipboard(data);
    other->Paste();
    EXPECT_EQ(Describe(other.get()), L"{" + std::to_wstring(c.kind) + L":0}");
    const std::vector<ui::ContentElement> elements = ui::GetRichEditElements(other.get());
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].type, c.kind);
    EXPECT_EQ(elements[0].text, path) << "named by its path";
  }
}

// The same for videos: a file named as a video that held none went in as a
// video and was refused at 发送. What the file holds decides, whether the
// document names it a video or, as a copied video comes back, a picture.
TEST_F(RichEditFormatTest, AVideoElementWhoseFileIsNoVideoGoesInAsThatFile) {
  const fs::path made = install_->root() / "made.mp4";
  ASSERT_TRUE(peer::MakeTestVideo(made, 0.2, 176, 144, false, 25));
  std::string video;
  {
    std::ifstream in(made, std::ios::binary);
    video.assign(std::istreambuf_iterator<char>(in), {});
  }
  struct Case {
    const char* name;
    const char* file;
    std::string content;
    int kind;
  } cases[] = {
      {"a text named as a video", "说明.mp4", "这不是视频，是一段说明文字\n", ui::kOleKindFile},
      {"an empty file", "empty.mp4", "", ui::kOleKindFile},
      {"a key named as a video", "clip.mkv", "-----BEGIN OPENSSH PRIVATE KEY-----\n", ui::kOleKindFile},
      {"a video", "开箱.mp4", video, ui::kOleKindVideo},
  };
  for (const Case& c : cases) {
    const std::wstring path = Wide(install_->root() / fs::u8path(c.file));
    InstallFolder::WriteFile(fs::u8path(Utf8(path)), c.content);
    for (int type : {5, 2}) {
      SCOPED_TRACE(std::string(c.name) + ", element type " + std::to_string(type));
      auto other = OtherBox();
      ui::ClipboardData data;
      data.Add(ui::kRichEditFormat, Document(Element(type, "filepath", Utf8(path))));
      ui::GetHostPlatform()->SetClipboard(data);
      other->Paste();
      const std::vector<ui::ContentElement> elements = ui::GetRichEditElements(other.get());
      ASSERT_EQ(elements.size(), 1u);
      EXPECT_EQ(elements[0].type, c.kind);
      EXPECT_EQ(elements[0].text, path) << "named by its path";
    }
  }
}

TEST_F(RichEditFormatTest, OversizedOrBrokenDocumentsInsertNothing) {
  std::string big = Document("    <EditElement type=\"0\">" + std::string(ui::kMaxRichEditFormatBytes, 'a') +
                             "</EditElement>\n");
  std::string trailing = Document("    <EditElement type=\"0\">ok</EditElement>\n");
  struct Case {
    const char* name;
    std::string doc;
    bool read;
    std::wstring text;
  } cases[] = {
      {"over the size limit", big, false, L""},
      {"cut off", "<RichEditFormat>\n    <EditElement type=\"0\">half", false, L""},
      {"another root", "<Other><EditElement type=\"0\">x</EditElement></Other>", false, L""},
      {"not XML", "\x01\x02garbage", false, L""},
      {"without a NUL", trailing, true, L"ok"},
      {"with a NUL and more after it", trailing + std::string("\0<junk", 6), true, L"ok"},
      {"unknown types and children", Document("    <Face type=\"1\" />\n    <EditElement type=\"9\" filepath=\"/x\" />\n"
                                              "    <EditElement>no type is text</EditElement>\n"),
       true, L"no type is text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto other = OtherBox();
    EXPECT_EQ(ui::ReadRichEditFormat(other.get(), c.doc), c.read);
    EXPECT_EQ(Describe(other.get()), c.text);
  }
}

TEST_F(RichEditFormatTest, TheCallbackAdmitsOnlyOurObjectsAndLeavesOtherDataToTheBox) {
  class Foreign : public ui::RichEditObject {
   public:
    ui::CSize GetSize() const override { return ui::CSize(5, 5); }
  };
  EXPECT_FALSE(box_->InsertObject(std::make_shared<Foreign>()));
  EXPECT_TRUE(ui::InsertImage(box_.get(), picture_));

  // Plain text and files are the box's own import.
  auto other = OtherBox();
  ui::ClipboardData data;
  data.Add(ui::kClipboardFiles, ui::EncodeFileList({fs::path(file_)}));
  data.Add(ui::kClipboardText, "plain");
  ui::GetHostPlatform()->SetClipboard(data);
  other->Paste();
  EXPECT_EQ(Describe(other.get()), L"plain");

  // A drop carrying the document is put in by the callback.
  nim_comp::SdkDataObject dropped;
  dropped.SetData(ui::kRichEditFormat, Document(Element(4, "filepath", Utf8(file_))));
  dropped.SetData(ui::kClipboardText, "not this");
  other->ImportData(dropped, ui::RichEditOleCallback::kDrop);
  EXPECT_EQ(Describe(other.get()), L"plain{4:0}");
}

// Reading the display's clipboard runs the loop: a box that goes meanwhile
// takes nothing in.
TEST_F(RichEditFormatTest, ABoxThatGoesWhileTheClipboardIsReadTakesNothing) {
  kit_test::NestedLoopHost::Installed host;
  box_->ReplaceSel(L"a", true);
  ASSERT_TRUE(ui::InsertImage(box_.get(), picture_));
  box_->SetSel(0, -1);
  box_->Copy();
  chat_test::GoneBox target;
  target.SetOleCallback(std::make_shared<ui::IRichEditOleCallbackEx>());
  host->ActInClipboardRead(0, [&target] { target.Go(); });
  target.Paste();
  EXPECT_EQ(host->ClipboardReads(), std::vector<std::string>{ui::kRichEditFormat});
  EXPECT_EQ(target.GetDocument().GetLength(), 0u);
}

TEST(SdkDataObjectTest, KeepsItsPairsInOrderAndReadsTheFirstOfAFormat) {
  nim_comp::SdkDataObject data;
  EXPECT_FALSE(data.QueryGetData(ui::kClipboardText));
  ui::AddClipboardText(&data, L"文本", ui::kClipboardText);
  ui::AddClipboardText(&data, L"<x/>", ui::kRichEditFormat);
  ui::AddClipboardText(&data, L"second", ui::kClipboardText);
  EXPECT_EQ(data.EnumFormatEtc(), (std::vector<std::string>{ui::kClipboardText, ui::kRichEditFormat}));
  std::string bytes;
  ASSERT_TRUE(data.GetData(ui::kClipboardText, &bytes));
  EXPECT_EQ(bytes, "文本");
  ASSERT_TRUE(data.GetData(ui::kRichEditFormat, &bytes));
  EXPECT_EQ(bytes, std::string("<x/>\0", 5));
}

}  // namespace
