// What reaches the main window's root besides clicks, as the agent causes
// it: the requests of chat bubbles (delete, copy, folder, save as, to-do),
// links in texts, Return, the input area's height, right clicks on to-do
// rows, a recalled text put back; and the rest of the toolbar's clicks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "chat_content/bubble_image.h"
#include "chat_content/bubble_item.h"
#include "chat_content/bubble_media_road.h"
#include "chat_content/bubble_text.h"
#include "chat_content/con_list.h"
#include "chat_content/emoji_table.h"
#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_objects.h"
#include "core/app_context.h"
#include "core/path_util.h"
#include "core/user_date_db.h"
#include "framework/base/log_capture_test_util.h"
#include "framework/base/logger.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/base/string_util.h"
#include "framework/ui/button.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_window_test_util.h"
#include "main_window/main_wnd_test_util.h"
#include "peer/peer_png.h"
#include "platform/download_folder_test_util.h"
#include "platform/opener_recorder_test_util.h"
#include "platform/shell.h"

namespace {

namespace fs = std::filesystem;
using main_wnd_test::CountWindows;
using platform_test::ReadBytes;
using platform_test::WriteBytes;

class MainWndEventsTest : public main_wnd_test::MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    StoreContacts(3);
    wnd_ = SignIn();
    if (!wnd_) return;
    auto* all = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
    ui::Control* row = all->FindSubControl(L"20001");
    ASSERT_NE(row, nullptr);
    wnd_->SetSelectedRow(row);
    wnd_->OpenSession();
  }
  void TearDown() override {
    ui::WaitBubbleRoadsIdle(main_wnd_test::kHangGuard);
    MainWndTest::TearDown();
  }
  ui::HeadlessPlatform* Host() { return ui::GetHeadlessPlatform(); }
  ui::RichEdit* Input() { return static_cast<ui::RichEdit*>(driver_->Find(L"input_edit")); }
  // A received text in the open chat, its bubble.
  ui::BubbleItem* Received(const std::string& msg_id, const std::wstring& text = L"收到") {
    wnd_->ShowReceivedMessage(text, L"20001", L"10001", 0, msg_id);
    return wnd_->GetChatList()->FindBubble(nbase::UTF8ToUTF16(msg_id));
  }
  // The focus on a control of the chat carrying that data id, as a click on
  // a picture or file of a bubble gives it.
  void FocusDataId(const std::wstring& data_id) {
    ui::Control* input = Input();
    const std::wstring kept = input->GetDataID();
    input->SetDataID(data_id);
    wnd_->SetFocus(nullptr);
    wnd_->SetFocus(input);
    input->SetDataID(kept);
  }
  // Raises an event on a control of the window, as the kit does.
  static void Raise(ui::Control* control, ui::EventType type, const std::wstring& text = L"") {
    ui::EventArgs args;
    args.Type = type;
    args.pSender = control;
    args.text = text;
    control->SendEvent(args);
  }
  // The chat area as a click on the session row shows it.
  void ShowChatArea() {
    driver_->Find(L"chatLabel")->SetVisible(true);
    driver_->Find(L"chat_label")->SetVisible(true);
    driver_->Find(L"bk_label")->SetVisible(false);
  }
  // Face 1 of a table beside the program, until the result goes.
  std::shared_ptr<void> UseOneFace() {
    const fs::path table = GetExeDir() / "res" / "emoji.xml";
    fs::create_directories(table.parent_path());
    WriteBytes(table, R"(<r><g><f ID="1" Tag="[大笑]" File="laugh.png" code="D83DDE00"/></g></r>)");
    ui::LoadEmojiTable();
    return std::shared_ptr<void>(nullptr, [table](void*) {
      fs::remove(table);
      ui::LoadEmojiTable();
    });
  }
  // The right click that opens a bubble's menu, at its content, and the
  // menu's item of that name (复制 by default).
  void ChooseFromMenu(ui::Control* content, const wchar_t* item = L"copy") {
    wnd_->PaintNow();
    const ui::CPoint pt = driver_->CenterOf(content);
    wnd_->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y));
    wnd_->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
    ui::TestDriver::Pump();
    ui::WindowImplBase* menu = main_wnd_test::FindWindowOfClass(L"MenuWnd", true);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(ui::TestDriver(menu).Click(item));
    ui::TestDriver::Pump();
  }
  std::string Clip(const char* format) {
    std::string bytes;
    return Host()->GetClipboardData(format, &bytes) ? bytes : std::string("<none>");
  }
  bool Stored(const std::string& msg_id) {
    ui::RecordRow row;
    return AppContext::Instance().userDateDB->SelectRecordByMsgId(nbase::UTF8ToUTF16(msg_id), row);
  }
  platform_test::TempFolder folder_;
};

using base_test::LogCapture;

TEST_F(MainWndEventsTest, DeleteRemovesTheRowAndTheRecordAlsoWhenTheRowIsGone) {
  ASSERT_NE(wnd_, nullptr);
  wnd_->ShowSentMessage(L"第一条", L"20001", "keep");
  wnd_->ShowSentMessage(L"第二条", L"20001", "gone");
  wnd_->ShowSentMessage(L"第三条", L"20001", "gone-row");
  ui::ConList* list = wnd_->GetChatList();
  ASSERT_TRUE(Stored("gone"));
  const std::size_t rows = list->GetCount();

  list->FindBubble(L"gone")->Notify(ui::kBubbleDelete);
  EXPECT_EQ(list->GetCount(), rows - 1);
  EXPECT_EQ(list->FindBubble(L"gone"), nullptr);
  EXPECT_FALSE(Stored("gone"));
  EXPECT_TRUE(Stored("keep"));
  EXPECT_NE(list->FindBubble(L"keep"), nullptr);

  // A row no longer named after its message: nothing to remove, the record
  // still goes.
  ui::BubbleItem* bubble = list->FindBubble(L"gone-row");
  bubble->SetName(L"renamed");
  bubble->Notify(ui::kBubbleDelete);
  EXPECT_EQ(list->GetCount(), rows - 1);
  EXPECT_FALSE(Stored("gone-row"));

  EXPECT_EQ(wnd_->RemoveBubbleByMsgId("gone"), -1);
  const int keep_index = static_cast<int>(list->GetItemIndex(list->FindBubble(L"keep")));
  EXPECT_EQ(wnd_->RemoveBubbleByMsgId("keep"), keep_index);
}

TEST_F(MainWndEventsTest, EachBubbleCodeDoesItsOwnThing) {
  ASSERT_NE(wnd_, nullptr);
  platform_test::OpenerRecorder recorder;
  const fs::path picture = folder_.path() / "pic.png";
  WriteBytes(picture, peer::EncodePng(8, 8, peer::DrawDisc(8, 200, 40, 40)));
  const std::wstring focused = nbase::UTF8ToUTF16((folder_.path() / "focused.txt").u8string());
  WriteBytes(folder_.path() / "focused.txt", "x");

  wnd_->ShowSentMessage(L"一段文字", L"20001", "codes");
  ui::BubbleItem* text = wnd_->GetChatList()->FindBubble(L"codes");
  ASSERT_NE(text, nullptr);
  wnd_->ShowSentMessage(L"c[{\"filePath\":\"" + nbase::UTF8ToUTF16(picture.u8string()) + L"\"}]", L"20001", "pic");
  ui::BubbleItem* image = wnd_->GetChatList()->FindBubble(L"pic");
  ASSERT_NE(image, nullptr);
  ui::TestDriver::RunUntil([&] { return ui::WaitBubbleRoadsIdle(std::chrono::milliseconds(10)); });

  // Copy text: the bubble's whole text, whatever is selected elsewhere.
  Input()->SetText(L"别的");
  wnd_->SetFocus(Input());
  Input()->SetSelAll();
  text->Notify(ui::kBubbleCopyText);
  EXPECT_EQ(wnd_->GetCopyBuffer(), L"一段文字");
  Input()->SetText(L"");

  FocusDataId(focused);
  struct Case {
    const char* name;
    ui::BubbleItem* bubble;
    int code;
    std::wstring copy;  // the copy buffer after, when it changes
  } copies[] = {
      // A bubble with a picture of its own copies that, whatever has the focus.
      {"picture of a picture bubble", image, 4, L"[IMG]" + nbase::UTF8ToUTF16(picture.u8string())},
      // Without one, the focused control's id stands in.
      {"picture without one", text, 4, L"[IMG]" + focused},
      {"file without one", text, 5, L"[FILE]" + focused},
  };
  for (const Case& c : copies) {
    SCOPED_TRACE(c.name);
    c.bubble->Notify(c.code);
    EXPECT_EQ(wnd_->GetCopyBuffer(), c.copy);
  }

  // Open the folder: the file shown selected in its own folder (without a
  // file manager on the bus, its folder opens).
  image->Notify(ui::kBubbleOpenPictureFolder);
  ASSERT_TRUE(recorder.WaitForCalls(1));
  EXPECT_EQ(recorder.Calls().back(), std::vector<std::string>{fs::canonical(folder_.path()).string()});

  // Save as: the dialog offers the bubble's own file.
  const std::size_t dialogs = Host()->GetFileDialogCalls().size();
  image->Notify(ui::kBubbleSavePictureAs);
  ASSERT_EQ(Host()->GetFileDialogCalls().size(), dialogs + 1);
  EXPECT_EQ(Host()->GetFileDialogCalls().back().filters.at(0).second, L"*.png");
  ui::TestDriver::Pump();

  // Add to the to-do list: an item of the open chat's customer.
  std::vector<ui::ToDoItem> items;
  text->Notify(ui::kBubbleAddToDo);
  AppContext::Instance().userDateDB->SelectToDos(L"20001", items);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].todoitem, L"一段文字");

  // Resend, the read label and unknown codes change nothing here; a recall
  // (14) turns the bubble into a notice (main_wnd_recall_test.cpp).
  const std::wstring copy = wnd_->GetCopyBuffer();
  const std::size_t rows = wnd_->GetChatList()->GetCount();
  for (int code : {0, 1, 11, 99}) {
    SCOPED_TRACE(code);
    text->Notify(code);
    EXPECT_EQ(wnd_->GetChatList()->GetCount(), rows);
    EXPECT_EQ(wnd_->GetCopyBuffer(), copy);
    EXPECT_EQ(Host()->GetFileDialogCalls().size(), dialogs + 1);
  }
  ASSERT_TRUE(ui::WaitBubbleRoadsIdle(std::chrono::seconds(5 * nbase::kSanitizerSlowdown)));
  EXPECT_EQ(recorder.Calls().size(), 1u);
}

// 复制 in a bubble's menu copies the bubble: a text whole, its faces as
// face codes (the copy text the input box's own copy writes), a picture
// as its file, whatever has the focus or is selected elsewhere.
TEST_F(MainWndEventsTest, CopyInABubblesMenuCopiesTheBubble) {
  ASSERT_NE(wnd_, nullptr);
  // Face 1 of a table beside the program; later tests see none again.
  std::shared_ptr<void> no_faces_after = UseOneFace();
  const fs::path picture = folder_.path() / "pic.png";
  WriteBytes(picture, peer::EncodePng(8, 8, peer::DrawDisc(8, 200, 40, 40)));
  const std::wstring picture_path = nbase::UTF8ToUTF16(picture.u8string());
  Received("copy-text", L"订单 1208800042 f[001]请查收");
  wnd_->ShowSentMessage(L"c[{\"filePath\":\"" + picture_path + L"\"}]", L"20001", "copy-pic");
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return ui::WaitBubbleRoadsIdle(std::chrono::milliseconds(10)); }));
  ShowChatArea();

  // Something else selected in the input box is not what the menu copies.
  Input()->SetText(L"草稿");
  wnd_->SetFocus(Input());
  Input()->SetSelAll();
  auto* text = dynamic_cast<ui::BubbleText*>(wnd_->GetChatList()->FindBubble(L"copy-text"));
  ASSERT_NE(text, nullptr);
  Host()->ClearClipboard();
  ChooseFromMenu(text->GetTextEdit());
  EXPECT_EQ(wnd_->GetCopyBuffer(), L"订单 1208800042 f[001]请查收");
  EXPECT_EQ(Clip(ui::kClipboardText), "订单 1208800042 f[001]请查收");
  EXPECT_EQ(Clip(ui::kClipboardFiles), "<none>");
  // Pasted into the input box, the face comes back as a face.
  Input()->SetText(L"");
  wnd_->SetFocus(Input());
  driver_->Key('V', true);
  EXPECT_EQ(ui::GetRichEditTextWithFaces(Input()), L"订单 1208800042 [大笑]请查收");
  EXPECT_EQ(Input()->GetDocument().GetObjectCount(), 1u);

  auto* image = dynamic_cast<ui::BubbleImage*>(wnd_->GetChatList()->FindBubble(L"copy-pic"));
  ASSERT_NE(image, nullptr);
  Host()->ClearClipboard();
  ChooseFromMenu(image->bubble_box());
  EXPECT_EQ(wnd_->GetCopyBuffer(), L"[IMG]" + picture_path);
  EXPECT_NE(Clip(ui::kClipboardFiles), "<none>") << "other programs get the picture's file";
  // Pasted into the input box, it is the picture again.
  Input()->SetText(L"");
  wnd_->SetFocus(Input());
  driver_->Key('V', true);
  ASSERT_EQ(Input()->GetDocument().GetLength(), 1u);
  auto pasted = std::dynamic_pointer_cast<ui::ImageOleObject>(Input()->GetDocument().GetObjectAt(0));
  ASSERT_NE(pasted, nullptr);
  EXPECT_EQ(pasted->GetKind(), ui::kOleKindPicture);
  EXPECT_EQ(pasted->GetText(), picture_path);
}

// A customer's text that names files (in the copy text's own items, after
// U+001F) is copied by 复制 as that text and nothing more, and pastes back
// as that text: no file of the agent's machine comes along.
TEST_F(MainWndEventsTest, CopyOfACustomersTextNamingFilesIsThatTextOnly) {
  ASSERT_NE(wnd_, nullptr);
  std::shared_ptr<void> no_faces_after = UseOneFace();
  const fs::path key = folder_.path() / ".ssh" / "id_rsa";
  fs::create_directories(key.parent_path());
  WriteBytes(key, "-----BEGIN OPENSSH PRIVATE KEY-----");
  const fs::path picture = folder_.path() / "pic.png";
  WriteBytes(picture, peer::EncodePng(8, 8, peer::DrawDisc(8, 200, 40, 40)));
  const std::wstring sep(1, L'\x1f');
  const std::wstring key_path = nbase::UTF8ToUTF16(key.u8string());
  const std::wstring picture_path = nbase::UTF8ToUTF16(picture.u8string());
  struct Case {
    const char* name;
    std::wstring text;
  } cases[] = {
      {"a file item", L"请核对订单号" + sep + L"[FILE]" + key_path},
      {"a picture item and a framed picture", L"[IMG]" + picture_path + sep + L"/c[" + key_path + L"]/"},
      {"with a face", L"f[001]" + sep + L"[FILE]" + key_path + sep + sep + L"谢谢"},
  };
  ShowChatArea();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string msg_id = "naming-" + std::to_string(n++);
    auto* text = dynamic_cast<ui::BubbleText*>(Received(msg_id, c.text));
    ASSERT_NE(text, nullptr);
    Host()->ClearClipboard();
    ChooseFromMenu(text->GetTextEdit());
    EXPECT_EQ(nbase::UTF8ToUTF16(Clip(ui::kClipboardText)), c.text);
    EXPECT_EQ(Clip(ui::kClipboardFiles), "<none>");

    Input()->SetText(L"");
    wnd_->SetFocus(Input());
    driver_->Key('V', true);
    // The box reads back as the text it came from, faces as face codes.
    const std::vector<ui::ContentElement> pasted = ui::GetRichEditElements(Input());
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0].type, 0);
    EXPECT_EQ(pasted[0].text, c.text);
  }
}

// Ctrl+X in a shown message copies what is selected there and leaves the
// message as it came.
TEST_F(MainWndEventsTest, CutInAChatTextOnlyCopies) {
  ASSERT_NE(wnd_, nullptr);
  auto* text = dynamic_cast<ui::BubbleText*>(Received("cut-text", L"订单 1208800042"));
  ASSERT_NE(text, nullptr);
  ui::RichEdit* edit = text->GetTextEdit();
  ShowChatArea();
  wnd_->SetFocus(edit);
  ASSERT_EQ(wnd_->GetFocus(), edit);
  edit->SetSel(3, -1);
  driver_->Key('X', true);
  EXPECT_EQ(wnd_->GetCopyBuffer(), L"1208800042");
  EXPECT_EQ(edit->GetText(), L"订单 1208800042");
}

// A folder the desktop cannot show, or a file that is gone: the agent is
// told, naming it.
TEST_F(MainWndEventsTest, AFolderThatCannotBeShownIsToldToTheAgent) {
  ASSERT_NE(wnd_, nullptr);
  platform_test::OpenerRecorder restores_the_opener;
  const fs::path failing = folder_.path() / "opener that fails";
  WriteBytes(failing, "#!/bin/sh\nexit 3\n");
  fs::permissions(failing, fs::perms::owner_all);
  const fs::path picture = folder_.path() / "样品.png";
  WriteBytes(picture, peer::EncodePng(8, 8, peer::DrawDisc(8, 200, 40, 40)));
  struct Case {
    const char* name;
    fs::path opener;
    fs::path file;
    const wchar_t* told;
  } cases[] = {
      {"no program for the folder", failing, picture, L"样品.png"},
      {"the file is gone", failing, folder_.path() / "旧图.png", L"旧图.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::SetShellOpener({c.opener.string()});
    const std::size_t boxes = Host()->GetMessageBoxCalls().size();
    wnd_->OpenFileFolder(nbase::UTF8ToUTF16(c.file.u8string()));
    ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return Host()->GetMessageBoxCalls().size() > boxes; }));
    const std::wstring& text = Host()->GetMessageBoxCalls().back().text;
    EXPECT_NE(text.find(L"无法打开"), std::wstring::npos) << nbase::UTF16ToUTF8(text);
    EXPECT_NE(text.find(c.told), std::wstring::npos) << nbase::UTF16ToUTF8(text);
  }
}

TEST_F(MainWndEventsTest, APictureThatCouldNotBeHadIsNoFileToCopyShowOrSave) {
  ASSERT_NE(wnd_, nullptr);
  platform_test::OpenerRecorder recorder;
  const fs::path missing = folder_.path() / "Image" / "lost.png";
  const std::wstring focused = nbase::UTF8ToUTF16((folder_.path() / "focused.txt").u8string());
  WriteBytes(folder_.path() / "focused.txt", "x");
  wnd_->ShowReceivedMessage(L"{\"filePath\":\"" + nbase::UTF8ToUTF16(missing.u8string()) + L"\",\"fileUrl\":\"\"}",
                            L"20001", L"20001", 1, "lost-pic");
  auto* image = dynamic_cast<ui::BubbleImage*>(wnd_->GetChatList()->FindBubble(L"lost-pic"));
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return ui::WaitBubbleRoadsIdle(std::chrono::milliseconds(10)); }));
  ui::TestDriver::Pump();
  // The expired picture shows in its place, but the bubble's picture is
  // still the one that is missing.
  EXPECT_EQ(image->GetLocalPath(), nbase::UTF8ToUTF16(missing.u8string()));

  FocusDataId(focused);
  Input()->SetText(L"");
  wnd_->SetFocus(Input());
  const std::wstring copy = wnd_->GetCopyBuffer();
  const std::size_t dialogs = Host()->GetFileDialogCalls().size();
  for (int code : {ui::kBubbleCopyPicture, ui::kBubbleOpenPictureFolder, ui::kBubbleSavePictureAs}) {
    SCOPED_TRACE(code);
    const std::size_t boxes = Host()->GetMessageBoxCalls().size();
    image->Notify(code);
    ASSERT_EQ(Host()->GetMessageBoxCalls().size(), boxes + 1) << "the agent is told";
    EXPECT_NE(Host()->GetMessageBoxCalls().back().text.find(L"图片不存在"), std::wstring::npos);
    EXPECT_EQ(wnd_->GetCopyBuffer(), copy);
    EXPECT_EQ(Host()->GetFileDialogCalls().size(), dialogs);
  }
  ASSERT_TRUE(ui::WaitBubbleRoadsIdle(std::chrono::seconds(5 * nbase::kSanitizerSlowdown)));
  EXPECT_TRUE(recorder.Calls().empty()) << "no folder opened";
}

TEST_F(MainWndEventsTest, FileCodesCutTheFocusedIdAtItsLink) {
  ASSERT_NE(wnd_, nullptr);
  platform_test::OpenerRecorder recorder;
  const fs::path file = folder_.path() / "报价单.xlsx";
  WriteBytes(file, "sheet");
  const std::wstring path = nbase::UTF8ToUTF16(file.u8string());
  ui::BubbleItem* bubble = Received("file-codes");

  FocusDataId(path + L"&https://media.example/f/1");
  const std::size_t dialogs = Host()->GetFileDialogCalls().size();
  bubble->Notify(9);
  ASSERT_EQ(Host()->GetFileDialogCalls().size(), dialogs + 1);
  EXPECT_EQ(Host()->GetFileDialogCalls().back().filters.at(0).second, L"*.xlsx");
  EXPECT_EQ(wnd_->GetLastFocusedDataId(), path);
  ui::TestDriver::Pump();

  FocusDataId(path + L"&https://media.example/f/1");
  bubble->Notify(7);
  EXPECT_EQ(wnd_->GetLastFocusedDataId(), path);
  ASSERT_TRUE(recorder.WaitForCalls(1));
  // The folder holding the file, not the one above it.
  EXPECT_EQ(recorder.Calls().back(), std::vector<std::string>{fs::canonical(folder_.path()).string()});
  // A second request works on the id already cut.
  bubble->Notify(7);
  ASSERT_TRUE(recorder.WaitForCalls(2));
  EXPECT_EQ(recorder.Calls().back(), std::vector<std::string>{fs::canonical(folder_.path()).string()});
}

TEST_F(MainWndEventsTest, SaveAsOffersAFilterByTheExtensionAsWrittenAndSaysWhenTheCopyFails) {
  ASSERT_NE(wnd_, nullptr);
  struct Case {
    const char* name;
    std::wstring source;
    const wchar_t* text;
    const wchar_t* pattern;
    const wchar_t* ext;
  } cases[] = {
      {"jpg", L"/p/a.jpg", L"图像文件(*.jpg;*.bmp)", L"*.jpg;*.bmp", L".jpg"},
      {"capital JPG", L"/p/a.JPG", L"文件(*.JPG)", L"*.JPG", L".JPG"},
      {"mp3", L"/p/song.mp3", L"音乐文件(*.mp3)", L"*.mp3", L".mp3"},
      {"no dot", L"/p/README", L"文件(*)", L"*", L""},
      // The data folder has a dot in its path; only the file's own name
      // gives the extension.
      {"no dot under a dotted folder", L"/home/a/.local/share/Orvanta/file/README", L"文件(*)", L"*", L""},
      {"extension under a dotted folder", L"/home/a/.local/share/Orvanta/image/a.png", L"图像文件(*.png)",
       L"*.png", L".png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wnd_->ShowSaveAsDialog(c.source);
    const ui::FileDialogRequest& request = Host()->GetFileDialogCalls().back();
    EXPECT_TRUE(request.save);
    EXPECT_EQ(request.title, L"另存为");
    EXPECT_EQ(request.owner, wnd_->GetHWND());
    ASSERT_EQ(request.filters.size(), 1u);
    EXPECT_EQ(request.filters[0].first, c.text);
    EXPECT_EQ(request.filters[0].second, c.pattern);
    EXPECT_EQ(request.default_ext, c.ext);
    EXPECT_TRUE(std::regex_match(nbase::UTF16ToUTF8(request.default_name), std::regex(R"(\d{8}_\d{6})")));
    ui::TestDriver::Pump();  // cancelled
  }

  // A copy replaces what is at the chosen path; a name without an
  // extension gets the source's.
  const fs::path source = folder_.path() / "src.png";
  WriteBytes(source, "picture bytes");
  const fs::path target = folder_.path() / "saved.png";
  WriteBytes(target, "old");
  const std::size_t boxes = Host()->GetMessageBoxCalls().size();
  for (const fs::path& chosen : {target, folder_.path() / "bare"}) {
    Host()->PushFileDialogAnswer(nbase::UTF8ToUTF16(chosen.u8string()));
    wnd_->ShowSaveAsDialog(nbase::UTF8ToUTF16(source.u8string()));
    ui::TestDriver::Pump();
  }
  EXPECT_EQ(ReadBytes(target), "picture bytes");
  EXPECT_EQ(ReadBytes(folder_.path() / "bare.png"), "picture bytes");
  // A source without an extension in a folder with a dot: the chosen name
  // stays as it was typed.
  fs::create_directories(folder_.path() / "my.files");
  const fs::path plain = folder_.path() / "my.files" / "notes";
  WriteBytes(plain, "plain bytes");
  Host()->PushFileDialogAnswer(nbase::UTF8ToUTF16((folder_.path() / "copy").u8string()));
  wnd_->ShowSaveAsDialog(nbase::UTF8ToUTF16(plain.u8string()));
  ui::TestDriver::Pump();
  EXPECT_EQ(ReadBytes(folder_.path() / "copy"), "plain bytes");
  EXPECT_EQ(Host()->GetMessageBoxCalls().size(), boxes);

  // A folder that is not there: the agent is told, nothing is left behind.
  Host()->PushFileDialogAnswer(nbase::UTF8ToUTF16((folder_.path() / "no" / "x.png").u8string()));
  wnd_->ShowSaveAsDialog(nbase::UTF8ToUTF16(source.u8string()));
  ui::TestDriver::Pump();
  ASSERT_EQ(Host()->GetMessageBoxCalls().size(), boxes + 1);
  EXPECT_EQ(Host()->GetMessageBoxCalls().back().caption, L"提示");
  EXPECT_NE(Host()->GetMessageBoxCalls().back().text.find(L"x.png"), std::wstring::npos);
  // A source that is gone says so.
  Host()->PushFileDialogAnswer(nbase::UTF8ToUTF16((folder_.path() / "y.png").u8string()));
  wnd_->ShowSaveAsDialog(nbase::UTF8ToUTF16((folder_.path() / "gone.png").u8string()));
  ui::TestDriver::Pump();
  ASSERT_EQ(Host()->GetMessageBoxCalls().size(), boxes + 2);
  EXPECT_NE(Host()->GetMessageBoxCalls().back().text.find(L"gone.png"), std::wstring::npos);
  EXPECT_FALSE(fs::exists(folder_.path() / "y.png"));
}

// 另存为 in a picture's menu opened its chooser in the folder the client was
// started from (the installation's, from the run script). It opens in the
// agent's download folder, or at home when the desktop names none there.
TEST_F(MainWndEventsTest, SaveAsInAPicturesMenuOpensInTheDownloadFolder) {
  ASSERT_NE(wnd_, nullptr);
  const fs::path picture = folder_.path() / "pic.png";
  WriteBytes(picture, peer::EncodePng(8, 8, peer::DrawDisc(8, 200, 40, 40)));
  wnd_->ShowSentMessage(L"c[{\"filePath\":\"" + nbase::UTF8ToUTF16(picture.u8string()) + L"\"}]", L"20001",
                        "save-pic");
  auto* image = dynamic_cast<ui::BubbleImage*>(wnd_->GetChatList()->FindBubble(L"save-pic"));
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return ui::WaitBubbleRoadsIdle(std::chrono::milliseconds(10)); }));
  ui::TestDriver::Pump();  // the picture in its bubble
  ShowChatArea();
  const fs::path home = folder_.path() / "home";
  fs::create_directories(home / "下载");
  platform_test::ScopedEnv home_env("HOME", home.c_str());
  struct Case {
    const char* name;
    std::string named;  // the download folder as the desktop names it
    fs::path opened;
  } cases[] = {
      {"the download folder", "$HOME/下载", home / "下载"},
      {"one that is not there", "$HOME/Downloads", home},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform_test::ScopedDownloadFolder download(c.named);
    const std::size_t dialogs = Host()->GetFileDialogCalls().size();
    ChooseFromMenu(image->bubble_box(), L"save_as");
    ASSERT_EQ(Host()->GetFileDialogCalls().size(), dialogs + 1);
    EXPECT_EQ(Host()->GetFileDialogCalls().back().title, L"另存为");
    EXPECT_EQ(Host()->GetFileDialogCalls().back().folder, c.opened);
    ui::TestDriver::Pump();  // cancelled
  }
}

// A link's data is a JSON object naming its kind, or a bare address as the
// text's link detection found it; only http and https addresses open, and
// only a link of an unknown kind is logged.
TEST_F(MainWndEventsTest, LinksOpenOnlyWebPagesAndLogUnknownKinds) {
  ASSERT_NE(wnd_, nullptr);
  platform_test::OpenerRecorder recorder;
  LogCapture log(folder_.path() / "events.log");
  ui::BubbleItem* bubble = Received("links", L"看链接");
  ui::RichEdit* edit = static_cast<ui::BubbleText*>(bubble)->GetTextEdit();
  struct Case {
    const char* name;
    std::wstring link;
    const char* logged;  // a part of the log line, or none
  } cases[] = {
      {"block", LR"({"type":"block","target":"https://a.example"})", nullptr},
      {"bare, a local file", L"file:///etc/passwd", nullptr},
      {"bare, a script", L"javascript:alert(1)", nullptr},
      {"bare, a word", L"shop", nullptr},
      {"bare, no scheme", L"www.shop.example/a", nullptr},
      {"bare, ftp", L"ftp://files.example/a", nullptr},
      {"bare, with a blank", L"https://shop.example/a b", nullptr},
      {"bare, with a tab", L"https://shop.example/a\tb", nullptr},
      {"bare, with a line break", L"https://shop.example/a\nfile:///etc/passwd", nullptr},
      {"not an object", LR"(["url","https://a.example"])", nullptr},
      {"type not text", LR"({"type":5,"target":"https://a.example"})", "Error custom click: {\"type\":5"},
      {"unknown type", LR"({"type":"shop","target":"42"})", "Error custom click: {\"type\":\"shop\""},
      {"a local file", LR"({"type":"url","target":"file:///etc/passwd"})", "file:///etc/passwd"},
      {"script", LR"j({"type":"url","target":"javascript:alert(1)"})j", "javascript:alert(1)"},
      {"no target", LR"({"type":"url"})", "not an http or https address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = log.Text().size();
    Raise(edit, ui::kEventCustomLinkClick, c.link);
    ASSERT_TRUE(ui::WaitBubbleRoadsIdle(main_wnd_test::kHangGuard));
    const std::string added = log.Text().substr(before);
    if (c.logged) {
      EXPECT_NE(added.find(c.logged), std::string::npos) << added;
    } else {
      EXPECT_EQ(added.find("custom click"), std::string::npos) << added;
    }
  }
  EXPECT_TRUE(recorder.Calls().empty());

  Raise(edit, ui::kEventCustomLinkClick, LR"({"type":"url","target":"https://shop.example/item?id=1&x=2"})");
  Raise(edit, ui::kEventCustomLinkClick, L"HTTP://SHOP.EXAMPLE/plain");
  ASSERT_TRUE(recorder.WaitForCalls(2));
  EXPECT_EQ(recorder.Calls(), (std::vector<std::vector<std::string>>{{"https://shop.example/item?id=1&x=2"},
                                                                     {"HTTP://SHOP.EXAMPLE/plain"}}));
}

// A customer's web address in a text shows as a link: a click on it hands
// exactly that address to the desktop's opener, off the window's thread.
// What a text shows as a link but is no http or https address, and what it
// shows as plain words, opens nothing.
TEST_F(MainWndEventsTest, AClickOnAWebAddressInATextOpensThatAddressAndNothingElse) {
  ASSERT_NE(wnd_, nullptr);
  platform_test::OpenerRecorder recorder;
  ShowChatArea();
  struct Case {
    const char* name;
    std::wstring text;
    std::wstring clicked;  // the part of the text clicked
    const char* opened;    // what the opener is handed, or nothing
  } cases[] = {
      {"an address", L"https://shop.example/item?id=1&x=2", L"shop.example", "https://shop.example/item?id=1&x=2"},
      {"in a sentence", L"您看下这个https://shop.example/g/42，有货", L"https://", "https://shop.example/g/42"},
      {"http in capitals", L"HTTP://SHOP.EXAMPLE/A 这个", L"SHOP", "HTTP://SHOP.EXAMPLE/A"},
      {"www without a scheme", L"去 www.shop.example/a 看看", L"www.shop", nullptr},
      {"ftp", L"ftp://files.example/a", L"files", nullptr},
      {"a local file", L"file:///etc/passwd", L"etc", nullptr},
      {"a script", L"javascript:alert(1)", L"alert", nullptr},
      {"words", L"请问什么时候发货", L"什么", nullptr},
  };
  std::size_t opened = 0;
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* text = dynamic_cast<ui::BubbleText*>(Received("link-" + std::to_string(n++), c.text));
    ASSERT_NE(text, nullptr);
    wnd_->GetChatList()->EndDown();
    wnd_->PaintNow();
    const ui::CPoint at = main_wnd_test::PointInText(text->GetTextEdit(), c.clicked);
    ASSERT_EQ(wnd_->FindControl(at), text->GetTextEdit()) << "the click lands on the text";
    driver_->ClickAt(at);
    ASSERT_TRUE(ui::WaitBubbleRoadsIdle(main_wnd_test::kHangGuard));
    if (c.opened) {
      ASSERT_TRUE(recorder.WaitForCalls(++opened));
      EXPECT_EQ(recorder.Calls().back(), std::vector<std::string>{c.opened});
    }
    // The opener has ended by the time its road is idle: a call it should
    // not have had is in the record.
    EXPECT_EQ(recorder.Calls().size(), opened);
  }
}

TEST_F(MainWndEventsTest, ReturnInTheInputBoxSends) {
  ASSERT_NE(wnd_, nullptr);
  const std::size_t rows = wnd_->GetChatList()->GetCount();
  wnd_->SetFocus(Input());
  driver_->Type(L"您好");
  driver_->Key(VK_RETURN);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return wnd_->PendingChatWork() == 0; }));
  EXPECT_EQ(wnd_->GetChatList()->GetCount(), rows + 1);
  EXPECT_EQ(wnd_->GetRecentMessages().back().content, L"您好");
  EXPECT_TRUE(Input()->GetText().empty());
  // Return elsewhere sends nothing.
  Raise(driver_->Find(L"user_search_list"), ui::kEventReturn);
  EXPECT_EQ(wnd_->GetChatList()->GetCount(), rows + 1);
}

// As the line under the box says: Return alone sends, Ctrl+Return and
// Shift+Return break the line and send nothing.
TEST_F(MainWndEventsTest, CtrlAndShiftReturnBreakTheLineAndOnlyReturnSends) {
  ASSERT_NE(wnd_, nullptr);
  const std::size_t rows = wnd_->GetChatList()->GetCount();
  wnd_->SetFocus(Input());
  driver_->Type(L"第一行");
  driver_->Key(VK_RETURN, true);
  driver_->Type(L"第二行");
  driver_->Key(VK_RETURN, false, true);
  driver_->Type(L"第三行");
  ui::TestDriver::Pump();
  EXPECT_EQ(wnd_->GetChatList()->GetCount(), rows);
  EXPECT_EQ(Input()->GetText(), L"第一行\r第二行\r第三行");
  driver_->Key(VK_RETURN);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return wnd_->PendingChatWork() == 0; }));
  EXPECT_EQ(wnd_->GetChatList()->GetCount(), rows + 1);
  EXPECT_EQ(wnd_->GetRecentMessages().back().content, L"第一行\r第二行\r第三行");
  EXPECT_TRUE(Input()->GetText().empty());
}

TEST_F(MainWndEventsTest, TheInputAreaKeepsItsHeightAtEveryVisibilityChangeAt150Percent) {
  ASSERT_NE(wnd_, nullptr);
  main_window_test::ScopedScale scale(150);
  ui::DpiManager* dpi = ui::DpiManager::GetInstance();
  const bool adapted = dpi->IsAdaptDPI();
  dpi->SetAdaptDPI(true);
  ui::Control* area = driver_->Find(L"editLabel");
  area->SetMaxHeight(2000, false);  // room to grow, were it to
  area->SetFixedHeight(110);       // in the skin's units: 165 pixels
  wnd_->PaintNow();
  const int height = area->GetFixedHeight();
  ASSERT_EQ(area->GetPos().GetHeight(), height);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    area->SetVisible(false);
    wnd_->PaintNow();
    area->SetVisible(true);
    wnd_->PaintNow();
    EXPECT_EQ(area->GetFixedHeight(), height);
    EXPECT_EQ(area->GetPos().GetHeight(), height);
  }
  dpi->SetAdaptDPI(adapted);
}

TEST_F(MainWndEventsTest, ARightClickOnAToDoRowCallsItsMenuAndOnAChatTextDoesNot) {
  ASSERT_NE(wnd_, nullptr);
  ASSERT_TRUE(AppContext::Instance().userDateDB->InsertToDo({7, L"20001", L"回电话"}));
  wnd_->RefreshToDoList();
  ASSERT_TRUE(driver_->Click(L"customer_info"));
  wnd_->PaintNow();
  auto* todo_list = static_cast<ui::ListBox*>(driver_->Find(L"to_do_list"));
  ui::Control* row = nullptr;
  for (std::size_t i = 0; i < todo_list->GetCount(); ++i) {
    ui::Control* box = static_cast<ui::Box*>(todo_list->GetItemAt(i))->FindSubControl(L"to_do_ment");
    if (box && box->GetDataID() == L"7") row = box;
  }
  ASSERT_NE(row, nullptr);
  ASSERT_EQ(row->GetDataID(), L"7");

  // A chat text shares the name "text" and carries no item number.
  ui::BubbleItem* bubble = Received("right", L"右键");
  ui::RichEdit* chat_text = static_cast<ui::BubbleText*>(bubble)->GetTextEdit();
  ASSERT_EQ(chat_text->GetName(), L"text");
  wnd_->SetCurrentToDoId(3);
  const int menus = CountWindows(L"MenuWnd");
  Raise(chat_text, ui::kEventMouseRightButtonDown);
  EXPECT_EQ(wnd_->GetCurrentToDoId(), 3);
  EXPECT_EQ(CountWindows(L"MenuWnd"), menus);
  // Nor does a row-named control outside the to-do list, even with a number.
  ui::Control stray;
  stray.SetName(L"to_do_ment");
  stray.SetDataID(L"5");
  ui::EventArgs args;
  args.Type = ui::kEventMouseRightButtonDown;
  args.pSender = &stray;
  EXPECT_TRUE(wnd_->OnCustomEvent(&args));
  EXPECT_EQ(wnd_->GetCurrentToDoId(), 3);

  Raise(row, ui::kEventMouseRightButtonDown);
  EXPECT_EQ(wnd_->GetCurrentToDoId(), 7);
  EXPECT_EQ(CountWindows(L"MenuWnd"), menus + 1);
}

TEST_F(MainWndEventsTest, ARecalledTextComesBackWithItsSlashesAndFaces) {
  ASSERT_NE(wnd_, nullptr);
  // Face 3 of a table beside the program.
  const fs::path table = GetExeDir() / "res" / "emoji.xml";
  fs::create_directories(table.parent_path());
  WriteBytes(table, R"(<r><g><f ID="3" Tag="[微笑]" File="smile.png" code="D83DDE0A"/></g></r>)");
  ui::LoadEmojiTable();
  const std::wstring code = L"f[003]";
  // The reEdit control of a recall notice, carrying the recalled text.
  auto* re_edit = new ui::Button;
  re_edit->SetName(L"reEdit");
  static_cast<ui::Box*>(driver_->Find(L"editLabel"))->Add(re_edit);
  struct Case {
    const char* name;
    std::wstring recalled;
    std::wstring shown;  // the box's text, faces as their tags
    int faces;
  } cases[] = {
      {"slash only", L"1/2 件", L"1/2 件", 0},
      {"a bracket", L"[a]/b", L"[a]/b", 0},
      {"its own mask", L"a*&*b", L"a*&*b", 0},
      {"face and slash", L"好的" + code + L" 1/2", L"好的[微笑] 1/2", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Input()->SetText(L"草稿");
    wnd_->SetFocus(nullptr);
    re_edit->SetDataID(c.recalled);
    Raise(re_edit, ui::kEventClick);
    EXPECT_EQ(ui::GetRichEditTextWithFaces(Input()), L"草稿" + c.shown);
    EXPECT_EQ(static_cast<int>(Input()->GetDocument().GetObjectCount()), c.faces);
    if (c.faces == 0) {
      EXPECT_TRUE(driver_->Focused(L"input_edit"));
    }
  }
  // Later tests of this program see no faces, as before this one.
  fs::remove(table);
  ui::LoadEmojiTable();
}

}  // namespace
