// Received pictures, files, voice clips, videos, order cards and assigned
// customers' histories: where their files land, what their records keep,
// and the automatic reply to texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "chat_content/bubble_file.h"
#include "chat_content/bubble_image.h"
#include "chat_content/con_list.h"
#include "core/app_context.h"
#include "core/json_util.h"
#include "core/path_util.h"
#include "core/time_util.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "main_window/pipeline_test_util.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_state.h"
#include "platform/picture_test_util.h"

namespace {

using pipeline_test::kAvatar;
using Tree = boost::property_tree::ptree;
namespace fs = std::filesystem;

// A media address whose reply the server keeps back until the test lets
// it go, at the latest when the test ends.
class HeldMedia {
 public:
  // Registers a media fault for this one address under the "/lumora" prefix that the media
  // requests in these tests carry. The gate is a shared pointer, so the fault held by the peer
  // state and this object reach the same gate, and opening it here lets the held reply go.
  HeldMedia(peer::PeerState& state, const std::string& address) : gate_(std::make_shared<peer::ReplyGate>()) {
    peer::ScriptedFault held;
    held.media = true;
    held.path_prefix = "/lumora" + address;
    held.gate = gate_;
    state.AddFault(held);
  }
  // Opening on destruction means a test that fails an assertion early still lets the held reply
  // go, so no request is left waiting when the test ends.
  ~HeldMedia() { Open(); }
  void Open() { gate_->Open(); }

 private:
  std::shared_ptr<peer::ReplyGate> gate_;
};

class MainWndReceiveKindsTest : public pipeline_test::PipelineTest {
 protected:
  // Scans every receipt frame sent so far for one whose content carries this message id. It
  // answers only whether one exists, so tests that must count copies count the ids themselves.
  bool Receipted(const std::string& msg_id) {
    for (const Tree& frame : FramesOf(999)) {
      if (pipeline_test::ContentOf(frame).get<std::string>("msgId", "") == msg_id) return true;
    }
    return false;
  }
  // Yields an empty tree when the message is not stored or its content is not JSON. Callers that
  // pass a default to get then read an empty path rather than throwing.
  static Tree StoredContent(const std::string& msg_id) {
    ui::RecordRow row;
    Tree tree;
    if (Stored(msg_id, &row)) ParseJson(row.content, &tree);
    return tree;
  }
  // A file that cannot be opened reads as an empty string, so a comparison with the expected bytes
  // fails instead of throwing.
  static std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Five kinds from the same customer, none of whose chats is open. Each must be stored with its own
// kind and content, and its media file must be downloaded into the user data folder.
TEST_F(MainWndReceiveKindsTest, EachKindIsStoredWithItsContentAndPreview) {
  SignInWith(3);
  const std::string picture = Publish("/pic/cat.gif", "GIF89a picture");
  const std::string doc = Publish("/files/report.pdf", "%PDF report");
  peer::EnvelopeHead picture_head = From("20001", "k-pic");
  // A fixed send time, because the picture's file name must begin with that time and an
  // underscore, as checked below.
  picture_head.send_time = 1765500000001;
  Push(peer::PictureEnvelope(picture_head, picture, "顾客", kAvatar));
  Push(peer::FileEnvelope(From("20001", "k-file"), "report.pdf", "11", doc, "顾客", kAvatar));
  Push(peer::VoiceEnvelope(From("20001", "k-voice"), "/voice/a.amr", 7, "顾客", kAvatar));
  Push(peer::VideoEnvelope(From("20001", "k-video"), "/video/v.mp4", 6000, "/video/v.jpg", "顾客", kAvatar));
  // The order number is the field read back from the stored content further down.
  peer::OrderCard card{"保温杯", "202612010001", "/g/1.png", "3", "59.00"};
  Push(peer::OrderCardEnvelope(From("20001", "k-order"), card, "顾客", kAvatar));

  struct Case {
    const char* msg_id;
    int kind;
    std::wstring preview_after;
  };
  ui::RecordRow row;
  ASSERT_TRUE(Stored("k-pic", &row));
  EXPECT_EQ(row.msgType, 2);
  Tree pic = StoredContent("k-pic");
  // filePath holds UTF-8, so it is read through u8path to keep non-ASCII names intact.
  const fs::path pic_path = fs::u8path(pic.get<std::string>("filePath"));
  EXPECT_EQ(pic_path.parent_path(), GetUserDataPath() / "Image");
  EXPECT_EQ(pic_path.filename().string().rfind("1765500000001_", 0), 0u) << pic_path;
  EXPECT_EQ(pic_path.extension(), ".gif");
  EXPECT_EQ(ReadAll(pic_path), "GIF89a picture");
  // The stored address is the full one, so the test looks for the published path inside it rather
  // than comparing the whole string.
  EXPECT_NE(pic.get<std::string>("fileUrl").find("/lumora/pic/cat.gif"), std::string::npos);

  ASSERT_TRUE(Stored("k-file", &row));
  EXPECT_EQ(row.msgType, 5);
  Tree file = StoredContent("k-file");
  EXPECT_EQ(file.get<std::string>("fileName"), "report.pdf");
  EXPECT_EQ(file.get<std::string>("fileSize"), "11");
  const fs::path file_path = fs::u8path(file.get<std::string>("filePath"));
  EXPECT_EQ(file_path.parent_path(), GetUserDataPath() / "File");
  // The name is built from the stem the sender gave, so it starts with "report_" and keeps the
  // ".pdf" extension.
  EXPECT_EQ(file_path.filename().string().rfind("report_", 0), 0u) << file_path;
  EXPECT_EQ(file_path.extension(), ".pdf");
  EXPECT_EQ(ReadAll(file_path), "%PDF report");

  ASSERT_TRUE(Stored("k-voice", &row));
  EXPECT_EQ(row.msgType, 3);
  EXPECT_EQ(StoredContent("k-voice").get<std::string>("time"), "7");
  ASSERT_TRUE(Stored("k-video", &row));
  EXPECT_EQ(row.msgType, 4);
  EXPECT_EQ(StoredContent("k-video").get<std::string>("vedioSize"), "6000");
  ASSERT_TRUE(Stored("k-order", &row));
  EXPECT_EQ(row.msgType, 8);
  EXPECT_EQ(StoredContent("k-order").get<std::string>("orderNo"), "202612010001");
  // The preview follows the last message pushed, the order card, so it shows that kind's label and
  // not any text.
  EXPECT_EQ(Preview(L"20001"), L"[订单]");
  // Five messages came from one customer whose chat was never opened, so all five are counted on
  // the badge.
  EXPECT_EQ(Badge(L"20001"), L"5");
}

// Hostile and repeated file names must still land in the File folder, each under a name of its
// own.
TEST_F(MainWndReceiveKindsTest, ReceivedFilesStayInsideTheirFolderAndNeverOverwrite) {
  SignInWith(3);
  const std::string doc = Publish("/files/x.txt", "first");
  struct Case {
    const char* msg_id;
    const char* name;
  };
  // Traced: "../../x.txt" taken as given from the File folder would climb two levels to the parent
  // of the user data path, the place checked at the end. "same.txt" comes twice, to prove the
  // second does not replace the first.
  const Case cases[] = {{"h-1", "../../x.txt"}, {"h-2", ".png/../x"}, {"h-3", "same.txt"}, {"h-4", "same.txt"}};
  std::set<fs::path> paths;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Push(peer::FileEnvelope(From("20001", c.msg_id), c.name, "5", doc, "顾客", kAvatar));
    // Reading the stored path right after Push relies on Push waiting until the message has been
    // handled.
    const fs::path path = fs::u8path(StoredContent(c.msg_id).get<std::string>("filePath"));
    EXPECT_EQ(path.parent_path(), GetUserDataPath() / "File");
    EXPECT_EQ(ReadAll(path), "first");
    paths.insert(path);
  }
  // Four files, four names: the second "same.txt" did not replace the first.
  EXPECT_EQ(paths.size(), 4u);
  // The place the first name would reach if it were joined as given: File, up to the user data
  // path, up again, then x.txt.
  EXPECT_FALSE(fs::exists(GetUserDataPath().parent_path() / "x.txt"));
}

// About 80 Chinese characters: the file's own name, cut to leave room for its
// digest, makes a name of nearly 255 bytes, and its download still needs a
// temporary name beside it.
TEST_F(MainWndReceiveKindsTest, AFileWithAVeryLongChineseNameDownloadsToItsPlace) {
  // Each of the 80 characters is 3 bytes in UTF-8, so the stem is 240 bytes and the full name with
  // ".pdf" is 244. That leaves too little room under 255 bytes for a digest to be added whole.
  SignInWith(3);
  std::string stem;
  for (int i = 0; i < 80; ++i) stem += "报";
  const std::string doc = Publish("/files/long-name.pdf", "%PDF long name");
  Push(peer::FileEnvelope(From("20001", "long-name"), stem + ".pdf", "14", doc, "顾客", kAvatar));

  // Settle before checking the receipt, so that the download and any temporary file it made have
  // finished.
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(Receipted("long-name"));
  const Tree file = StoredContent("long-name");
  EXPECT_EQ(file.get<std::string>("fileName"), stem + ".pdf");
  const fs::path path = fs::u8path(file.get<std::string>("filePath"));
  EXPECT_EQ(path.parent_path(), GetUserDataPath() / "File");
  const std::string name = path.filename().u8string();
  EXPECT_LE(name.size(), 255u);
  // Only the first 60 characters, 180 bytes, are required, because the stem may be shortened to
  // make room for the digest.
  EXPECT_EQ(name.rfind(stem.substr(0, 60 * 3), 0), 0u) << "the name starts with the file's own name";
  EXPECT_EQ(path.extension(), ".pdf");
  EXPECT_EQ(ReadAll(path), "%PDF long name");
  std::size_t files = 0;
  // Counts every regular file in the folder. A leftover temporary name beside the download would
  // raise the count above one.
  for (const auto& entry : fs::directory_iterator(path.parent_path())) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u) << "no temporary file stays behind";
}

// Addresses whose last part has no short extension must still be downloaded and stored as
// pictures.
TEST_F(MainWndReceiveKindsTest, PicturesWhoseAddressHasNoShortExtensionAreKeptAndShown) {
  SignInWith(3);
  // Content-addressed media servers name files so.
  const char* addresses[] = {"/pic/cdn/8f3a2b", "/pic/photo.jpeg-large"};
  // The counter keeps each message id distinct across the loop.
  int n = 0;
  for (const char* address : addresses) {
    SCOPED_TRACE(address);
    const std::string bytes = std::string("picture at ") + address;
    Publish(address, bytes);
    const std::string msg_id = "noext-" + std::to_string(n++);
    Push(peer::PictureEnvelope(From("20001", msg_id), address, "顾客", kAvatar));
    ui::RecordRow row;
    ASSERT_TRUE(Stored(msg_id, &row));
    // Both addresses are stored under the same kind, which differs from the kind the ".gif"
    // picture got in the first test.
    EXPECT_EQ(row.msgType, 1);
    const fs::path path = fs::u8path(StoredContent(msg_id).get<std::string>("filePath", ""));
    EXPECT_EQ(path.parent_path(), GetUserDataPath() / "Image");
    EXPECT_EQ(ReadAll(path), bytes);
    // The preview is the picture label, whatever the address looks like.
    EXPECT_EQ(Preview(L"20001"), L"[图片]");
  }
}

// Each pair shares a send time and a trailing file name, so names derived from those alone would
// match. The first address of each pair is never published, so its download fails.
TEST_F(MainWndReceiveKindsTest, ANameWhoseDownloadFailedIsNotGivenToAnotherAddress) {
  SignInWith(3);
  // The first address of each pair is missing on the server; the second
  // ends alike and arrives.
  Publish("/pic/b/shot.png", "second picture");
  Publish("/files/b/same.txt", "second file");
  peer::EnvelopeHead first_picture = From("20001", "fail-pic-1");
  peer::EnvelopeHead second_picture = From("20002", "fail-pic-2");
  // The same send time for both pictures, so a name built from the time and the address's last
  // part would come out the same for both.
  first_picture.send_time = second_picture.send_time = 1765500000777;
  Push(peer::PictureEnvelope(first_picture, "/pic/a/shot.png", "顾客", kAvatar));
  Push(peer::PictureEnvelope(second_picture, "/pic/b/shot.png", "顾客乙", kAvatar));
  Push(peer::FileEnvelope(From("20001", "fail-file-1"), "same.txt", "5", "/files/a/same.txt", "顾客", kAvatar));
  Push(peer::FileEnvelope(From("20002", "fail-file-2"), "same.txt", "5", "/files/b/same.txt", "顾客乙", kAvatar));
  const std::pair<const char*, const char*> pairs[] = {{"fail-pic-1", "fail-pic-2"}, {"fail-file-1", "fail-file-2"}};
  for (const auto& [failed, arrived] : pairs) {
    SCOPED_TRACE(failed);
    const fs::path failed_path = fs::u8path(StoredContent(failed).get<std::string>("filePath", ""));
    const fs::path arrived_path = fs::u8path(StoredContent(arrived).get<std::string>("filePath", ""));
    EXPECT_FALSE(failed_path.empty());
    // Distinct paths prove the second message did not take over the name the failed download had
    // been given.
    EXPECT_NE(failed_path, arrived_path);
    // The failed message's path stays empty on disk, so its bubble cannot show the other message's
    // file.
    EXPECT_FALSE(fs::exists(failed_path)) << "the first message's file is still missing, not the second's";
    EXPECT_TRUE(fs::exists(arrived_path));
  }
}

// A file download held at the server must not delay a text from another customer that arrives in
// the same push.
TEST_F(MainWndReceiveKindsTest, NoTextWaitsForAnotherMessagesDownload) {
  SignInWith(3);
  Publish("/files/big.bin", "a large file");
  HeldMedia held(peer_.state(), "/files/big.bin");
  ASSERT_EQ(peer_.chat_socket().PushAll(
                {peer::FileEnvelope(From("20001", "slow-file"), "big.bin", "12", "/files/big.bin", "顾客", kAvatar),
                 peer::TextEnvelope(From("20002", "quick-text"), "在吗", "顾客乙", kAvatar)}),
            1);
  // The other customer's text is stored, counted and receipted while the
  // file is still on its way; so is the file's own record.
  ui::RecordRow row;
  // The text from the other customer must be stored and receipted while the download is still
  // held.
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return Stored("quick-text", &row) && Receipted("quick-text"); },
                                       main_wnd_test::kHangGuard));
  // Only the other customer's text is on its badge, so the count is one.
  EXPECT_EQ(Badge(L"20002"), L"1");
  ASSERT_TRUE(Stored("slow-file", &row));
  // The file message is receipted before its file arrives: the record, not the download, is what
  // the receipt reports.
  EXPECT_TRUE(Receipted("slow-file"));
  const fs::path path = fs::u8path(StoredContent("slow-file").get<std::string>("filePath", ""));
  EXPECT_FALSE(fs::exists(path)) << "the download is still held";

  // Letting the reply go; Settle then waits for the held download to finish and write the file.
  held.Open();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(ReadAll(path), "a large file");
}

// The chat is open, so both bubbles are built while their media is held at the server. They must
// show a loading state until the file lands.
TEST_F(MainWndReceiveKindsTest, BubblesOfMessagesStillDownloadingShowAsLoadingUntilTheirFileIsThere) {
  SignInWith(3);
  Open(L"20001");
  const fs::path served = peer_.data_dir() / "media" / "pic" / "slow.png";
  fs::create_directories(served.parent_path());
  // A real PNG is written where the server serves media, so the bubble can decode what arrives.
  // Plain text bytes from Publish would not do here.
  ASSERT_TRUE(platform_test::MakePicture(served, 60, 40, "png"));
  Publish("/files/slow.pdf", "%PDF slow");
  HeldMedia held_picture(peer_.state(), "/pic/slow.png");
  HeldMedia held_file(peer_.state(), "/files/slow.pdf");
  ASSERT_EQ(peer_.chat_socket().PushAll(
                {peer::PictureEnvelope(From("20001", "load-pic"), "/pic/slow.png", "顾客", kAvatar),
                 peer::FileEnvelope(From("20001", "load-file"), "slow.pdf", "9", "/files/slow.pdf", "顾客", kAvatar)}),
            1);
  ui::BubbleImage* picture = nullptr;
  ui::BubbleFile* file = nullptr;
  // The bubbles appear asynchronously after the push, so the test polls until both can be found by
  // message id.
  ASSERT_TRUE(ui::TestDriver::RunUntil(
      [&] {
        picture = dynamic_cast<ui::BubbleImage*>(wnd_->GetChatList()->FindBubble(L"load-pic"));
        file = dynamic_cast<ui::BubbleFile*>(wnd_->GetChatList()->FindBubble(L"load-file"));
        return picture && file;
      },
      main_wnd_test::kHangGuard));
  // While the download is held, the picture itself is hidden and its loading indicator is visible.
  EXPECT_FALSE(picture->IsShown());
  ASSERT_NE(picture->status_loading(), nullptr);
  EXPECT_TRUE(picture->status_loading()->IsVisible());
  ui::Control* progress = file->FindSubControl(L"progress_vertlayout");
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->IsVisible());
  // The file card shows its progress area and the downloading status text.
  EXPECT_EQ(file->FindSubControl(L"http_status")->GetText(), L"正在下载");

  held_picture.Open();
  held_file.Open();
  // Once both replies go, the picture must be shown and the file's progress hidden. The test waits
  // for both rather than for either.
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return picture->IsShown() && !progress->IsVisible(); },
                                       main_wnd_test::kHangGuard));
  EXPECT_FALSE(picture->status_loading()->IsVisible());
  ASSERT_TRUE(Settle());
  // The bubble waited for the pipeline's download instead of fetching again.
  EXPECT_EQ(peer_.state().CountRequests("/lumora/pic/slow.png"), 1u);
  // The bubble's local path is where the pipeline's download put the bytes.
  EXPECT_EQ(ReadAll(fs::u8path(file->GetLocalPath())), "%PDF slow");
}

// A received file that is not at its place when its chat opens (its
// download failed in an earlier run, or it is gone): its card says 下载失败
// and nothing is fetched on its own; 重新下载, pressed at its place, fetches
// it there, the card showing the download.
TEST_F(MainWndReceiveKindsTest, AReceivedFileNotAtItsPlaceIsFetchedThereByDownloadAgain) {
  // The fixture helper opens a chat holding a received file whose bytes are not at the place the
  // record names. It returns the bubble, and the place through the out argument.
  SignInWith(3);
  const std::string body(48 * 1024, 'q');
  fs::path place;
  ui::BubbleFile* file = OpenAReceivedFileNotAtItsPlace(body, &place);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->FindSubControl(L"progress_vertlayout")->IsVisible());
  EXPECT_EQ(file->FindSubControl(L"http_status")->GetText(), L"下载失败");
  // No request yet: a file missing at chat open is only marked failed, never fetched on its own.
  EXPECT_EQ(peer_.state().CountRequests("/lumora/files/earlier.pdf"), 0u);

  // The reply is held before the click, so the in-progress state of the card can be seen before
  // the download ends.
  HeldMedia held(peer_.state(), "/files/earlier.pdf");
  wnd_->PaintNow();
  ASSERT_TRUE(driver_->Click(file->FindSubControl(L"file_redl")));
  // While the reply is held the card reports a running download, with cancel visible and zero
  // percent.
  EXPECT_TRUE(file->IsDownloading());
  EXPECT_TRUE(file->FindSubControl(L"file_cancel")->IsVisible());
  EXPECT_EQ(file->FindSubControl(L"http_status")->GetText(), L"正在下载 0%");
  held.Open();
  // Waits for the download to end, then checks that the bytes went to the record's own place and
  // that exactly one request was made.
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return !file->IsDownloading(); }, main_wnd_test::kHangGuard));
  EXPECT_EQ(ReadAll(place), body);
  EXPECT_EQ(file->FindSubControl(L"http_status")->GetText(), L"下载完成");
  EXPECT_EQ(peer_.state().CountRequests("/lumora/files/earlier.pdf"), 1u);
}

// The service sends a picture or file message again while the first copy's
// file is still on its way: the copy finds the record kept, is answered
// and goes no further, in the open chat, on another chat's badge, and in a
// chat the agent opened between the two copies.
TEST_F(MainWndReceiveKindsTest, ACopyArrivingWhileTheFirstDownloadsGivesOneRecordBubbleAndReadReceipt) {
  // Each case pushes a message, holds its media, and pushes the same envelope again before the
  // download ends. The second copy must add no record, bubble, badge count or read receipt, yet
  // still get its own delivery receipt.
  SignInWith(3);
  Open(L"20001");
  struct Case {
    const char* msg_id;
    const char* customer;
    bool picture;
    // Only the last case opens its chat between the copies. Once 20003 is open, 20001 is no longer
    // the open chat, so that case must stay last for the others' expectations to hold.
    bool opened_between = false;
  } cases[] = {
      {"copy-pic-open", "20001", true},
      {"copy-file-open", "20001", false},
      {"copy-pic-other", "20002", true},
      {"copy-file-other", "20002", false},
      {"copy-pic-opened", "20003", true, true},  // last: it opens another chat
  };
  auto count = [](const std::vector<std::string>& ids, const std::string& id) {
    return std::count(ids.begin(), ids.end(), id);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.msg_id);
    // A message counts as shown and read when it belongs to the chat open before it came or to the
    // chat opened between copies.
    const bool open = std::string(c.customer) == "20001" || c.opened_between;
    // Each case gets its own address, so the request count checked below belongs to that case
    // alone.
    const std::string address = std::string(c.picture ? "/pic/" : "/files/") + c.msg_id + (c.picture ? ".png" : ".pdf");
    if (c.picture) {
      const fs::path served = peer_.data_dir() / "media" / address.substr(1);
      fs::create_directories(served.parent_path());
      ASSERT_TRUE(platform_test::MakePicture(served, 40, 30, "png"));
    } else {
      Publish(address, "%PDF copy");
    }
    // Declared inside the loop body, so the gate is opened at the end of each iteration even when
    // an assertion returns early.
    HeldMedia held(peer_.state(), address);
    peer::EnvelopeHead head = From(c.customer, c.msg_id);
    // A fixed send time for every case, so both copies of a message carry identical envelopes.
    head.send_time = 1765500000321;
    const std::string text = c.picture ? peer::PictureEnvelope(head, address, "顾客", kAvatar)
                                       : peer::FileEnvelope(head, "copy.pdf", "9", address, "顾客", kAvatar);
    ASSERT_EQ(peer_.chat_socket().PushAll({text}), 1);
    ui::RecordRow row;
    // The first copy must be stored and receipted before the second is pushed, so the second finds
    // the record already kept.
    ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return Stored(c.msg_id, &row) && Receipted(c.msg_id); },
                                         main_wnd_test::kHangGuard));
    // The chat is not open yet, so the first copy is on its badge. Opening the chat sends the read
    // receipt for it before the copy arrives.
    if (c.opened_between) {
      EXPECT_EQ(Badge(nbase::UTF8ToUTF16(c.customer)), L"1");
      Open(nbase::UTF8ToUTF16(c.customer));
      ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return count(ReadReceiptIds(), c.msg_id) == 1; },
                                           main_wnd_test::kHangGuard));
    }
    ASSERT_EQ(peer_.chat_socket().PushAll({text}), 1);
    // Two receipts, one per copy, because each copy the service sends must be answered.
    ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return count(ReceiptIds(), c.msg_id) == 2; },
                                         main_wnd_test::kHangGuard))
        << "each copy is answered: the service holds the message until it is";
    const fs::path path = fs::u8path(StoredContent(c.msg_id).get<std::string>("filePath", ""));
    // The held first download has not written the file, so the copy's arrival did not fetch and
    // write it either.
    EXPECT_FALSE(fs::exists(path)) << "the first copy's download is still held";

    auto bubbles = [&] {
      int n = 0;
      for (ui::Control* item : wnd_->GetChatList()->GetItems()) n += item->GetName() == nbase::UTF8ToUTF16(c.msg_id);
      return n;
    };
    int shown = 0;
    for (const ui::MessageInfo& message : wnd_->GetRecentMessages()) shown += message.MsgId == nbase::UTF8ToUTF16(c.msg_id);
    EXPECT_EQ(bubbles(), open ? 1 : 0);
    EXPECT_EQ(shown, open ? 1 : 0);
    EXPECT_EQ(count(ReadReceiptIds(), c.msg_id), open ? 1 : 0);
    if (!open) {
      // Traced over the two 20002 cases: the picture comes first and makes the badge 1; the file
      // comes next and makes it 2. A copy that added to the count would give 2 and then 4.
      EXPECT_EQ(Badge(L"20002"), c.picture ? L"1" : L"2");
    }

    held.Open();
    ASSERT_TRUE(Settle());
    // One request for the address, though two copies arrived: the copy did not start a download of
    // its own.
    EXPECT_EQ(peer_.state().CountRequests("/lumora" + address), 1u);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(bubbles(), open ? 1 : 0);
    EXPECT_EQ(count(ReadReceiptIds(), c.msg_id), open ? 1 : 0);
    // After the download the counts are unchanged: still at most one bubble and read receipt, and
    // exactly two receipts.
    EXPECT_EQ(count(ReceiptIds(), c.msg_id), 2);
  }
  // The other chat opened: one read receipt each, though two copies came.
  Open(L"20002");
  // Opening the chat clears its badge. Each of its two messages then gets one read receipt and one
  // bubble, though each came twice.
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Badge(L"20002"), L"");
  for (const char* id : {"copy-pic-other", "copy-file-other"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(count(ReadReceiptIds(), id), 1);
    int bubbles = 0;
    for (ui::Control* item : wnd_->GetChatList()->GetItems()) bubbles += item->GetName() == nbase::UTF8ToUTF16(id);
    EXPECT_EQ(bubbles, 1);
  }
}

// An assignment makes the window fetch the customer's history and store it. A second assignment
// for the same customer fetches it again, must not fail on records already kept, and must not
// download the picture twice.
TEST_F(MainWndReceiveKindsTest, AnAssignedCustomersHistoryIsStoredOnceWithOneContact) {
  SignInWith(0);
  const std::string picture = Publish("/pic/h1.png", "history picture");
  auto content = [](const std::string& extra) {
    return std::string(R"({"fromName":"新顾客","imageIconUrl":"/head/new.png")") + extra + "}";
  };
  // The entry whose first field is 2 is the one checked below as sent by the agent; the others
  // have 1. The last entry has a send time of zero.
  std::vector<peer::PeerHistoryMessage> history = {
      {1, "20040", "hist-1", content(R"(,"msgString":"你好")"), 34, 1765400000000},
      {2, "20040", "hist-2", content(R"(,"msgString":"您好")"), 34, 1765400001000},
      {1, "20040", "hist-3", content(R"(,"fileUrl":"/pic/h1.png")"), 3, 1765400002000},
      {1, "20040", "hist-4", content(R"(,"url":"/voice/a.amr")"), 16, 1765400003000},
      {1, "20040", "hist-5", content(R"(,"orderNo":"1")"), 803, 0},
  };
  peer_.state().SetHistory("20040", history);
  peer::EnvelopeHead head = From("20040", "assign-1");
  const std::string assign = peer::CustomerAssignedEnvelope(head, "20040", pipeline_test::kAgent);
  Push(assign);
  // The same history again, as at every sign-in: each record is kept
  // already, which is no failure to log.
  const fs::path log_file = GetUserDataPath() / "history-again.log";
  const fs::path day_log = nbase::Logger::Instance().GetLogFile();
  nbase::Logger::Instance().SetLogFile(log_file);
  peer::EnvelopeHead again = From("20040", "assign-2");
  Push(peer::CustomerAssignedEnvelope(again, "20040", pipeline_test::kAgent));
  nbase::Logger::Instance().SetLogFile(day_log);
  // "insert record" would appear only if storing a record already kept were logged as a failure.
  EXPECT_EQ(ReadAll(log_file).find("insert record"), std::string::npos) << ReadAll(log_file);

  EXPECT_EQ(peer_.state().CountRequests("/lumora/mall/kefu/getMsgs"), 2u);
  auto request = peer_.state().LastRequest("/lumora/mall/kefu/getMsgs");
  ASSERT_TRUE(request.has_value());
  // The fetch names the assigned customer and the signed-in agent in its query.
  EXPECT_EQ(request->target, "/lumora/mall/kefu/getMsgs?mallUserId=20040&kfUserId=10001");
  int sessions = 0;
  // Two assignments must not make two sessions for one customer.
  for (const ui::SessionInfo& session : wnd_->GetSessions()) sessions += session.Id == L"20040";
  EXPECT_EQ(sessions, 1);
  const ui::SessionInfo* session = wnd_->FindSession(L"20040");
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->nickname, L"新顾客");
  EXPECT_EQ(session->isTwoWay, 1);
  ui::RecordRow row;
  ASSERT_TRUE(Stored("hist-2", &row));
  // The entry with first field 2 is stored as sent from the agent to the customer, and read.
  EXPECT_EQ(row.fromId, "10001");
  EXPECT_EQ(row.destId, "20040");
  EXPECT_TRUE(row.isSend);
  EXPECT_TRUE(row.isRead);
  ASSERT_TRUE(Stored("hist-3", &row));
  EXPECT_EQ(row.msgType, 1);
  Tree picture_content;
  ASSERT_TRUE(ParseJson(row.content, &picture_content));
  EXPECT_EQ(ReadAll(fs::u8path(picture_content.get<std::string>("filePath"))), "history picture");
  ASSERT_TRUE(Stored("hist-4", &row));
  // This entry's kind is stored as -1 with empty content rather than with the content it came
  // with.
  EXPECT_EQ(row.msgType, -1);
  EXPECT_EQ(row.content, "");
  ASSERT_TRUE(Stored("hist-5", &row));
  EXPECT_EQ(row.msgType, 8);
  // One picture file, though the history came twice.
  int files = 0;
  // Counts files holding the picture's bytes. Two would mean the second history downloaded it
  // again under another name.
  for (const auto& entry : fs::directory_iterator(GetUserDataPath() / "Image")) {
    files += entry.is_regular_file() && ReadAll(entry.path()) == "history picture";
  }
  EXPECT_EQ(files, 1);
  // Each assignment is answered once.
  std::multiset<std::string> receipted;
  for (const Tree& frame : FramesOf(999)) receipted.insert(pipeline_test::ContentOf(frame).get<std::string>("msgId"));
  EXPECT_EQ(receipted.count("assign-1"), 1u);
  EXPECT_EQ(receipted.count("assign-2"), 1u);
}

// Two history pictures whose addresses end in the same file name must each keep its own file and
// bytes.
TEST_F(MainWndReceiveKindsTest, HistoryPicturesThatEndAlikeKeepTheirOwnFiles) {
  SignInWith(0);
  Publish("/pic/a/photo.png", "first picture");
  Publish("/pic/b/photo.png", "second picture");
  const std::string content = R"({"fromName":"新顾客","imageIconUrl":"/head/new.png","fileUrl":")";
  peer_.state().SetHistory("20042", {{1, "20042", "alike-a", content + R"(/pic/a/photo.png"})", 3, 1765400000000},
                                     {1, "20042", "alike-b", content + R"(/pic/b/photo.png"})", 3, 1765400001000}});
  Push(peer::CustomerAssignedEnvelope(From("20042", "assign-alike"), "20042", pipeline_test::kAgent));
  const fs::path a = fs::u8path(StoredContent("alike-a").get<std::string>("filePath", ""));
  const fs::path b = fs::u8path(StoredContent("alike-b").get<std::string>("filePath", ""));
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), GetUserDataPath() / "Image");
  EXPECT_EQ(ReadAll(a), "first picture");
  EXPECT_EQ(ReadAll(b), "second picture");
}

// A held picture in an assigned history must not delay a text that arrives after the assignment in
// the same push.
TEST_F(MainWndReceiveKindsTest, NoTextWaitsForTheDownloadOfAHistorysPicture) {
  SignInWith(3);
  Publish("/pic/h-slow.png", "history picture");
  HeldMedia held(peer_.state(), "/pic/h-slow.png");
  peer_.state().SetHistory(
      "20044", {{1, "20044", "held-hist",
                 R"({"fromName":"新顾客","imageIconUrl":"","fileUrl":"/pic/h-slow.png"})", 3, 1765400000000}});
  ASSERT_EQ(peer_.chat_socket().PushAll(
                {peer::CustomerAssignedEnvelope(From("20044", "assign-held"), "20044", pipeline_test::kAgent),
                 peer::TextEnvelope(From("20002", "after-history"), "在吗", "顾客乙", kAvatar)}),
            1);
  // The history is stored and answered, and the text behind it handled,
  // while its picture is still on its way.
  ui::RecordRow row;
  // The history record and the later text must both be handled while the picture is still held.
  ASSERT_TRUE(ui::TestDriver::RunUntil(
      [&] { return Stored("after-history", &row) && Receipted("after-history") && Stored("held-hist", &row); },
      main_wnd_test::kHangGuard));
  const fs::path path = fs::u8path(StoredContent("held-hist").get<std::string>("filePath", ""));
  // The stored path has no file yet; after the reply goes and the pipeline settles, it holds the
  // picture.
  EXPECT_FALSE(fs::exists(path));
  held.Open();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(ReadAll(path), "history picture");
}

// Each customer's history ends with a different kind. The session and its row must preview that
// last message by its kind's label, or by its text for a plain message.
TEST_F(MainWndReceiveKindsTest, AHistoryPreviewsItsLastMessageByItsKindsLabel) {
  SignInWith(0);
  Publish("/pic/h9.png", "history picture");
  struct Case {
    const char* customer;
    const char* extra;
    int kind;
    std::wstring preview;
  } cases[] = {
      {"20050", R"(,"fileUrl":"/pic/h9.png")", 3, L"[图片]"},
      {"20051", R"(,"orderNo":"1")", 803, L"[订单]"},
      {"20052", R"(,"vedioUrl":"/v.mp4")", 30, L"[视频]"},
      {"20053", R"(,"msgString":"好的")", 34, L"好的"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.customer);
    const std::string content = std::string(R"({"fromName":"新顾客","imageIconUrl":"")") + c.extra + "}";
    // The first entry is a plain text in every case, so the preview can come only from the last
    // one.
    peer_.state().SetHistory(c.customer, {{1, c.customer, std::string("first-") + c.customer,
                                           R"({"fromName":"新顾客","imageIconUrl":"","msgString":"在吗"})", 34,
                                           1765400000000},
                                          {1, c.customer, std::string("last-") + c.customer, content, c.kind,
                                           1765400001000}});
    Push(peer::CustomerAssignedEnvelope(From(c.customer, std::string("assign-") + c.customer), c.customer,
                                        pipeline_test::kAgent));
    const ui::SessionInfo* session = wnd_->FindSession(nbase::UTF8ToUTF16(c.customer));
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->preview, c.preview);
    EXPECT_EQ(Preview(nbase::UTF8ToUTF16(c.customer)), c.preview);
    // And its row the time that message was written.
    auto* list = dynamic_cast<ui::ListBox*>(wnd_->FindControl(L"tourist_list_item"));
    // The row is found inside the customer list by the customer's id. A missing list or row fails
    // the assertion below rather than crashing.
    auto* row = list ? dynamic_cast<ui::ListContainerElement*>(list->FindSubControl(nbase::UTF8ToUTF16(c.customer)))
                     : nullptr;
    ASSERT_NE(row, nullptr);
    // The row's time is that of the last history message, not of the assignment.
    EXPECT_EQ(row->FindSubControl(L"strTime")->GetText(), FormatTimeLabel(1765400001000, true));
  }
}

// At sign-in the service assigns customers whose later messages the store
// holds already: their rows keep showing the newest message, wherever it
// came from.
TEST_F(MainWndReceiveKindsTest, AnAssignedCustomersRowShowsTheNewestOfTheStoreAndTheHistory) {
  // Each customer has a message the store holds before the assignment. The row must then show
  // whichever is newer: that message or the history's last one.
  SignInWith(0);
  constexpr std::int64_t kHistoryLast = 1765400001000;
  struct Case {
    const char* customer;
    const char* held;        // what the window or the store holds before the assignment
    // 0 means the receive time is left at zero, which the field comment reads as now.
    std::int64_t held_time;  // 0: now
    bool live;               // received through the chat link (counted on the badge)
    std::wstring preview;
    std::wstring badge;
  } cases[] = {
      {"20060", "还在吗", 0, true, L"还在吗", L"1"},
      {"20061", "昨天的消息", kHistoryLast + 86400000, false, L"昨天的消息", L""},
      {"20062", "很早的消息", kHistoryLast - 86400000, false, L"好的，谢谢!", L""},
  };
  ui::UserDateDB* db = AppContext::Instance().userDateDB;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.customer);
    const std::string held_id = std::string("held-") + c.customer;
    // A live message goes through the chat link and is counted on the badge. The others are
    // written straight into the store, so no badge shows for them.
    if (c.live) {
      peer::EnvelopeHead head = From(c.customer, held_id);
      head.receive_time = c.held_time;
      Push(peer::TextEnvelope(head, c.held, "新顾客", ""));
    } else {
      ui::RecordRow row;
      row.fromId = c.customer;
      row.destId = pipeline_test::kAgent;
      row.fromName = "新顾客";
      row.MsgId = held_id;
      row.content = c.held;
      row.msgType = 0;
      row.Date = "25-12-01";
      row.Time = "10:00";
      // Stored as already read, so the badge stays empty for these cases.
      row.isRead = true;
      row.timeStamp = c.held_time;
      ASSERT_TRUE(db->InsertRecord(row));
    }
    ui::RecordRow held;
    ASSERT_TRUE(Stored(held_id, &held));
    const std::string customer_said = R"({"fromName":"新顾客","imageIconUrl":"","msgString":"在吗"})";
    const std::string agent_said = R"({"fromName":"客服","imageIconUrl":"","msgString":"好的，谢谢!"})";
    peer_.state().SetHistory(c.customer, {{1, c.customer, std::string("asked-") + c.customer, customer_said, 34,
                                           kHistoryLast - 1000},
                                          {2, c.customer, std::string("thanked-") + c.customer, agent_said, 34,
                                           kHistoryLast}});
    Push(peer::CustomerAssignedEnvelope(From(c.customer, std::string("assign-") + c.customer), c.customer,
                                        pipeline_test::kAgent));
    // The row's time label must be the newer of the held message's stored time and the history's
    // last time.
    const std::int64_t newest = std::max(held.timeStamp, kHistoryLast);
    EXPECT_EQ(Preview(nbase::UTF8ToUTF16(c.customer)), c.preview);
    EXPECT_EQ(Badge(nbase::UTF8ToUTF16(c.customer)), c.badge);
    auto* list = dynamic_cast<ui::ListBox*>(wnd_->FindControl(L"tourist_list_item"));
    auto* row = list ? dynamic_cast<ui::ListContainerElement*>(list->FindSubControl(nbase::UTF8ToUTF16(c.customer)))
                     : nullptr;
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->FindSubControl(L"strTime")->GetText(), FormatTimeLabel(newest, true));
  }
}

// An assignment whose content is not JSON fetches nothing. A fetch whose reply cannot be parsed
// leaves no session and sends no receipt.
TEST_F(MainWndReceiveKindsTest, AMalformedAssignmentOrReplyFetchesOrReceiptsNothing) {
  SignInWith(0);
  Push(peer::MakeEnvelope(801, From("20041", "bad-1"), std::string("{not json")));
  // The malformed envelope is dropped before any fetch is made.
  EXPECT_EQ(peer_.state().CountRequests("/lumora/mall/kefu/getMsgs"), 0u);
  peer::ScriptedFault fault;
  // The reply to the next history fetch is broken in the way kNoBrace names. Parsing it fails, so
  // nothing from it can be kept.
  fault.fault = peer::ReplyFault::kNoBrace;
  fault.path_prefix = "/lumora/mall/kefu/getMsgs";
  peer_.state().AddFault(fault);
  Push(peer::CustomerAssignedEnvelope(From("20041", "bad-2"), "20041", pipeline_test::kAgent));
  EXPECT_EQ(peer_.state().CountRequests("/lumora/mall/kefu/getMsgs"), 1u);
  std::multiset<std::string> receipted;
  for (const Tree& frame : FramesOf(999)) receipted.insert(pipeline_test::ContentOf(frame).get<std::string>("msgId"));
  // Nothing was fetched, so nothing is kept: the service assigns the
  // customer again.
  EXPECT_EQ(receipted.count("bad-2"), 0u);
  EXPECT_EQ(wnd_->FindSession(L"20041"), nullptr);
}

// Whichever way the fetch of an assigned customer's history ends, the
// assignment gets one receipt at most, and one only when what the service
// gave is kept; whoever sent the envelope.
TEST_F(MainWndReceiveKindsTest, AnAssignmentIsReceiptedOnceWhenItsHistoryIsKept) {
  SignInWith(0);
  const std::string said = R"({"fromName":"新顾客","imageIconUrl":"","msgString":"你好"})";
  struct Case {
    const char* name;
    const char* customer;
    int from_type;
    // When set, this exact body replaces the fetch's reply once; otherwise the history set for the
    // customer is served.
    const char* reply;  // a raw reply of the service; null: its history
    bool has_history;
    std::size_t receipts;
  } cases[] = {
      {"a history kept", "20070", 1, nullptr, true, 1},
      {"a history kept, sent as the service's own", "20071", 3, nullptr, true, 1},
      {"an empty history of a customer without a session", "20072", 1, nullptr, false, 1},
      {"a fetch the service refused", "20073", 1, R"({"code":0,"msg":"busy"})", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 20072 gets no history at all, so its fetch returns an empty one.
    if (c.has_history) {
      peer_.state().SetHistory(c.customer, {{1, c.customer, std::string("said-") + c.customer, said, 34,
                                             1765400000000}});
    }
    if (c.reply) {
      const std::string body = c.reply;
      // The raw reply is a complete HTTP response whose Content-Length is the body's byte count.
      // times = 1 keeps it from affecting any later fetch.
      peer::ScriptedFault raw{peer::ReplyFault::kRaw, "/lumora/mall/kefu/getMsgs"};
      raw.raw_reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\nConnection: close\r\n\r\n" + body;
      raw.times = 1;
      peer_.state().AddFault(raw);
    }
    peer::EnvelopeHead head = From(c.customer, std::string("assign-") + c.customer);
    head.from_type = c.from_type;
    Push(peer::CustomerAssignedEnvelope(head, c.customer, pipeline_test::kAgent));
    std::multiset<std::string> receipted;
    for (const Tree& frame : FramesOf(999)) {
      receipted.insert(pipeline_test::ContentOf(frame).get<std::string>("msgId"));
    }
    // The receipt count is checked per assignment id, so earlier cases' receipts do not disturb
    // later ones.
    EXPECT_EQ(receipted.count(head.msg_id), c.receipts);
  }
}

// A stored automatic reply answers a text containing its keyword. The reply is stored under the
// asking customer and appears only when that customer's chat is open.
TEST_F(MainWndReceiveKindsTest, AutomaticRepliesAreStoredAlwaysAndShownOnlyInTheirOwnChat) {
  SignInWith(3);
  StoreAutoReply(L"价格", L"请稍等，马上为您查询");
  Open(L"20001");
  // The count of shown messages is taken before the question, to show the reply to another
  // customer adds nothing to the open chat.
  const std::size_t shown = wnd_->GetRecentMessages().size();
  Push(peer::TextEnvelope(From("20002", "ask-2"), "价格多少", "顾客乙", kAvatar));
  // The reply is the first frame of this type the client sends, so waiting for one frame means it
  // has left.
  ASSERT_TRUE(WaitForFrames(34, 1));
  Tree reply = FramesOf(34).back();
  EXPECT_EQ(reply.get<std::string>("destId"), "20002");
  EXPECT_EQ(pipeline_test::ContentOf(reply).get<std::string>("msgString"), "请稍等，马上为您查询");
  // Stored under its customer, not shown in the chat that is open.
  ui::RecordRow row;
  ASSERT_TRUE(Stored(reply.get<std::string>("msgId"), &row));
  EXPECT_EQ(row.destId, "20002");
  // Unchanged: the reply went to 20002 while 20001's chat is open.
  EXPECT_EQ(wnd_->GetRecentMessages().size(), shown);
  EXPECT_EQ(Preview(L"20002"), L"请稍等，马上为您查询");

  // In the open chat it shows after the question.
  Push(peer::TextEnvelope(From("20001", "ask-1"), "价格呢", "顾客", kAvatar));
  ASSERT_TRUE(WaitForFrames(34, 2));
  // The second reply answers the open chat's customer, so it is the newest message shown.
  EXPECT_EQ(wnd_->GetRecentMessages().back().content, L"请稍等，马上为您查询");
  // A copy of a question answered already, and a message between two
  // others (it goes to the addressee's session), get no reply.
  Push(peer::TextEnvelope(From("20001", "ask-1"), "价格呢", "顾客", kAvatar));
  peer::EnvelopeHead elsewhere = From("20001", "ask-3");
  // Addressed to another customer rather than to the agent, so it is no question for the automatic
  // reply.
  elsewhere.dest_id = "20002";
  Push(peer::TextEnvelope(elsewhere, "价格?", "顾客", kAvatar));
  // Still two frames: the copy and the message between customers drew no reply.
  EXPECT_EQ(FramesOf(34).size(), 2u);
}

}  // namespace
