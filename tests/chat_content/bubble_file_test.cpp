// The file bubble: icons, the shortened name, and what a click, save-as,
// download and cancel do. A received program, script or launcher is never
// run from the chat.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "chat_content/bubble_file.h"
#include "chat_content/media_bubble_test_util.h"
#include "chat_content/path_text.h"
#include "core/file_size_limit_test_util.h"
#include "framework/base/string_util.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/label.h"
#include "framework/ui/progress.h"
#include "framework/ui/test_driver.h"
#include "peer/peer_state.h"
#include "platform/app_folders.h"
#include "platform/download_folder_test_util.h"
#include "platform/opener_recorder_test_util.h"
#include "platform/shell.h"

namespace {

namespace fs = std::filesystem;
using bubble_test::Message;

std::string ReadAll(const fs::path& file) {
  // Reads the whole file as bytes; a file that cannot be opened yields an empty string.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The icon path as FileBubbleIconPath should give it: res/icons beside the executable, converted
// to text by TextFromPath.
std::wstring Icon(const char* name) { return ui::TextFromPath(platform::GetExecutableFolder() / "res" / "icons" / name); }

// The extension picks the icon whatever its case: docx maps to the doc icon, pptx to ppt, xls to
// excel, htm to html and text to txt. A double extension (.tar.gz), no extension, an unknown or
// longer one (.abcde, .html5), a dot inside a folder name, an empty name and a trailing dot all
// give file_default.png.
TEST(BubbleFileNamesTest, IconFollowsTheExtensionWithoutCase) {
  struct Case {
    const wchar_t* name;
    const char* icon;
  } cases[] = {
      {L"Report.DOCX", "file_doc.png"},      {L"slides.pptx", "file_ppt.png"},    {L"book.XLS", "file_excel.png"},
      {L"song.mp3", "file_mp3.png"},         {L"page.htm", "file_html.png"},      {L"notes.text", "file_txt.png"},
      {L"a.pdf", "file_pdf.png"},            {L"b.zip", "file_zip.png"},          {L"c.rar", "file_rar.png"},
      {L"archive.tar.gz", "file_default.png"}, {L"README", "file_default.png"},  {L"x.abcde", "file_default.png"},
      {L"x.html5", "file_default.png"},      {L"v1.2/doc", "file_default.png"},   {L"", "file_default.png"},
      {L"trailing.", "file_default.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.name));
    EXPECT_EQ(ui::FileBubbleIconPath(c.name), Icon(c.icon));
  }
}

TEST(BubbleFileNamesTest, LongNamesAreCutToAPrefixAndTheirExtension) {
  int measured = 0;
  // Ten pixels a character: 235 pixels hold 23 characters.
  auto measure = [&measured](const std::wstring& text) {
    // Counts each call so the test can bound how often a name is measured.
    ++measured;
    return static_cast<int>(text.size()) * 10;
  };
  struct Case {
    const char* name;
    std::wstring in;
    std::wstring out;
  } cases[] = {
      {"fits", L"季度报告.pdf", L"季度报告.pdf"},
      {"exactly the limit", std::wstring(19, L'a') + L".pdf", std::wstring(19, L'a') + L".pdf"},
      {"long with extension", std::wstring(40, L'a') + L".pdf", std::wstring(17, L'a') + L"...pdf"},
      {"long without extension", std::wstring(40, L'b'), std::wstring(20, L'b') + L"..."},
      {"extension alone too wide", L"x." + std::wstring(30, L'e'), L"..." + std::wstring(30, L'e')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    measured = 0;
    EXPECT_EQ(ui::FitFileName(c.in, ui::kFileNameWidthLimit, measure), c.out);
    // A few measurements, not one per character.
    EXPECT_LE(measured, 10);
  }
}

class BubbleFileTest : public bubble_test::MediaBubbleTest {
 protected:
  // Takes the headless platform that records message boxes and file dialogs, and notes how many
  // each already holds so a test counts only its own.
  void SetUp() override {
    MediaBubbleTest::SetUp();
    headless_ = ui::GetHeadlessPlatform();
    ASSERT_NE(headless_, nullptr);
    boxes_before_ = headless_->GetMessageBoxCalls().size();
    dialogs_before_ = headless_->GetFileDialogCalls().size();
    folder_ = UserFolder() / "files";
    fs::create_directories(folder_);
  }

  // Makes a kind 5 message: fileName, a fixed size of 1.2MB, filePath and, when given, fileUrl; a
  // name or path is put into the JSON as it is, unescaped.
  ui::BubbleFile* ShowFile(const std::wstring& id, bool own, const std::string& name, const std::string& path,
                           const std::string& url = "") {
    std::string json = "{\"fileName\":\"" + name + "\",\"fileSize\":\"1.2MB\",\"filePath\":\"" + path + "\"";
    if (!url.empty()) json += ",\"fileUrl\":\"" + url + "\"";
    json += "}";
    auto* bubble = dynamic_cast<ui::BubbleFile*>(Show(Message(5, own, id, nbase::UTF8ToUTF16(json))));
    Layout();
    return bubble;
  }
  std::size_t NewBoxes() const { return headless_->GetMessageBoxCalls().size() - boxes_before_; }

  ui::HeadlessPlatform* headless_ = nullptr;
  std::size_t boxes_before_ = 0;
  std::size_t dialogs_before_ = 0;
  fs::path folder_;
};

TEST_F(BubbleFileTest, FillShowsIconNameSizeAndButtonTexts) {
  auto* file = ShowFile(L"f1", false, "Report.DOCX", (folder_ / "Report.DOCX").string());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(Part(file, L"file_image")->GetBkImage(), Icon("file_doc.png"));
  EXPECT_EQ(Part(file, L"file_info_name")->GetText(), L"Report.DOCX");
  EXPECT_EQ(Part(file, L"file_info_size")->GetText(), L"1.2MB");
  const std::pair<const wchar_t*, const wchar_t*> texts[] = {
      {L"file_saveas", L"另存为"}, {L"file_open", L"打开"},      {L"file_opendocu", L"打开文件夹"},
      {L"file_cancel", L"取消"},   {L"file_redl", L"重新下载"},  {L"file_reup", L"重新上传"},
  };
  for (const auto& [name, text] : texts) EXPECT_EQ(Part(file, name)->GetText(), text);

  // A name wider than 235 pixels is shortened and keeps its extension.
  const std::string long_name = std::string(60, 'n') + ".pdf";
  auto* long_file = ShowFile(L"f2", true, long_name, "");
  auto* label = dynamic_cast<ui::Label*>(Part(long_file, L"file_info_name"));
  ASSERT_NE(label, nullptr);
  const std::wstring shown = label->GetText();
  EXPECT_LT(shown.size(), long_name.size());
  // The shortened name ends in "...pdf", and the label's estimated width stays within the limit.
  EXPECT_EQ(shown.substr(shown.size() - 6), L"...pdf");
  EXPECT_LE(label->EstimateTextWidth(), ui::kFileNameWidthLimit);

  // No menu on files.
  EXPECT_EQ(RightClickOn(Part(file, L"file_image")), 0u);

  // A content that is no JSON leaves the card as the skin has it.
  auto* broken = dynamic_cast<ui::BubbleFile*>(Show(Message(5, false, L"bad", L"{\"fileName\":")));
  ASSERT_NE(broken, nullptr);
  EXPECT_EQ(Part(broken, L"file_image")->GetBkImage(), Icon("file_default.png"));
  EXPECT_EQ(Part(broken, L"file_info_name")->GetText(), L"");
  EXPECT_EQ(broken->GetLocalPath(), "");
}

TEST_F(BubbleFileTest, AClickOpensDocumentsButRefusesProgramsWithAMessage) {
  platform_test::OpenerRecorder opener;
  // run.sh is made executable, shop.desktop is a launcher, report.pdf a document, and folder.pdf a
  // directory with a document's extension.
  std::ofstream(folder_ / "run.sh") << "#!/bin/sh\necho owned\n";
  ::chmod((folder_ / "run.sh").c_str(), 0755);
  std::ofstream(folder_ / "shop.desktop") << "[Desktop Entry]\nExec=sh -c 'echo owned'\n";
  std::ofstream(folder_ / "report.pdf") << "%PDF-1.4";
  fs::create_directories(folder_ / "folder.pdf");
  auto* script = ShowFile(L"script", false, "run.sh", (folder_ / "run.sh").string());
  auto* launcher = ShowFile(L"launcher", false, "shop.desktop", (folder_ / "shop.desktop").string());
  auto* doc = ShowFile(L"doc", false, "report.pdf", (folder_ / "report.pdf").string());
  auto* folder = ShowFile(L"folder", false, "folder.pdf", (folder_ / "folder.pdf").string());
  ASSERT_TRUE(script && launcher && doc && folder);

  ClickOn(Part(script, L"file_image"));
  // Clicking the script shows one box whose text contains 程序或脚本, and nothing is opened.
  ASSERT_EQ(NewBoxes(), 1u);
  EXPECT_NE(headless_->GetMessageBoxCalls().back().text.find(L"程序或脚本"), std::wstring::npos);
  // The same through the open button, which acts on the local path.
  ClickOn(Part(launcher, L"file_open"));
  EXPECT_EQ(NewBoxes(), 2u);
  // A folder sent as a file opens nothing.
  ClickOn(Part(folder, L"file_image"));
  EXPECT_EQ(NewBoxes(), 2u);

  ClickOn(Part(doc, L"file_image"));
  ClickOn(Part(doc, L"file_opendocu"));
  EXPECT_EQ(NewBoxes(), 2u) << "a document is not refused";
  ASSERT_TRUE(WaitForMedia());
  // The document and its folder; the refused files' folder is shown
  // (through the opener, as no file manager answers here).
  ASSERT_TRUE(opener.WaitForCalls(3));
  std::vector<std::vector<std::string>> calls = opener.Calls();
  // canonical resolves the folder the way the paths given to the opener are expected to read.
  const std::string real_folder = fs::canonical(folder_).string();
  const std::vector<std::string> doc_call = {real_folder + "/report.pdf"};
  const std::vector<std::string> folder_call = {real_folder};
  EXPECT_EQ(std::count(calls.begin(), calls.end(), doc_call), 1);
  EXPECT_GE(std::count(calls.begin(), calls.end(), folder_call), 1);
  // No argument of any call names a refused file.
  for (const auto& call : calls) {
    for (const std::string& arg : call) {
      EXPECT_EQ(arg.find("run.sh"), std::string::npos);
      EXPECT_EQ(arg.find("shop.desktop"), std::string::npos);
    }
  }
}

// When the desktop cannot open a file or its folder, or the file is gone,
// the agent is told, naming it; when it opens, nothing is said.
TEST_F(BubbleFileTest, AFileOrFolderThatCannotBeOpenedIsToldToTheAgent) {
  platform_test::OpenerRecorder restores_the_opener;
  // The failing opener writes an error and exits with 3; the working one exits with 0.
  const fs::path failing = folder_ / "opener that fails";
  std::ofstream(failing) << "#!/bin/sh\necho 'xdg-open: no method available' >&2\nexit 3\n";
  ::chmod(failing.c_str(), 0755);
  const fs::path working = folder_ / "opener that works";
  std::ofstream(working) << "#!/bin/sh\nexit 0\n";
  ::chmod(working.c_str(), 0755);
  // 报价单.pdf exists, while 旧合同.pdf is never written, so the gone card points at nothing.
  std::ofstream(folder_ / "报价单.pdf") << "%PDF-1.4";
  auto* doc = ShowFile(L"doc", false, "报价单.pdf", (folder_ / "报价单.pdf").string());
  auto* gone = ShowFile(L"gone", false, "旧合同.pdf", (folder_ / "旧合同.pdf").string());
  ASSERT_TRUE(doc && gone);
  struct Case {
    const char* name;
    fs::path opener;
    ui::BubbleFile* file;
    const wchar_t* button;
    const wchar_t* told;  // in the message; null: nothing is said
  } cases[] = {
      {"no program for the file", failing, doc, L"file_open", L"报价单.pdf"},
      {"the card itself", failing, doc, L"file_image", L"报价单.pdf"},
      {"no program for the folder", failing, doc, L"file_opendocu", L"文件夹"},
      {"no opener at all", folder_ / "no such opener", doc, L"file_open", L"报价单.pdf"},
      {"the file is gone", working, gone, L"file_open", L"旧合同.pdf"},
      {"opened", working, doc, L"file_open", nullptr},
      {"folder opened", working, doc, L"file_opendocu", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case sets its own opener before its click.
    platform::SetShellOpener({c.opener.string()});
    const std::size_t before = NewBoxes();
    ClickOn(Part(c.file, c.button));
    ASSERT_TRUE(WaitForMedia());
    if (!c.told) {
      EXPECT_EQ(NewBoxes(), before);
      continue;
    }
    // Exactly one new box, containing 无法打开 and the file's name (or 文件夹 for a folder).
    ASSERT_EQ(NewBoxes(), before + 1);
    const std::wstring& text = headless_->GetMessageBoxCalls().back().text;
    EXPECT_NE(text.find(L"无法打开"), std::wstring::npos) << nbase::UTF16ToUTF8(text);
    EXPECT_NE(text.find(c.told), std::wstring::npos) << nbase::UTF16ToUTF8(text);
  }
}

TEST_F(BubbleFileTest, SaveAsCopiesTheFileAndMovesTheLocalPathOnlyOnSuccess) {
  std::ofstream(folder_ / "报告.pdf") << "report body";
  auto* file = ShowFile(L"f", false, "报告.pdf", (folder_ / "报告.pdf").string());
  ASSERT_NE(file, nullptr);

  const fs::path target = UserFolder() / "saved" / "copy.pdf";
  fs::create_directories(target.parent_path());
  // The chooser starts among the agent's downloads.
  const platform_test::ScopedDownloadFolder downloads(target.parent_path().string());
  // Queues the dialog's next answer; a dialog with no answer queued (the third click below) counts
  // as cancelled.
  headless_->PushFileDialogAnswer(ui::TextFromPath(target));
  ClickOn(Part(file, L"file_saveas"));
  ASSERT_TRUE(WaitForMedia());
  ASSERT_EQ(headless_->GetFileDialogCalls().size(), dialogs_before_ + 1);
  const ui::FileDialogRequest& request = headless_->GetFileDialogCalls().back();
  EXPECT_TRUE(request.save);
  EXPECT_EQ(request.default_name, L"报告.pdf");
  // The default extension is given without its dot, and "all files" is the only filter.
  EXPECT_EQ(request.default_ext, L"pdf");
  ASSERT_EQ(request.filters.size(), 1u);
  EXPECT_EQ(request.filters[0].first, L"所有文件(*.*)");
  EXPECT_EQ(request.filters[0].second, L"*.*");
  EXPECT_EQ(request.folder, target.parent_path());
  EXPECT_EQ(ReadAll(target), "report body");
  // After a successful copy the card's local path moves to the copy.
  EXPECT_EQ(file->GetLocalPath(), target.u8string());
  EXPECT_EQ(NewBoxes(), 0u);

  // A place that cannot be written: a message, and the path stays.
  headless_->PushFileDialogAnswer(ui::TextFromPath(UserFolder() / "no such folder" / "x.pdf"));
  ClickOn(Part(file, L"file_saveas"));
  ASSERT_TRUE(WaitForMedia());
  EXPECT_EQ(NewBoxes(), 1u);
  EXPECT_EQ(file->GetLocalPath(), target.u8string());

  // A cancelled dialog changes nothing.
  ClickOn(Part(file, L"file_saveas"));
  ASSERT_TRUE(WaitForMedia());
  EXPECT_EQ(file->GetLocalPath(), target.u8string());
  EXPECT_EQ(NewBoxes(), 1u);
}

// Save-as offers the received name as the disk takes it: whole when it
// fits, else cut with its extension kept (a 268-byte name offered whole
// was refused with "filename is too long"). The saved copy then lands
// under the offered name.
TEST_F(BubbleFileTest, SaveAsOffersANameTheDiskTakes) {
  std::string chinese;
  // Each 报 is 3 bytes in UTF-8: 88 of them make 264 bytes, 268 with ".pdf", over the 255-byte
  // limit on a file name; 251 'a' and ".pdf" make exactly 255 and are offered whole.
  for (int i = 0; i < 88; ++i) chinese += "报";  // 264 bytes
  struct Case {
    const char* name;
    std::string file_name;
    bool whole;
    std::string ends_with;
  } cases[] = {
      {"fits", "季度报告.pdf", true, ".pdf"},
      {"255 bytes", std::string(251, 'a') + ".pdf", true, ".pdf"},
      {"268 bytes of Chinese", chinese + ".pdf", false, ".pdf"},
      {"long without extension", std::string(300, 'n'), false, ""},
      {"long with an extension of no file kind", std::string(250, 'x') + "." + std::string(20, 'e'), false, ""},
  };
  std::ofstream(folder_ / "source.bin") << "body";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One card at a time, where a click finds it.
    window_->list->RemoveAll();
    auto* file = ShowFile(L"save", false, c.file_name, (folder_ / "source.bin").string());
    ASSERT_NE(file, nullptr);
    ClickOn(Part(file, L"file_saveas"));
    ASSERT_TRUE(WaitForMedia());
    // The offered name in UTF-8, so its size counts bytes as the disk does.
    const std::string offered = nbase::UTF16ToUTF8(headless_->GetFileDialogCalls().back().default_name);
    if (c.whole) {
      EXPECT_EQ(offered, c.file_name);
    } else {
      EXPECT_LE(offered.size(), 255u);
      // A cut name keeps its first 8 bytes and stays within 255 bytes.
      EXPECT_EQ(offered.substr(0, 8), c.file_name.substr(0, 8));
    }
    // Where ends_with is empty this compares two empty strings, so only the .pdf cases check an
    // ending.
    EXPECT_EQ(offered.substr(offered.size() - c.ends_with.size()), c.ends_with);
    // The disk takes it.
    const fs::path target = UserFolder() / "saved" / fs::u8path(offered);
    fs::create_directories(target.parent_path());
    headless_->PushFileDialogAnswer(ui::TextFromPath(target));
    ClickOn(Part(file, L"file_saveas"));
    ASSERT_TRUE(WaitForMedia());
    EXPECT_EQ(ReadAll(target), "body");
    EXPECT_EQ(NewBoxes(), 0u);
  }
}

TEST_F(BubbleFileTest, DownloadAgainFetchesTheFileWithProgressWhenThereIsNothingToCopy) {
  // 300 KiB of content, with no local path and only a URL, so there is nothing to copy.
  const std::string body(300 * 1024, 'z');
  PlantMedia("/upload/files/big.bin", body);
  auto* file = ShowFile(L"f", false, "big.bin", "", "/upload/files/big.bin");
  ASSERT_NE(file, nullptr);
  const fs::path target = UserFolder() / "big.bin";
  headless_->PushFileDialogAnswer(ui::TextFromPath(target));
  ClickOn(Part(file, L"file_redl"));
  // Progress and cancel are checked right after the click, while the download still runs.
  EXPECT_TRUE(Part(file, L"progress_vertlayout")->IsVisible());
  EXPECT_TRUE(Part(file, L"file_cancel")->IsVisible());
  ASSERT_TRUE(WaitForMedia());
  EXPECT_EQ(ReadAll(target), body);
  EXPECT_EQ(file->GetLocalPath(), target.u8string());
  EXPECT_EQ(Part(file, L"http_status")->GetText(), L"下载完成");
  // Once done: 下载完成, progress 100, cancel hidden, local path on the target, one request.
  EXPECT_EQ(dynamic_cast<ui::Progress*>(Part(file, L"http_progress"))->GetValue(), 100);
  EXPECT_FALSE(Part(file, L"file_cancel")->IsVisible());
  EXPECT_EQ(MediaRequests("/upload/files/big.bin"), 1u);

  // With a local file now, download-again asks nothing more.
  ClickOn(Part(file, L"file_redl"));
  // The second click finds the local file and opens no dialog, so the count is still one more than
  // at SetUp.
  EXPECT_EQ(headless_->GetFileDialogCalls().size(), dialogs_before_ + 1);
}

// A received file that is not at its place (its download failed, or it is
// gone): the card says 下载失败, and 重新下载 fetches it to its place with
// its progress, without asking where, once however often it is pressed and
// however many cards show it.
TEST_F(BubbleFileTest, AReceivedFileThatIsNotThereIsFetchedToItsPlaceByDownloadAgain) {
  const std::string body(200 * 1024, 'r');
  PlantMedia("/upload/files/quote.pdf", body);
  // The gate holds the media reply until Open, so the card's state during the download can be
  // checked.
  auto gate = std::make_shared<peer::ReplyGate>();
  peer::ScriptedFault held;
  held.media = true;
  // Media faults match the path with the /lumora prefix, as MediaUrl gives it.
  held.path_prefix = "/lumora/upload/files/quote.pdf";
  held.gate = gate;
  peer_.state().AddFault(held);
  // The file's place under File is never written, so the card shows 下载失败 as soon as it is filled.
  const fs::path place = UserFolder() / "File" / "quote_4f1e.pdf";
  const std::string url = MediaUrl("/upload/files/quote.pdf");
  auto* file = ShowFile(L"r1", false, "quote.pdf", place.u8string(), url);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(Part(file, L"progress_vertlayout")->IsVisible());
  EXPECT_EQ(Part(file, L"http_status")->GetText(), L"下载失败");
  EXPECT_TRUE(Part(file, L"file_redl")->IsVisible());
  EXPECT_TRUE(Part(file, L"file_redl")->IsEnabled());
  ASSERT_TRUE(WaitForMedia());
  EXPECT_EQ(MediaRequests("/upload/files/quote.pdf"), 0u) << "nothing is fetched before the agent asks";

  ClickOn(Part(file, L"file_redl"));
  EXPECT_TRUE(file->IsDownloading());
  EXPECT_TRUE(Part(file, L"file_cancel")->IsVisible());
  // A download just started shows 0%.
  EXPECT_EQ(Part(file, L"http_status")->GetText(), L"正在下载 0%");
  // Another card of the same message waits for that download.
  auto* again = ShowFile(L"r2", false, "quote.pdf", place.u8string(), url);
  ASSERT_NE(again, nullptr);
  // A second card of the same message and place shows 正在下载 without a percentage; its click starts
  // no second download.
  EXPECT_EQ(Part(again, L"http_status")->GetText(), L"正在下载");
  ClickOn(Part(again, L"file_redl"));
  EXPECT_FALSE(again->IsDownloading());
  // Opening the gate lets the single held reply through.
  gate->Open();
  ASSERT_TRUE(WaitForMedia());
  EXPECT_EQ(ReadAll(place), body);
  EXPECT_FALSE(file->IsDownloading());
  EXPECT_EQ(Part(file, L"http_status")->GetText(), L"下载完成");
  EXPECT_EQ(dynamic_cast<ui::Progress*>(Part(file, L"http_progress"))->GetValue(), 100);
  EXPECT_FALSE(Part(file, L"file_cancel")->IsVisible());
  // The waiting card's progress is hidden once the shared download ends.
  EXPECT_FALSE(Part(again, L"progress_vertlayout")->IsVisible());
  EXPECT_EQ(file->GetLocalPath(), place.u8string());
  EXPECT_EQ(MediaRequests("/upload/files/quote.pdf"), 1u);
  EXPECT_EQ(headless_->GetFileDialogCalls().size(), dialogs_before_) << "a received file has its place";
  peer_.state().ClearFaults();
}

// A download that failed for want of space is tried again when its card is
// shown again (its chat opened again); a file missing for another reason
// (the agent removed it) is fetched only when 重新下载 is pressed.
TEST_F(BubbleFileTest, AFileWhoseDownloadFailedForWantOfSpaceIsFetchedWhenShownAgain) {
  const std::string body(64 * 1024, 's');
  PlantMedia("/upload/files/full.bin", body);
  PlantMedia("/upload/files/removed.bin", body);
  const fs::path full_place = UserFolder() / "File" / "full_1a.bin";
  const fs::path removed_place = UserFolder() / "File" / "removed_2b.bin";
  const std::string full_url = MediaUrl("/upload/files/full.bin");
  const std::string removed_url = MediaUrl("/upload/files/removed.bin");
  auto* file = ShowFile(L"full", false, "full.bin", full_place.u8string(), full_url);
  ASSERT_NE(file, nullptr);
  {
    // While the limit is active the download's write fails, as on a full disk.
    orv_test::FileSizeLimit disk_full(1);
    ASSERT_TRUE(disk_full.active());
    ClickOn(Part(file, L"file_redl"));
    // The wait's result is kept so that Release runs before the assert, which would otherwise
    // return with the limit still on.
    const bool ended = WaitForMedia();
    disk_full.Release();
    ASSERT_TRUE(ended);
  }
  EXPECT_EQ(Part(file, L"http_status")->GetText(), L"下载失败");
  EXPECT_FALSE(fs::exists(full_place));
  // This card's file was never written, so it also shows as failed, though not for want of space.
  ShowFile(L"removed", false, "removed.bin", removed_place.u8string(), removed_url);

  // The chat closed and opened again.
  window_->list->RemoveAll();
  auto* shown = ShowFile(L"full", false, "full.bin", full_place.u8string(), full_url);
  auto* removed = ShowFile(L"removed", false, "removed.bin", removed_place.u8string(), removed_url);
  ASSERT_TRUE(shown && removed);
  ASSERT_TRUE(WaitForMedia());
  EXPECT_EQ(ReadAll(full_place), body);
  EXPECT_EQ(Part(shown, L"http_status")->GetText(), L"下载完成");
  // Two requests: the one that failed and the retry made when the card was shown again; the
  // removed file is not fetched.
  EXPECT_EQ(MediaRequests("/upload/files/full.bin"), 2u);
  EXPECT_FALSE(fs::exists(removed_place));
  EXPECT_EQ(Part(removed, L"http_status")->GetText(), L"下载失败");
  EXPECT_EQ(MediaRequests("/upload/files/removed.bin"), 0u);

  // Fetched once: shown again, it is there and nothing is fetched.
  window_->list->RemoveAll();
  auto* third = ShowFile(L"full", false, "full.bin", full_place.u8string(), full_url);
  ASSERT_TRUE(WaitForMedia());
  EXPECT_FALSE(Part(third, L"progress_vertlayout")->IsVisible());
  // Shown a third time, the file is in place: no progress and no new request.
  EXPECT_EQ(MediaRequests("/upload/files/full.bin"), 2u);
}

TEST_F(BubbleFileTest, CancelStopsADownloadAndLeavesNoFile) {
  peer::ScriptedFault hold;
  // Hold-open keeps the reply pending, so the download is still running when cancel is pressed.
  hold.fault = peer::ReplyFault::kHoldOpen;
  hold.media = true;
  hold.path_prefix = "/lumora/upload/files/slow.bin";
  peer_.state().AddFault(hold);
  auto* file = ShowFile(L"f", true, "slow.bin", "", "/upload/files/slow.bin");
  ASSERT_NE(file, nullptr);
  const fs::path target = UserFolder() / "slow.bin";
  headless_->PushFileDialogAnswer(ui::TextFromPath(target));
  // With no local path, save-as starts a download to the chosen target.
  ClickOn(Part(file, L"file_saveas"));
  ASSERT_TRUE(file->IsDownloading());
  ClickOn(Part(file, L"file_cancel"));
  ASSERT_TRUE(WaitForMedia());
  EXPECT_FALSE(file->IsDownloading());
  EXPECT_EQ(Part(file, L"http_status")->GetText(), L"已取消下载");
  EXPECT_FALSE(fs::exists(target));
  // Cancelled: 已取消下载, no partial file at the target, and the local path stays empty.
  EXPECT_EQ(file->GetLocalPath(), "");
  peer_.state().ClearFaults();
}

TEST_F(BubbleFileTest, SaveAsWithNothingToCopyOrFetchSaysSo) {
  // filePath names a file never written and there is no URL, so save-as has nothing to copy or
  // fetch.
  auto* file = ShowFile(L"f", false, "gone.pdf", (folder_ / "gone.pdf").string());
  headless_->PushFileDialogAnswer(ui::TextFromPath(UserFolder() / "gone.pdf"));
  ClickOn(Part(file, L"file_saveas"));
  ASSERT_TRUE(WaitForMedia());
  EXPECT_EQ(NewBoxes(), 1u);
  // One box, and the local path is left as it was.
  EXPECT_EQ(file->GetLocalPath(), (folder_ / "gone.pdf").string());
}

}  // namespace
