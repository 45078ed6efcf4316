// What the agent sends from the input box, as the local service host sees
// it: one line per element in the box's order, uploads before their lines,
// own copies stored with their kinds, and refusals that send nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "chat_content/bubble_item.h"
#include "chat_content/con_list.h"
#include "chat_content/emoji_table.h"
#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_format.h"
#include "core/path_util.h"
#include "chat_content/rich_edit_objects.h"
#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/base/string_util.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/nested_loop_host_test_util.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_window_test_util.h"
#include "main_window/pipeline_test_util.h"
#include "messaging/message_type.h"
#include "platform/video_head_test_util.h"
#include "connection/window_messages.h"
#include "peer/peer_chat_socket.h"

namespace {

using Tree = boost::property_tree::ptree;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

class MainWndSendTest : public pipeline_test::PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    files_ = fs::temp_directory_path() / ("orv_send_" + std::to_string(::getpid()));
    fs::create_directories(files_);
    // Face 3, a smile, for the texts typed here.
    fs::create_directories(GetExeDir() / "res");
    std::ofstream(GetExeDir() / "res" / "emoji.xml")
        << R"(<r><g><f ID="3" Tag="[微笑]" File="smile.png" code="D83DDE0A"/></g></r>)";
    ui::LoadEmojiTable();
  }
  void TearDown() override {
    PipelineTest::TearDown();
    std::error_code error;
    fs::remove_all(files_, error);
    fs::remove(GetExeDir() / "res" / "emoji.xml", error);
    ui::LoadEmojiTable();
  }
  ui::RichEdit* Input() { return dynamic_cast<ui::RichEdit*>(wnd_->FindControl(L"input_edit")); }
  fs::path WriteFile(const std::string& name, const std::string& bytes) {
    fs::path file = files_ / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  static std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  ui::HeadlessPlatform* Host() { return dynamic_cast<ui::HeadlessPlatform*>(ui::GetHostPlatform()); }
  // Pastes the files into an empty box through the client's own clipboard
  // format, each named as an element of the given kind, and returns what
  // the box then holds.
  std::vector<ui::ContentElement> PasteAs(int kind, const std::vector<fs::path>& files) {
    std::string document = "<RichEditFormat>\n";
    for (const fs::path& path : files) {
      document += "    <EditElement type=\"" + std::to_string(kind) + "\" filepath=\"" + path.u8string() + "\" />\n";
    }
    document += "</RichEditFormat>\n";
    ui::GetHostPlatform()->SetClipboardData(ui::kRichEditFormat, document);
    ui::RichEdit* input = Input();
    if (input == nullptr) return {};
    input->SetText(L"");
    if (!driver_->Click(L"input_edit")) return {};
    driver_->Key('V', true);
    return ui::GetRichEditElements(input);
  }
  // Chat frames the agent sent (not receipts), in order.
  std::vector<Tree> ChatFrames() {
    std::vector<Tree> frames;
    for (Tree& frame : Frames()) {
      const int kind = frame.get<int>("messageType", 0);
      if (kind != 33 && kind != 999) frames.push_back(frame);
    }
    return frames;
  }
  // The picture's upload answers after delay_ms: the agent moves on
  // meanwhile.
  void SlowNextUpload(int delay_ms) {
    peer::ScriptedFault slow;
    slow.fault = peer::ReplyFault::kSlowReply;
    slow.delay_ms = delay_ms;
    slow.path_prefix = "/lumora/chat/uploadImage";
    slow.times = 1;
    peer_.state().AddFault(slow);
  }
  fs::path files_;
};

constexpr const wchar_t kOrderCard[] =
    LR"({"fromName":"客服小美","goodTitle":"保温杯","orderNo":"202612010001","goodImg":"/g/1.png","storeId":"9",)"
    LR"("orderStatus":"3","imageIconUrl":"/a.png","msgString":"[订单]","orderAmount":"59.00"})";

TEST_F(MainWndSendTest, TheBoxGoesOutElementByElementWithUploadsBeforeTheirLines) {
  SignInWith(3);
  Open(L"20001");
  const fs::path picture = files_ / "shot.png";
  ASSERT_TRUE(main_window_test::WriteHeadPicture(picture, 0x3366CC, "P"));
  const fs::path file = WriteFile("报价单 v2.txt", std::string(1536, 'x'));
  ui::RichEdit* input = Input();
  ASSERT_NE(input, nullptr);
  input->SetText(L"");
  ASSERT_EQ(ui::InsertTextWithEmoji(input, L"看这个f[003]"), 1);
  ASSERT_TRUE(ui::InsertImage(input, nbase::UTF8ToUTF16(picture.u8string())));
  ASSERT_TRUE(ui::InsertFile(input, nbase::UTF8ToUTF16(file.u8string())));
  input->ReplaceSel(L"  还有\r", true);
  const std::size_t before = ChatFrames().size();
  wnd_->DoBtnSend();
  EXPECT_EQ(input->GetText(), L"");
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(WaitForFrames(34, 2));

  std::vector<Tree> frames = ChatFrames();
  ASSERT_EQ(frames.size(), before + 4);
  const int kinds[] = {34, 3, 4, 34};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(frames[before + i].get<int>("messageType"), kinds[i]) << i;
  Tree text = pipeline_test::ContentOf(frames[before]);
  EXPECT_EQ(text.get<std::string>("msgString"), "看这个f[003]");
  EXPECT_EQ(pipeline_test::ContentOf(frames[before + 3]).get<std::string>("msgString"), "  还有\n");
  Tree shot = pipeline_test::ContentOf(frames[before + 1]);
  EXPECT_EQ(shot.get<std::string>("msgString"), "[图片]");
  Tree sent_file = pipeline_test::ContentOf(frames[before + 2]);
  EXPECT_EQ(sent_file.get<std::string>("fileName"), "报价单 v2.txt");
  EXPECT_EQ(sent_file.get<std::string>("fileSize"), "1.50KB");
  for (const Tree& frame : {frames[before + 1], frames[before + 2]}) {
    EXPECT_EQ(frame.get<std::string>("destId"), "20001");
  }
  // The uploads hold the files' bytes, in the box's order.
  const std::vector<std::string> uploads = peer_.state().Uploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(shot.get<std::string>("fileUrl"), uploads[0]);
  EXPECT_EQ(sent_file.get<std::string>("fileUrl"), uploads[1]);
  EXPECT_EQ(ReadAll(peer_.data_dir() / "media" / uploads[0].substr(1)), ReadAll(picture));
  EXPECT_EQ(ReadAll(peer_.data_dir() / "media" / uploads[1].substr(1)), ReadAll(file));

  // The records live in an encrypted file.
  std::ifstream db_file(AppContext::Instance().userDateDB->dbPath(), std::ios::binary);
  std::string header(16, '\0');
  db_file.read(&header[0], 16);
  EXPECT_EQ(header.find("SQLite format 3"), std::string::npos);
  // Every element is stored under its own kind.
  const int stored_kinds[] = {0, 1, 5, 0};
  for (int i = 0; i < 4; ++i) {
    ui::RecordRow row;
    ASSERT_TRUE(Stored(frames[before + i].get<std::string>("msgId"), &row)) << i;
    EXPECT_EQ(row.msgType, stored_kinds[i]) << i;
    EXPECT_FALSE(row.isResend) << i;
  }
}

// Each queued step looked the open chat up when its turn came: while a
// picture uploaded the agent opened another chat, and the rest of the box,
// written for the first customer, went to the second.
TEST_F(MainWndSendTest, EverythingOfAPressGoesToTheChatItWasWrittenInWhateverIsOpenWhenItLeaves) {
  SignInWith(3);
  Open(L"20001");
  wnd_->FindSession(L"20001")->mapId = 7;
  wnd_->FindSession(L"20002")->mapId = 9;
  const fs::path picture = files_ / "shot.png";
  ASSERT_TRUE(main_window_test::WriteHeadPicture(picture, 0x3366CC, "P"));
  const fs::path pdf = WriteFile("合同.pdf", "%PDF-1.4");
  SlowNextUpload(1500);
  ui::RichEdit* input = Input();
  input->SetText(L"");
  ASSERT_TRUE(ui::InsertImage(input, nbase::UTF8ToUTF16(picture.u8string())));
  ASSERT_TRUE(ui::InsertFile(input, nbase::UTF8ToUTF16(pdf.u8string())));
  input->ReplaceSel(L"给A的报价", true);
  wnd_->DoBtnSend();
  // A phrase and an order card of the same chat while the picture uploads,
  // then the agent opens the next customer.
  wnd_->SendTextToOpenChat("常用语");
  wnd_->SendOrder(kOrderCard);
  Open(L"20002");
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(WaitForFrames(803, 1));

  const std::vector<Tree> frames = ChatFrames();
  const int kinds[] = {3, 4, 34, 34, 803};
  ASSERT_EQ(frames.size(), std::size(kinds));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(frames[i].get<int>("messageType"), kinds[i]);
    EXPECT_EQ(frames[i].get<std::string>("destId"), "20001");
    EXPECT_EQ(frames[i].get<int>("mapId"), 7);
    const std::string msg_id = frames[i].get<std::string>("msgId");
    ui::RecordRow row;
    ASSERT_TRUE(Stored(msg_id, &row));
    EXPECT_EQ(row.destId, "20001");
    // The chat open now shows none of them.
    EXPECT_EQ(wnd_->FindRecentMessage(nbase::UTF8ToUTF16(msg_id)), nullptr);
  }
  EXPECT_EQ(pipeline_test::ContentOf(frames[2]).get<std::string>("msgString"), "给A的报价");
  EXPECT_EQ(pipeline_test::ContentOf(frames[3]).get<std::string>("msgString"), "常用语");
}

// What a press left queued was sent to nobody and dropped once its chat was
// handed over: typed text and files the agent had not seen go were lost.
TEST_F(MainWndSendTest, WhatIsLeftOfAPressWhenItsChatIsHandedOverGoesBackIntoThatChatsDraft) {
  SignInWith(3);
  Open(L"20001");
  const fs::path picture = files_ / "shot.png";
  ASSERT_TRUE(main_window_test::WriteHeadPicture(picture, 0x3366CC, "P"));
  const fs::path pdf = WriteFile("合同.pdf", "%PDF-1.4");
  // The picture's upload answers only once the hand-over is done.
  auto upload_gate = std::make_shared<peer::ReplyGate>();
  peer::ScriptedFault held;
  held.path_prefix = "/lumora/chat/uploadImage";
  held.times = 1;
  held.gate = upload_gate;
  peer_.state().AddFault(held);
  ui::RichEdit* input = Input();
  input->SetText(L"");
  ASSERT_TRUE(ui::InsertImage(input, nbase::UTF8ToUTF16(picture.u8string())));
  ASSERT_TRUE(ui::InsertFile(input, nbase::UTF8ToUTF16(pdf.u8string())));
  ASSERT_EQ(ui::InsertTextWithEmoji(input, L"还没发出f[003]的话"), 1);
  wnd_->DoBtnSend();
  // The store outlives the test: the customer is the agent's again after it.
  struct GiveBack {
    ~GiveBack() {
      if (ui::UserDateDB* db = AppContext::Instance().userDateDB) db->UpdateContact(L"20001", L"isTwoWay", 1);
    }
  } give_back;
  // More for the same customer, typed while the picture uploads.
  input->ReplaceSel(L"typed after", true);
  HandOverTo(L"10002");
  ASSERT_EQ(peer_.state().Transfers().size(), 1u);
  // The picture is still on its way.
  ASSERT_GT(wnd_->PendingChatWork(), 0);
  upload_gate->Open();
  ASSERT_TRUE(Settle());

  // The picture was shown and on its way already: it goes. The rest does not.
  EXPECT_EQ(FramesOf(3).size(), 1u);
  EXPECT_TRUE(FramesOf(4).empty());
  EXPECT_TRUE(FramesOf(34).empty());
  EXPECT_EQ(peer_.state().Uploads().size(), 1u);
  const ui::DraftEntry* draft = wnd_->FindDraft(L"20001");
  ASSERT_NE(draft, nullptr);
  // In the order it was written: what the press left, then what came after.
  ASSERT_EQ(draft->draft.size(), 5u);
  EXPECT_EQ(draft->draft[0].type, 4);
  EXPECT_EQ(draft->draft[0].text, nbase::UTF8ToUTF16(pdf.u8string()));
  EXPECT_EQ(draft->draft[1].text, L"还没发出");
  EXPECT_EQ(draft->draft[2].type, 1);
  EXPECT_EQ(draft->draft[2].face_id, 3);
  EXPECT_EQ(draft->draft[3].text, L"的话");
  EXPECT_EQ(draft->draft[4].text, L"typed after");
  EXPECT_EQ(input->GetText(), L"");
}

TEST_F(MainWndSendTest, WithNoChatOpenTheBoxKeepsWhatWasTyped) {
  SignInWith(3);
  ui::RichEdit* input = Input();
  ASSERT_NE(input, nullptr);
  input->SetText(L"还没选客户");
  wnd_->DoBtnSend();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(input->GetText(), L"还没选客户");
  EXPECT_TRUE(FramesOf(34).empty());
}

TEST_F(MainWndSendTest, AFailedUploadSendsNoLineAndMarksTheCopyForResending) {
  SignInWith(3);
  Open(L"20001");
  const fs::path file = WriteFile("a.pdf", "%PDF-1.4");
  struct Case {
    const char* name;
    peer::ReplyFault fault;
  };
  const Case cases[] = {{"no answer", peer::ReplyFault::kNoReply}, {"error page", peer::ReplyFault::kStatus500Json}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer::ScriptedFault fault;
    fault.fault = c.fault;
    fault.path_prefix = "/lumora/chat/uploadImage";
    fault.times = 1;
    peer_.state().AddFault(fault);
    wnd_->SendFile(nbase::UTF8ToUTF16(file.u8string()));
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(FramesOf(4).empty());
    const ui::MessageInfo& copy = wnd_->GetRecentMessages().back();
    ui::RecordRow row;
    ASSERT_TRUE(Stored(nbase::UTF16ToUTF8(copy.MsgId), &row));
    EXPECT_TRUE(row.isResend);
    ui::BubbleItem* bubble = wnd_->GetChatList()->FindBubble(copy.MsgId);
    if (bubble && bubble->status_resend()) {
      EXPECT_TRUE(bubble->status_resend()->IsVisible());
    }
  }
}

TEST_F(MainWndSendTest, FilesOfFiftyMebibytesGoAndOneByteMoreIsRefused) {
  SignInWith(3);
  Open(L"20001");
  const fs::path exact = files_ / "exact.bin";
  const fs::path over = files_ / "over.bin";
  { std::ofstream(exact, std::ios::binary); }
  { std::ofstream(over, std::ios::binary); }
  fs::resize_file(exact, 52428800);
  fs::resize_file(over, 52428801);
  const std::size_t boxes = Host()->GetMessageBoxCalls().size();
  const std::size_t shown = wnd_->GetRecentMessages().size();
  wnd_->SendFile(nbase::UTF8ToUTF16(over.u8string()));
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Host()->GetMessageBoxCalls().size(), boxes + 1);
  EXPECT_EQ(Host()->GetMessageBoxCalls().back().text, L"文件过大!最大支持50MB文件传输!");
  EXPECT_EQ(Host()->GetMessageBoxCalls().back().caption, L"提示");
  EXPECT_EQ(wnd_->GetRecentMessages().size(), shown);

  wnd_->SendFile(nbase::UTF8ToUTF16(exact.u8string()));
  ASSERT_TRUE(Settle(milliseconds(60000 * nbase::kSanitizerSlowdown)));
  ASSERT_TRUE(WaitForFrames(4, 1));
  EXPECT_EQ(pipeline_test::ContentOf(FramesOf(4)[0]).get<std::string>("fileSize"), "50.00MB");
  ASSERT_EQ(peer_.state().Uploads().size(), 1u);
  EXPECT_EQ(fs::file_size(peer_.data_dir() / "media" / peer_.state().Uploads()[0].substr(1)), 52428800u);
}

// A pasted video meets no size check on its way into the box (the picker's
// is the only other): the send refuses one over 50 MiB with its box,
// uploads nothing and shows nothing.
TEST_F(MainWndSendTest, APastedVideoOverFiftyMebibytesIsRefusedWhenSent) {
  SignInWith(3);
  Open(L"20001");
  const fs::path over = files_ / "开箱 clip.mp4";
  platform_test::WriteVideoHead(over, 52428801);
  ui::GetHostPlatform()->SetClipboardData(ui::kClipboardFiles, ui::EncodeFileList({over}));
  ui::RichEdit* input = Input();
  ASSERT_NE(input, nullptr);
  input->SetText(L"");
  ASSERT_TRUE(driver_->Click(L"input_edit"));
  driver_->Key('V', true);
  ASSERT_EQ(input->GetDocument().GetObjectCount(), 1u);
  EXPECT_EQ(ui::GetRichEditElements(input).at(0).type, ui::kOleKindVideo);
  const std::size_t boxes = Host()->GetMessageBoxCalls().size();
  const std::size_t shown = wnd_->GetRecentMessages().size();
  wnd_->DoBtnSend();
  ASSERT_TRUE(Settle());
  ASSERT_EQ(Host()->GetMessageBoxCalls().size(), boxes + 1);
  EXPECT_EQ(Host()->GetMessageBoxCalls().back().text, L"文件过大!最大支持50MB文件传输!");
  EXPECT_EQ(Host()->GetMessageBoxCalls().back().caption, L"提示");
  EXPECT_EQ(wnd_->GetRecentMessages().size(), shown);
  EXPECT_TRUE(FramesOf(30).empty());
  EXPECT_TRUE(peer_.state().Uploads().empty());
}

// The private clipboard format names its pictures by path, and any program
// can put it on the clipboard: a key named as a picture went into the box as
// a broken picture and out as a picture message. What the file holds decides;
// a file that is no picture goes as a file, under the limit files have.
TEST_F(MainWndSendTest, APastedPictureThatIsNoPictureGoesAsAFileUnderTheFilesLimit) {
  SignInWith(3);
  Open(L"20001");
  const fs::path key = WriteFile("id_ed25519", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\n");
  const fs::path big = files_ / "big.png";
  { std::ofstream(big, std::ios::binary); }
  fs::resize_file(big, 52428801);
  const fs::path picture = files_ / "shot.png";
  ASSERT_TRUE(main_window_test::WriteHeadPicture(picture, 0x3366CC, "P"));
  const std::vector<ui::ContentElement> pasted = PasteAs(ui::kOleKindPicture, {key, big, picture});
  ASSERT_EQ(pasted.size(), 3u);
  EXPECT_EQ(pasted[0].type, ui::kOleKindFile);
  EXPECT_EQ(pasted[1].type, ui::kOleKindFile);
  EXPECT_EQ(pasted[2].type, ui::kOleKindPicture);

  const std::size_t boxes = Host()->GetMessageBoxCalls().size();
  const std::size_t before = ChatFrames().size();
  ASSERT_TRUE(driver_->Click(L"btn_send"));
  ASSERT_TRUE(Settle());
  ASSERT_TRUE(WaitForFrames(3, 1));
  std::vector<Tree> frames = ChatFrames();
  ASSERT_EQ(frames.size(), before + 2);
  EXPECT_EQ(frames[before].get<int>("messageType"), 4) << "the key goes as a file";
  EXPECT_EQ(pipeline_test::ContentOf(frames[before]).get<std::string>("fileName"), "id_ed25519");
  EXPECT_EQ(frames[before + 1].get<int>("messageType"), 3) << "the picture as a picture";
  ASSERT_EQ(Host()->GetMessageBoxCalls().size(), boxes + 1) << "the file over the limit is refused";
  EXPECT_EQ(Host()->GetMessageBoxCalls().back().text, L"文件过大!最大支持50MB文件传输!");
  const std::vector<std::string> uploads = peer_.state().Uploads();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(ReadAll(peer_.data_dir() / "media" / uploads[0].substr(1)), ReadAll(key));
  EXPECT_EQ(ReadAll(peer_.data_dir() / "media" / uploads[1].substr(1)), ReadAll(picture));
}

// The same for videos: a file named ".mp4" that held no video went into the
// box as a video and was refused at 发送. What the file holds decides: a
// text or an empty file goes in and out as a file, a video as a video.
TEST_F(MainWndSendTest, APastedVideoThatIsNoVideoGoesAsAFile) {
#if defined(__SANITIZE_THREAD__)
  // The video's length comes from GStreamer, whose threads the race
  // detector reports on their own.
  GTEST_SKIP() << "GStreamer is not checked under the race detector";
#endif
  SignInWith(3);
  Open(L"20001");
  const fs::path video = files_ / "开箱.mp4";
  fs::copy_file(peer_.data_dir() / "media" / "video" / "demo" / "unboxing.mp4", video);
  struct Case {
    const char* name;
    fs::path file;
    int kind;          // in the box
    int shown;         // the kind of the agent's own copy
    int message_type;  // of its line; 0 for none
  } cases[] = {
      {"a video", video, ui::kOleKindVideo, MsgType::kVideo, 30},
      {"a text", WriteFile("说明.mp4", "这不是视频，是一段说明文字\n"), ui::kOleKindFile, MsgType::kFile, 4},
      // A file with nothing in it cannot be uploaded, as any empty file: its
      // copy waits to be sent again.
      {"an empty file", WriteFile("empty.mp4", ""), ui::kOleKindFile, MsgType::kFile, 0},
  };
  std::vector<fs::path> files;
  for (const Case& c : cases) files.push_back(c.file);
  const std::vector<ui::ContentElement> pasted = PasteAs(ui::kOleKindVideo, files);
  ASSERT_EQ(pasted.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(pasted[i].type, cases[i].kind);
  }
  wnd_->PaintNow();
  EXPECT_TRUE(driver_->SavePng(fs::temp_directory_path() / "orv_pasted_no_video.png"));

  const std::size_t boxes = Host()->GetMessageBoxCalls().size();
  const std::size_t shown = wnd_->GetRecentMessages().size();
  const std::size_t before = ChatFrames().size();
  ASSERT_TRUE(driver_->Click(L"btn_send"));
  ASSERT_TRUE(Settle(milliseconds(60000)));
  ASSERT_TRUE(WaitForFrames(30, 1));
  EXPECT_EQ(Host()->GetMessageBoxCalls().size(), boxes) << "nothing is refused";
  const std::vector<ui::MessageInfo> copies(std::next(wnd_->GetRecentMessages().begin(), shown),
                                            wnd_->GetRecentMessages().end());
  ASSERT_EQ(copies.size(), std::size(cases));
  const std::vector<Tree> frames = ChatFrames();
  std::size_t line = before;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(copies[i].msgType, c.shown);
    ui::RecordRow row;
    ASSERT_TRUE(Stored(nbase::UTF16ToUTF8(copies[i].MsgId), &row));
    EXPECT_EQ(row.isResend, c.message_type == 0);
    if (c.message_type == 0) continue;
    ASSERT_LT(line, frames.size());
    EXPECT_EQ(frames[line].get<int>("messageType"), c.message_type);
    if (c.message_type == 4) {
      EXPECT_EQ(pipeline_test::ContentOf(frames[line]).get<std::string>("fileName"), c.file.filename().u8string());
    }
    ++line;
  }
  EXPECT_EQ(line, frames.size());
}

TEST_F(MainWndSendTest, AnOrderCardGoesAsItsJsonAndIsStoredAsACard) {
  SignInWith(3);
  Open(L"20001");
  const std::wstring card = kOrderCard;
  wnd_->SendOrder(card);
  ASSERT_TRUE(WaitForFrames(803, 1));
  Tree content = pipeline_test::ContentOf(FramesOf(803)[0]);
  std::vector<std::string> keys;
  for (const auto& member : content) keys.push_back(member.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"fromName", "goodTitle", "orderNo", "goodImg", "storeId", "orderStatus",
                                            "imageIconUrl", "msgString", "orderAmount"}));
  ui::RecordRow row;
  ASSERT_TRUE(Stored(FramesOf(803)[0].get<std::string>("msgId"), &row));
  EXPECT_EQ(row.msgType, 8);
  EXPECT_EQ(nbase::UTF8ToUTF16(row.content), card);
}

TEST_F(MainWndSendTest, AnUnacknowledgedMessageShowsItsMarkOnceAndIsNotSentAgain) {
  SignInWith(3);
  Open(L"20001");
  wnd_->SendText("按时回执");
  const std::wstring in_time = wnd_->GetRecentMessages().back().MsgId;
  ASSERT_TRUE(peer_.chat_socket().WaitUntil([this] { return peer_.chat_socket().AcksSent() >= 1; },
                                            milliseconds(5000 * nbase::kSanitizerSlowdown)));
  peer_.chat_socket().SetAckMode(peer::AckMode::kDropped);
  wnd_->SendText("没有回执");
  const std::wstring id = wnd_->GetRecentMessages().back().MsgId;
  ui::BubbleItem* bubble = wnd_->GetChatList()->FindBubble(id);
  ASSERT_NE(bubble, nullptr);
  ASSERT_NE(bubble->status_resend(), nullptr);
  EXPECT_FALSE(bubble->status_resend()->IsVisible());
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return bubble->status_resend()->IsVisible(); }));
  ui::RecordRow row;
  ASSERT_TRUE(Stored(nbase::UTF16ToUTF8(id), &row));
  EXPECT_TRUE(row.isResend);
  EXPECT_EQ(FramesOf(34).size(), 2u);
  // The one acknowledged in time has no mark.
  EXPECT_FALSE(wnd_->GetChatList()->FindBubble(in_time)->status_resend()->IsVisible());
  ASSERT_TRUE(Stored(nbase::UTF16ToUTF8(in_time), &row));
  EXPECT_FALSE(row.isResend);
  // The mark comes with the page when the chat is opened again.
  Open(L"20002");
  Open(L"20001");
  bubble = wnd_->GetChatList()->FindBubble(id);
  ASSERT_NE(bubble, nullptr);
  EXPECT_TRUE(bubble->status_resend()->IsVisible());
}

TEST_F(MainWndSendTest, AVideoGoesWithItsLengthAndThumbnailAfterBothUploads) {
#if defined(__SANITIZE_THREAD__)
  // The video's length comes from GStreamer, whose threads the race
  // detector reports on their own.
  GTEST_SKIP() << "GStreamer is not checked under the race detector";
#endif
  SignInWith(3);
  Open(L"20001");
  const fs::path video = peer_.data_dir() / "media" / "video" / "demo" / "unboxing.mp4";
  ASSERT_TRUE(fs::exists(video));
  wnd_->SendVideo(nbase::UTF8ToUTF16(video.u8string()));
  ASSERT_TRUE(Settle(milliseconds(60000 * nbase::kSanitizerSlowdown)));
  ASSERT_TRUE(WaitForFrames(30, 1));
  const Tree frame = FramesOf(30)[0];
  Tree content = pipeline_test::ContentOf(frame);
  std::vector<std::string> keys;
  for (const auto& member : content) keys.push_back(member.first);
  EXPECT_EQ(keys, (std::vector<std::string>{"imageIconUrl", "msgString", "fromName", "getVedioBitmapUrl", "vedioSize",
                                            "vedioUrl", "storeId", "fileUrl"}));
  const std::vector<std::string> uploads = peer_.state().Uploads();
  ASSERT_EQ(uploads.size(), 2u);
  // The thumbnail first, then the video.
  EXPECT_EQ(content.get<std::string>("getVedioBitmapUrl"), uploads[0]);
  EXPECT_EQ(content.get<std::string>("vedioUrl"), uploads[1]);
  EXPECT_EQ(content.get<std::string>("fileUrl"), uploads[1]);
  EXPECT_EQ(ReadAll(peer_.data_dir() / "media" / uploads[1].substr(1)), ReadAll(video));
  const int length = std::stoi(content.get<std::string>("vedioSize"));
  EXPECT_GT(length, 5000);
  EXPECT_LT(length, 7000);
  // Among the agent's media, never in the installation.
  EXPECT_TRUE(fs::exists(GetUserDataPath() / "Thumb" / "unboxing.jpg"));
  EXPECT_FALSE(fs::exists(GetExeDir() / "resources/themes/default/SysFile/video"));
  ui::RecordRow row;
  ASSERT_TRUE(Stored(frame.get<std::string>("msgId"), &row));
  EXPECT_EQ(row.msgType, 4);

  // A failed thumbnail upload: no line, the copy marked for resending.
  peer::ScriptedFault fault;
  fault.fault = peer::ReplyFault::kNoReply;
  fault.path_prefix = "/lumora/chat/uploadImage";
  fault.times = 1;
  peer_.state().AddFault(fault);
  wnd_->SendVideo(nbase::UTF8ToUTF16(video.u8string()));
  ASSERT_TRUE(Settle(milliseconds(60000 * nbase::kSanitizerSlowdown)));
  EXPECT_EQ(FramesOf(30).size(), 1u);
  const ui::MessageInfo& copy = wnd_->GetRecentMessages().back();
  EXPECT_EQ(copy.msgType, 4);
  ASSERT_TRUE(Stored(nbase::UTF16ToUTF8(copy.MsgId), &row));
  EXPECT_TRUE(row.isResend);
}

// The thumbnail is named after the video with ".jpg" for its extension; for
// a video named as long as a file system holds that name is cut to fit.
TEST_F(MainWndSendTest, AVideoWithTheLongestNameStillGetsItsThumbnail) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "GStreamer is not checked under the race detector";
#endif
  SignInWith(3);
  Open(L"20001");
  std::string han;
  for (int i = 0; i < 83; ++i) han += "视";
  const fs::path video = files_ / fs::u8path(han + "abc.ts");  // 255 bytes
  fs::copy_file(peer_.data_dir() / "media" / "video" / "demo" / "unboxing.mp4", video);
  wnd_->SendVideo(nbase::UTF8ToUTF16(video.u8string()));
  ASSERT_TRUE(Settle(milliseconds(60000 * nbase::kSanitizerSlowdown)));
  ASSERT_TRUE(WaitForFrames(30, 1));
  EXPECT_EQ(peer_.state().Uploads().size(), 2u);
  std::vector<std::string> thumbnails;
  for (const auto& entry : fs::directory_iterator(GetUserDataPath() / "Thumb")) {
    const std::string name = entry.path().filename().u8string();
    if (name.rfind(han.substr(0, 60 * 3), 0) == 0) thumbnails.push_back(name);
  }
  ASSERT_EQ(thumbnails.size(), 1u);
  EXPECT_LE(thumbnails[0].size(), 255u);
  EXPECT_EQ(fs::u8path(thumbnails[0]).extension(), ".jpg");
}

TEST_F(MainWndSendTest, AVideoThatCannotBeReadOrPicturedIsRefusedWithItsBox) {
#if defined(__SANITIZE_THREAD__)
  // The video's length comes from GStreamer, whose threads the race
  // detector reports on their own.
  GTEST_SKIP() << "GStreamer is not checked under the race detector";
#endif
  SignInWith(3);
  Open(L"20001");
  const fs::path not_video = WriteFile("clip.final.mp4", "not a video at all");
  struct Case {
    const char* name;
    fs::path path;
    std::wstring text;
    std::wstring caption;
  };
  const Case cases[] = {
      {"missing", files_ / "gone.mp4", L"无法打开视频文件!", L"错误"},
      {"no frame", not_video, L"视频缩略图生成失败，请确认视频格式支持", L"错误"},
  };
  const std::size_t shown = wnd_->GetRecentMessages().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t boxes = Host()->GetMessageBoxCalls().size();
    wnd_->SendVideo(nbase::UTF8ToUTF16(c.path.u8string()));
    ASSERT_TRUE(Settle(milliseconds(60000 * nbase::kSanitizerSlowdown)));
    ASSERT_EQ(Host()->GetMessageBoxCalls().size(), boxes + 1);
    EXPECT_EQ(Host()->GetMessageBoxCalls().back().text, c.text);
    EXPECT_EQ(Host()->GetMessageBoxCalls().back().caption, c.caption);
  }
  EXPECT_EQ(wnd_->GetRecentMessages().size(), shown);
  EXPECT_TRUE(FramesOf(30).empty());
  EXPECT_TRUE(peer_.state().Uploads().empty());
}

// A refusal's box over the window holds the walk: what follows it in the
// box goes once the agent has answered. Quitting meanwhile (tray 退出, the
// end of the desktop session) ended the window inside the box's loop, and
// the box returned into the walk and the send button of the freed window.
struct RefusalCase {
  const char* name;
  const char* file;        // what the box holds before a text
  bool gone;               // the file is deleted before the press
  const wchar_t* refusal;  // the box's text
  UINT quit;               // the way out taken while the box is up; 0: none
  WPARAM wparam;
};

class MainWndSendRefusalTest : public MainWndSendTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(MainWndSendRefusalTest, TheWalkGoesOnOnlyOnceTheBoxIsAnsweredAndNotAfterTheWindowWent) {
  const RefusalCase& c = GetParam();
  SignInWith(3);
  Open(L"20001");
  kit_test::NestedLoopHost::Installed host;
  const fs::path file = files_ / c.file;
  if (fs::path(c.file).extension() == ".mp4") {
    platform_test::WriteVideoHead(file, 52428801);
  } else {
    { std::ofstream(file, std::ios::binary); }
    fs::resize_file(file, 52428801);
  }
  ui::RichEdit* input = Input();
  input->SetText(L"");
  const std::wstring path = nbase::UTF8ToUTF16(file.u8string());
  ASSERT_TRUE(fs::path(c.file).extension() == ".mp4" ? ui::InsertVideo(input, path) : ui::InsertFile(input, path));
  if (c.gone) fs::remove(file);
  input->ReplaceSel(L"after the box", true);
  ui::MainWnd* wnd = wnd_;
  std::weak_ptr<nbase::WeakFlag> flag = wnd->GetWeakFlag();
  if (c.quit) {
    host->during_message_box = [wnd, c] {
      wnd->SendMessage(c.quit, c.wparam, 0);
      kit_test::NestedLoopHost::EndWindow(wnd);
    };
  }
  const std::size_t boxes = host->GetMessageBoxCalls().size();
  driver_->Click(L"btn_send");
  if (c.quit) {
    ui::TestDriver::RunUntil([&flag] { return flag.expired(); }, main_wnd_test::kHangGuard);
    EXPECT_TRUE(flag.expired());
    driver_.reset();
    wnd_ = nullptr;
  } else {
    ASSERT_TRUE(Settle());
  }
  ASSERT_EQ(host->GetMessageBoxCalls().size(), boxes + 1);
  EXPECT_EQ(host->GetMessageBoxCalls().back().text, c.refusal);
  std::size_t after = 0;
  for (const Tree& frame : FramesOf(34)) after += pipeline_test::ContentOf(frame).get<std::string>("msgString") == "after the box";
  EXPECT_EQ(after, c.quit ? 0u : 1u);
  EXPECT_TRUE(peer_.state().Uploads().empty());
}

constexpr const wchar_t kTooLarge[] = L"文件过大!最大支持50MB文件传输!";

INSTANTIATE_TEST_SUITE_P(
    Refusals, MainWndSendRefusalTest,
    ::testing::Values(RefusalCase{"FileOverTheLimit", "over.bin", false, kTooLarge, 0, 0},
                      RefusalCase{"FileOverTheLimitThenTheQuitCommand", "over.bin", false, kTooLarge, ui::WM_EXIT_APP, 0},
                      RefusalCase{"VideoOverTheLimitThenTheEndOfTheSession", "over.mp4", false, kTooLarge,
                                  WM_ENDSESSION, 1},
                      RefusalCase{"VideoGoneThenTheQuitCommand", "gone.mp4", true, L"无法打开视频文件!", ui::WM_EXIT_APP,
                                  0}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace
