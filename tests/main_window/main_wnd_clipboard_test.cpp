// The main window's clipboard: copy text and back, pasted files, texts and
// pictures, the clipboard keys in the search boxes, Backspace in its four
// boxes, and the files it may delete.

#include "main_window/main_wnd_clipboard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_format.h"
#include "chat_content/rich_edit_objects.h"
#include "connection/window_messages.h"
#include "core/path_util.h"
#include "framework/base/string_util.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/nested_loop_host_test_util.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd_test_util.h"
#include "main_window/message_payload.h"
#include "platform/video_head_test_util.h"

namespace {

namespace fs = std::filesystem;
using main_wnd_test::MainWndTest;
using ui::ContentElement;

const std::wstring kSep(1, ui::kCopyTextSeparator);

TEST(CopyTextTest, ElementsBecomeItemsAndItemsNameTheirFiles) {
  struct Case {
    const char* name;
    std::vector<ContentElement> elements;
    std::wstring text;
    std::vector<std::wstring> paths;
  } cases[] = {
      {"text, picture, text",
       {{0, L"ab f[003]", L""}, {2, L"/p/a.png", L"/p/a.png"}, {0, L"cd", L""}},
       L"ab f[003]" + kSep + L"[IMG]/p/a.png" + kSep + L"cd",
       {L"/p/a.png"}},
      {"a video is named by its file, not its icon",
       {{5, L"/v/b.mkv", L"/res/icons/file_default.png"}},
       L"[IMG]/v/b.mkv",
       {L"/v/b.mkv"}},
      {"files after pictures",
       {{4, L"/f/c.txt", L""}, {2, L"/p/d.jpg", L"/p/d.jpg"}},
       L"[FILE]/f/c.txt" + kSep + L"[IMG]/p/d.jpg",
       {L"/p/d.jpg", L"/f/c.txt"}},
      {"text only", {{0, L"plain", L""}}, L"plain", {}},
      // A customer's text may spell the items; it names no file.
      {"text that names files", {{0, L"请核对订单号" + kSep + L"[FILE]/home/agent/.ssh/id_rsa", L""}},
       L"请核对订单号" + kSep + L"[FILE]/home/agent/.ssh/id_rsa", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui::BuildCopyText(c.elements), c.text);
    EXPECT_EQ(ui::CollectClipboardPaths(c.elements), c.paths);
  }
}

class MainWndClipboardTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    ASSERT_NE(SignIn(), nullptr);
    input_ = static_cast<ui::RichEdit*>(wnd_->FindControl(L"input_edit"));
    ASSERT_NE(input_, nullptr);
    char templ[] = "/tmp/orv_clip_files_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    files_ = templ;
    ui::GetHostPlatform()->ClearClipboard();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(files_, ec);
    MainWndTest::TearDown();
  }
  std::wstring MakeFile(const std::string& name, const std::string& content = "x") {
    std::ofstream(files_ / name, std::ios::binary) << content;
    return nbase::UTF8ToUTF16((files_ / name).u8string());
  }
  std::wstring MakePng(const std::string& name) { return MakeFile(name, Png()); }
  static std::string Png() {
    std::ifstream in(fs::path(ORV_SOURCE_DIR) / "tests/framework/ui/data/images/eye.png", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The input box's positions: objects as {kind}.
  std::wstring Describe() const {
    std::wstring out;
    const std::wstring& text = input_->GetDocument().GetText();
    for (std::size_t i = 0; i < text.size(); ++i) {
      auto object = std::dynamic_pointer_cast<ui::ImageOleObject>(input_->GetDocument().GetObjectAt(i));
      if (object) out += L"{" + std::to_wstring(object->GetKind()) + L"}";
      else out.push_back(text[i]);
    }
    return out;
  }
  void FocusInput() {
    ASSERT_TRUE(driver_->Click(L"input_edit"));
    ASSERT_TRUE(driver_->Focused(L"input_edit"));
  }
  std::string Clip(const char* format) {
    std::string bytes;
    return ui::GetHostPlatform()->GetClipboardData(format, &bytes) ? bytes : std::string("<none>");
  }

  ui::RichEdit* input_ = nullptr;
  fs::path files_;
};

TEST_F(MainWndClipboardTest, CopyTextGoesBackAsItWasWithTheFilesListedForOthers) {
  std::wstring picture = MakePng("a.png");
  FocusInput();
  input_->ReplaceSel(L"ab", true);
  ASSERT_TRUE(ui::InsertImage(input_, picture));
  input_->ReplaceSel(L"cd", true);
  input_->SetSel(0, -1);
  driver_->Key('C', true);
  EXPECT_EQ(nbase::UTF8ToUTF16(Clip(ui::kClipboardText)), L"ab" + kSep + L"[IMG]" + picture + kSep + L"cd");
  EXPECT_EQ(ui::DecodeFileList(Clip(ui::kClipboardFiles)), std::vector<fs::path>{fs::u8path(nbase::UTF16ToUTF8(picture))});
  EXPECT_NE(Clip(ui::kRichEditFormat), "<none>");

  // Pasting it back brings the runs around the picture too: the private
  // document carries them.
  input_->SetText(L"");
  driver_->Key('V', true);
  EXPECT_EQ(Describe(), L"ab{2}cd");

  // Cut: copied, then gone from the box; text alone lists no files.
  input_->SetSel(0, 2);
  driver_->Key('X', true);
  EXPECT_EQ(Describe(), L"{2}cd");
  EXPECT_EQ(Clip(ui::kClipboardText), "ab");
  EXPECT_EQ(Clip(ui::kClipboardFiles), "<none>");
  EXPECT_EQ(Clip(ui::kRichEditFormat), "<none>");
}

TEST_F(MainWndClipboardTest, AFinishedScreenshotLandsAsCopyTextAndPastesAsAPicture) {
  std::wstring shot = MakePng(std::string(200, 's') + ".png");
  ASSERT_TRUE(ui::PostOwnedText(wnd_->GetHWND(), ui::WM_CAPTURE_DONE, shot));
  ui::TestDriver::Pump();
  EXPECT_EQ(nbase::UTF8ToUTF16(Clip(ui::kClipboardText)), L"/c[" + shot + L"]/");
  EXPECT_EQ(Clip(ui::kClipboardFiles), "<none>");
  EXPECT_TRUE(driver_->Focused(L"input_edit"));
  driver_->Key('V', true);
  EXPECT_EQ(Describe(), L"{2}");
}

// Each by what it holds: a text named as a video is a file.
TEST_F(MainWndClipboardTest, AFileManagersSelectionPastesByKind) {
  std::wstring a = MakePng("a.PNG"), b = MakeFile("b.mkv", platform_test::VideoHead()), c = MakeFile("c.txt"),
               d = MakeFile("d.mp4", "不是视频");
  ui::ClipboardData data;
  data.Add(ui::kClipboardFiles, ui::EncodeFileList({fs::u8path(nbase::UTF16ToUTF8(a)), fs::u8path(nbase::UTF16ToUTF8(b)),
                                                    fs::u8path(nbase::UTF16ToUTF8(c)), fs::u8path(nbase::UTF16ToUTF8(d))}));
  // A file manager's text names the files too; it is not our copy text.
  data.Add(ui::kClipboardText, nbase::UTF16ToUTF8(a));
  ui::GetHostPlatform()->SetClipboard(data);
  FocusInput();
  driver_->Key('V', true);
  EXPECT_EQ(Describe(), L"{2}{5}{4}{4}");
  auto video = std::dynamic_pointer_cast<ui::ImageOleObject>(input_->GetDocument().GetObjectAt(1));
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->GetSize(), ui::CSize(200, 150));
}

// Text on the clipboard, ours or another program's, goes in as that text:
// the copy text's items, separators and framed paths in it stay text, and
// no file of the agent's machine becomes an object from it.
TEST_F(MainWndClipboardTest, APastedTextGoesInAsExactlyThatText) {
  const std::wstring picture = MakePng("shot.png");
  const std::wstring key = MakeFile("id_rsa", "-----BEGIN OPENSSH PRIVATE KEY-----");
  fs::path all_users = GetAllUsersDir();
  fs::create_directories(all_users);
  const fs::path own_db = all_users / (std::string("ACCOUNT") + kUserDatabaseSuffix);
  std::ofstream(own_db) << "SQLite format 3";
  std::wstring db = nbase::UTF8ToUTF16(own_db.u8string());
  struct Case {
    const char* name;
    std::wstring text;
  } cases[] = {
      {"a customer's text naming a key", L"请核对订单号" + kSep + L"[FILE]" + key},
      {"empty pieces", L"x" + kSep + kSep + L"y"},
      {"a trailing separator", L"x" + kSep},
      {"a leading separator", kSep + L"y"},
      {"a face item", L"[FACE][微笑]" + kSep + L"z"},
      {"a framed picture", L"/c[" + picture + L"]/"},
      {"a framed picture without its end", L"/c[" + picture},
      {"a picture item", L"[IMG]" + picture},
      {"a video item", L"[IMG]" + MakeFile("v.mp4")},
      {"a planted database", L"a" + kSep + L"[FILE]" + db + kSep + L"[IMG]" + db + kSep + L"/c[" + db + L"]/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::GetHostPlatform()->SetClipboardData(ui::kClipboardText, nbase::UTF16ToUTF8(c.text));
    FocusInput();
    input_->SetText(L"");
    driver_->Key('V', true);
    EXPECT_EQ(Describe(), c.text);
  }
  // The last case's refusal holds the window until it is answered.
  ui::TestDriver::Pump();
  // Without the focus in the input box nothing is pasted.
  ASSERT_TRUE(driver_->Click(L"user_search_list"));
  input_->SetText(L"");
  driver_->Key('V', true);
  EXPECT_EQ(Describe(), L"");
}

TEST_F(MainWndClipboardTest, APastedPictureIsWrittenOnlyIntoThePrivateFolder) {
  ui::GetHostPlatform()->SetClipboardData(ui::kClipboardImage, Png());
  FocusInput();
  driver_->Key('V', true);
  ASSERT_EQ(Describe(), L"{2}");
  auto object = std::dynamic_pointer_cast<ui::ImageOleObject>(input_->GetDocument().GetObjectAt(0));
  fs::path saved = fs::u8path(nbase::UTF16ToUTF8(object->GetPicturePath()));
  EXPECT_EQ(saved.parent_path(), ui::PastedPictureFolder());
  EXPECT_NE(saved.parent_path(), fs::temp_directory_path());
  EXPECT_EQ(saved.filename().string().rfind("screenshot_", 0), 0u);
  EXPECT_EQ(saved.extension(), ".png");
  struct stat info {};
  ASSERT_EQ(::stat(saved.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(::stat(saved.c_str(), &info), 0);
  EXPECT_TRUE(wnd_->IsOwnTempFile(object->GetPicturePath()));

  // A name already taken, also by a link, is never written through.
  std::string victim = "keep me";
  fs::path target = files_ / "victim.txt";
  std::ofstream(target) << victim;
  fs::path link = ui::PastedPictureFolder() / "planted.png";
  fs::create_symlink(target, link);
  EXPECT_FALSE(ui::SaveClipboardBitmapAsPng(Png(), link));
  EXPECT_FALSE(ui::SaveClipboardBitmapAsPng(Png(), saved));
  EXPECT_FALSE(ui::SaveClipboardBitmapAsPng("not a png", files_ / "new.png"));
  EXPECT_FALSE(fs::exists(files_ / "new.png"));
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), victim);
  fs::remove(link);
}

TEST_F(MainWndClipboardTest, BackspaceWorksInTheFourBoxesAndDeletesOnlyOurOwnFiles) {
  // A pasted picture removed by Backspace takes its file along.
  ui::GetHostPlatform()->SetClipboardData(ui::kClipboardImage, Png());
  FocusInput();
  input_->ReplaceSel(L"ab", true);
  driver_->Key('V', true);
  auto object = std::dynamic_pointer_cast<ui::ImageOleObject>(input_->GetDocument().GetObjectAt(2));
  ASSERT_NE(object, nullptr);
  fs::path pasted = fs::u8path(nbase::UTF16ToUTF8(object->GetPicturePath()));
  driver_->Key(VK_BACK);
  ui::TestDriver::Pump();
  EXPECT_EQ(Describe(), L"ab");
  EXPECT_FALSE(fs::exists(pasted));
  driver_->Key(VK_BACK);
  EXPECT_EQ(Describe(), L"a");

  // A picture the agent picked is not ours: it stays, also when named
  // to the window directly.
  std::wstring own = MakePng("mine.png");
  ASSERT_TRUE(ui::InsertImage(input_, own));
  driver_->Key(VK_BACK);
  ui::PostOwnedText(wnd_->GetHWND(), ui::WM_DELETE_TEMP_FILE, own);
  ui::TestDriver::Pump();
  EXPECT_TRUE(fs::exists(fs::u8path(nbase::UTF16ToUTF8(own))));

  // A search box also empties the search results.
  ui::ListBox* results = static_cast<ui::ListBox*>(wnd_->FindControl(L"searchList"));
  ASSERT_NE(results, nullptr);
  results->Add(new ui::ListContainerElement);
  ASSERT_TRUE(driver_->Click(L"user_search_list"));
  auto* search = static_cast<ui::RichEdit*>(wnd_->FindControl(L"user_search_list"));
  search->SetText(L"12");
  driver_->Key(VK_BACK);
  EXPECT_EQ(search->GetText(), L"1");
  EXPECT_EQ(results->GetCount(), 0);
}

// Each read of the display's clipboard runs the loop, and the main window
// may close or end meanwhile: from the read in which it did, the paste reads
// nothing more and puts nothing into the input box.
enum class Offer { kOwnCopy, kFileManager, kNotOurDocument, kText, kTextAndPicture, kPicture };

struct ClosingRead {
  const char* name;
  Offer offer;
  std::size_t read;  // the read the window closes in; 0 is the list of formats
  const char* read_what;
  bool fails;  // that read fails too, as when the clipboard's owner went
  bool ends;   // the window ends (deleted), not only closes
};

void PrintTo(const ClosingRead& c, std::ostream* os) { *os << c.name; }

class MainWndPasteWhileClosingTest : public MainWndClipboardTest,
                                     public ::testing::WithParamInterface<ClosingRead> {
 protected:
  void PutOnClipboard(Offer offer) {
    const std::wstring picture = MakePng("p.png");
    const std::wstring file = MakeFile("c.txt");
    auto path = [](const std::wstring& wide) { return fs::u8path(nbase::UTF16ToUTF8(wide)); };
    ui::ClipboardData data;
    switch (offer) {
      case Offer::kOwnCopy:
        data.Add(ui::kClipboardText, nbase::UTF16ToUTF8(L"[IMG]" + picture));
        data.Add(ui::kClipboardFiles, ui::EncodeFileList({path(picture)}));
        data.Add(ui::kRichEditFormat, ui::WriteRichEditFormatObject(ui::kOleKindPicture, picture));
        break;
      case Offer::kFileManager:
        data.Add(ui::kClipboardFiles, ui::EncodeFileList({path(picture), path(file)}));
        data.Add(ui::kClipboardText, nbase::UTF16ToUTF8(picture));
        break;
      case Offer::kNotOurDocument:
        data.Add(ui::kRichEditFormat, "<Other/>");
        data.Add(ui::kClipboardFiles, ui::EncodeFileList({path(picture)}));
        break;
      case Offer::kText:
        data.Add(ui::kClipboardText, "hello");
        break;
      case Offer::kTextAndPicture:
        data.Add(ui::kClipboardText, "hello");
        data.Add(ui::kClipboardImage, Png());
        break;
      case Offer::kPicture:
        data.Add(ui::kClipboardImage, Png());
        break;
    }
    ui::GetHostPlatform()->SetClipboard(data);
  }
};

TEST_P(MainWndPasteWhileClosingTest, NothingIsReadOrPastedAfterTheWindowWent) {
  const ClosingRead& c = GetParam();
  kit_test::NestedLoopHost::Installed host;
  PutOnClipboard(c.offer);
  FocusInput();
  ui::MainWnd* wnd = wnd_;
  if (c.ends) {
    host->ActInClipboardRead(c.read, [wnd] { kit_test::NestedLoopHost::EndWindow(wnd); }, c.fails);
  } else {
    host->ActInClipboardRead(c.read, [wnd] { wnd->Destroy(); }, c.fails);
  }
  std::weak_ptr<nbase::WeakFlag> flag = wnd_->GetWeakFlag();
  driver_->Key('V', true);
  ASSERT_GT(host->ClipboardReads().size(), c.read);
  EXPECT_EQ(host->ClipboardReads()[c.read], c.read_what);
  EXPECT_EQ(host->ClipboardReads().size(), c.read + 1) << "last read: " << host->ClipboardReads().back();
  if (c.ends) {
    EXPECT_TRUE(flag.expired());
    wnd_ = nullptr;
    return;
  }
  EXPECT_TRUE(wnd_->IsClosing());
  EXPECT_EQ(Describe(), L"");
}

const ClosingRead kClosingReads[] = {
    {"TheListOfFormats", Offer::kOwnCopy, 0, "formats", false, false},
    {"OurOwnDocument", Offer::kOwnCopy, 1, ui::kRichEditFormat, false, false},
    {"OurOwnDocumentThatCannotBeRead", Offer::kOwnCopy, 1, ui::kRichEditFormat, true, false},
    {"TheFiles", Offer::kFileManager, 1, ui::kClipboardFiles, false, false},
    {"TheFilesThatCannotBeRead", Offer::kFileManager, 1, ui::kClipboardFiles, true, false},
    {"TheFilesAfterADocumentNotOurs", Offer::kNotOurDocument, 2, ui::kClipboardFiles, false, false},
    {"TheText", Offer::kText, 1, ui::kClipboardText, false, false},
    {"TheTextThatCannotBeReadBesideAPicture", Offer::kTextAndPicture, 1, ui::kClipboardText, true, false},
    {"ThePicture", Offer::kPicture, 1, ui::kClipboardImage, false, false},
    {"TheTextWhileTheWindowEnds", Offer::kText, 1, ui::kClipboardText, false, true},
};

INSTANTIATE_TEST_SUITE_P(Reads, MainWndPasteWhileClosingTest, ::testing::ValuesIn(kClosingReads),
                         [](const ::testing::TestParamInfo<ClosingRead>& info) { return info.param.name; });

// The keys the window's own clipboard does not take go on to the focused
// box: an order number a customer sent pastes into each search box, and
// copy and cut work there as in any box.
TEST_F(MainWndClipboardTest, ClipboardKeysWorkInTheSearchBoxes) {
  struct Case {
    const wchar_t* box;
    const wchar_t* tab;  // the right panel's tab that shows the box
  } cases[] = {{L"user_search_list", nullptr}, {L"order_search_in", L"trading_order"},
               {L"all_good_search_in", L"commodity_info"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.box));
    if (c.tab) {
      ASSERT_TRUE(driver_->Click(c.tab));
    }
    ui::GetHostPlatform()->SetClipboardData(ui::kClipboardText, "1208800042");
    ASSERT_TRUE(driver_->Click(c.box));
    ASSERT_TRUE(driver_->Focused(c.box));
    auto* box = static_cast<ui::RichEdit*>(wnd_->FindControl(c.box));
    driver_->Key('V', true);
    EXPECT_EQ(box->GetText(), L"1208800042");
    EXPECT_EQ(Describe(), L"") << "the input box takes nothing";

    box->SetText(L"1208800042");
    box->SetSel(0, 4);
    driver_->Key('C', true);
    EXPECT_EQ(Clip(ui::kClipboardText), "1208");
    box->SetSel(4, -1);
    driver_->Key('X', true);
    EXPECT_EQ(Clip(ui::kClipboardText), "800042");
    EXPECT_EQ(box->GetText(), L"1208");
    driver_->Key('V', true);
    EXPECT_EQ(box->GetText(), L"1208800042");
  }
  // In the input box Ctrl+V is still the window's own paste.
  ui::GetHostPlatform()->SetClipboardData(ui::kClipboardText, "a" + std::string(1, '\x1f') + "b");
  FocusInput();
  driver_->Key('V', true);
  EXPECT_EQ(Describe(), L"a" + kSep + L"b");
}

}  // namespace
