// The chat history's items by kind, in a chat list as the history window
// fills it: the factory's kinds, each kind from a stored record (content
// already UTF-8) through its bubble's own content part, the clicks, no menu
// anywhere, and contents that are no JSON or lack keys.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "chat_content/bubble_media_files.h"
#include "chat_content/bubble_text.h"
#include "chat_content/media_bubble_test_util.h"
#include "chat_content/path_text.h"
#include "chat_content/record_content_item.h"
#include "chat_content/record_text.h"
#include "connection/http_client.h"
#include "framework/base/string_util.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"
#include "media/avi_conversion.h"
#include "media/image_preview_host.h"
#include "media/image_view_form.h"
#include "media/video_play_wnd_ui.h"
#include "platform/media_command_fake.h"
#include "platform/media_command_sender.h"
#include "platform/picture_test_util.h"
#include "tools/order_info_wnd.h"

namespace {

namespace fs = std::filesystem;

// Fixture for history record items. It adds a fake media engine that records commands and a fixed
// work area, keeps the stored rows alive in rows_, and closes every window the tests' clicks open
// before the base tear down waits for media.
class RecordItemsTest : public bubble_test::MediaBubbleTest {
 protected:
  void SetUp() override {
    MediaBubbleTest::SetUp();
    // Playback goes to a recording engine; the player is sized on a known
    // work area.
    engine_ = InstallEngine();
    ui::GetHeadlessPlatform()->SetWorkArea(ui::UiRect(0, 0, 1920, 1040));
  }
  void TearDown() override {
    // The viewer, players and order details the clicks opened.
    if (ImageViewForm* form = ImagePreviewHost::Instance()->GetForm()) form->Destroy();
    for (auto* player : Windows<ui::CVideoPlayWndUI>()) player->Destroy();
    for (auto* details : Windows<ui::OrderInfoWnd>()) details->Destroy();
    ui::TestDriver::Pump();
    // Puts the headless work area back to 1600 by 1000 for the fixtures that follow.
    ui::GetHeadlessPlatform()->SetWorkArea(ui::UiRect(0, 0, 1600, 1000));
    MediaBubbleTest::TearDown();
    // A fresh fake replaces the one that recorded this test's commands, so those commands do not
    // carry over.
    InstallEngine();
  }
  static platform::FakeMediaEngine* InstallEngine() {
    // The sender takes ownership; the returned pointer is valid only while this engine stays
    // installed.
    auto engine = std::make_unique<platform::FakeMediaEngine>();
    platform::FakeMediaEngine* installed = engine.get();
    platform::MediaCommandSender::Instance().SetEngine(std::move(engine));
    return installed;
  }
  // Adds a record's item to the list as the history window does: add,
  // InitControl, FillFromRecord. Null for kinds without an item.
  ui::RecordItem* ShowRecord(int kind, const std::string& id, const std::string& content) {
    // A std::list keeps each row at a fixed address as more are added, which a growing vector
    // would not.
    ui::RecordRow& row = rows_.emplace_back();
    row.MsgId = id;
    row.msgType = kind;
    row.content = content;
    row.fromId = "20001";
    row.fromName = "顾客";
    // The item is taken out of a temporary factory; a kind with no item gives null, and nothing is
    // added to the list.
    ui::RecordItem* item = ui::RecordListItemUI(row).TakeItem();
    if (!item) return nullptr;
    // The item must be in the list before InitControl and FillFromRecord run; Layout then gives it
    // the positions that clicks and size checks use.
    EXPECT_TRUE(window_->list->Add(item));
    item->InitControl();
    item->FillFromRecord(row);
    Layout();
    return item;
  }
  template <typename Item>
  Item* ShowAs(int kind, const std::string& id, const std::string& content) {
    // Another kind fails the test, naming the id, and gives null.
    auto* item = dynamic_cast<Item*>(ShowRecord(kind, id, content));
    EXPECT_NE(item, nullptr) << id;
    return item;
  }
  static ui::Control* In(ui::RecordItem* item, const wchar_t* name) {
    // A missing control fails the test, naming the control, and gives null so the caller can guard
    // its use.
    ui::Control* control = item ? item->FindSubControl(name) : nullptr;
    EXPECT_NE(control, nullptr) << nbase::UTF16ToUTF8(name);
    return control;
  }
  // The bubble box's first child is the item's content part, where clicks and menus are aimed.
  static ui::Control* ContentOf(ui::RecordItem* item) { return item->bubble_box()->GetItemAt(0); }
  template <typename Wnd>
  static std::vector<Wnd*> Windows() {
    std::vector<Wnd*> found;
    for (ui::Window* w : ui::GetAllWindows()) {
      if (auto* wnd = dynamic_cast<Wnd*>(w)) found.push_back(wnd);
    }
    return found;
  }
  // rfind from position 0 matches only at the start: "open" matches "open x alias voice" but not
  // "reopen".
  std::size_t CountCommands(const std::string& prefix) const {
    auto commands = engine_->Commands();
    return std::count_if(commands.begin(), commands.end(),
                         [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
  }

  std::list<ui::RecordRow> rows_;
  platform::FakeMediaEngine* engine_ = nullptr;
};

TEST_F(RecordItemsTest, EachKindGetsItsItemNamedByTheRecordAndOthersNone) {
  const std::string json = "{}";
  struct Case {
    int kind;
    const char* item;
  } cases[] = {{0, "text"},     {1, "picture"}, {2, "picture"}, {3, "voice"}, {4, "video"}, {5, "file"},
               {8, "order"},    {6, nullptr},   {7, nullptr},   {101, nullptr}, {102, nullptr}, {999, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string id = "k" + std::to_string(c.kind);
    ui::RecordItem* item = ShowRecord(c.kind, id, json);
    if (!c.item) {
      EXPECT_EQ(item, nullptr);
      continue;
    }
    ASSERT_NE(item, nullptr);
    const std::string kind = c.item;
    // Each of the six casts is checked both ways, so an item matches only its own kind's class
    // among them.
    EXPECT_EQ(dynamic_cast<ui::RecordText*>(item) != nullptr, kind == "text");
    EXPECT_EQ(dynamic_cast<ui::RecordImage*>(item) != nullptr, kind == "picture");
    EXPECT_EQ(dynamic_cast<ui::RecordAudio*>(item) != nullptr, kind == "voice");
    EXPECT_EQ(dynamic_cast<ui::RecordVideoLocal*>(item) != nullptr, kind == "video");
    EXPECT_EQ(dynamic_cast<ui::RecordFile*>(item) != nullptr, kind == "file");
    EXPECT_EQ(dynamic_cast<ui::RecordOrder*>(item) != nullptr, kind == "order");
    // The list finds the item under the record's message id.
    EXPECT_EQ(window_->list->FindSubControl(nbase::UTF8ToUTF16(id)), item);
    EXPECT_EQ(item->sender_name()->GetText(), L"顾客");
    // No menu on any item, wherever the right click lands.
    EXPECT_EQ(RightClickOn(ContentOf(item)), 0u);
    EXPECT_EQ(RightClickOn(item->msg_header_button()), 0u);
  }
}

TEST_F(RecordItemsTest, TextWrapsEightyPixelsShortOfTheRowWhereTheBubbleWrapsTwoHundred) {
  std::string content;
  // Forty copies of one phrase make the text long enough to wrap in both the record and the
  // bubble.
  for (int i = 0; i < 40; ++i) content += "很长的一段话 ";
  auto* record = ShowAs<ui::RecordText>(0, "long", content);
  auto* bubble = dynamic_cast<ui::BubbleText*>(Show(bubble_test::Message(0, false, L"b", nbase::UTF8ToUTF16(content))));
  auto* empty = ShowAs<ui::RecordText>(0, "empty", "");
  ASSERT_TRUE(record && bubble && empty);
  Layout();
  // The row is the list's width less 32 pixels of padding.
  const int row = window_->list->GetPos().GetWidth() - 32;  // the list's padding
  const int record_width = record->GetTextEdit()->GetPos().GetWidth();
  const int bubble_width = bubble->GetTextEdit()->GetPos().GetWidth();
  // The record's edit stays within the row less its margin, allowing one pixel of rounding, but is
  // never more than 40 pixels short of that. The bubble's edit stays within its own larger margin,
  // which leaves the record over 80 pixels wider.
  EXPECT_LE(record_width, row - ui::RecordText::kWrapMargin + 1);
  EXPECT_GT(record_width, row - ui::RecordText::kWrapMargin - 40) << "wrapped lines fill what the margin leaves";
  EXPECT_LE(bubble_width, row - ui::BubbleText::kWrapMargin + 1);
  EXPECT_GT(record_width, bubble_width + 80);
  EXPECT_EQ(RightClickOn(record->GetTextEdit()), 0u);
  // An empty record keeps a 10 x 20 edit (the bubble's is 20 x 20).
  EXPECT_EQ(empty->GetTextEdit()->GetPos().GetWidth(), 10);
  EXPECT_EQ(empty->GetTextEdit()->GetPos().GetHeight(), 20);
}

TEST_F(RecordItemsTest, APictureIsFetchedShownAndOpensTheViewerWithoutAnyMark) {
  const fs::path made = UserFolder() / "made.png";
  // A 1000 by 500 picture, which later shows as 270 by 135 and keeps its 2:1 shape.
  ASSERT_TRUE(platform_test::MakePicture(made, 1000, 500, "png"));
  PlantMediaFile("/upload/pic/r1.png", made);
  const fs::path local = UserFolder() / "Image" / "r1.png";
  // The record gives a local path under Image that does not exist yet, along with the server URL
  // to fetch it from.
  auto* picture = ShowAs<ui::RecordImage>(
      1, "p", "{\"filePath\":\"" + local.string() + "\",\"fileUrl\":\"/upload/pic/r1.png\"}");
  // A thumbnail on disk that is no picture: the item stays empty and
  // disabled, and there is no mark to show.
  const fs::path kept = UserFolder() / "Image" / "kept.png";
  // The folder is this test's to make: the fetch above makes it too, but in
  // its own time.
  fs::create_directories(kept.parent_path());
  ASSERT_TRUE(platform_test::MakePicture(kept, 100, 80, "png"));
  // kept itself is a valid picture, so only its thumbnail is bad.
  platform_test::WriteBytes(ui::ThumbPathFor(UserFolder() / "Thumb", kept), "not a picture");
  auto* unreadable = ShowAs<ui::RecordImage>(2, "u", "{\"filePath\":\"" + kept.string() + "\"}");
  ASSERT_TRUE(picture && unreadable);
  EXPECT_FALSE(ContentOf(picture)->IsEnabled()) << "disabled until shown";
  ASSERT_TRUE(WaitForMedia());
  Layout();

  EXPECT_TRUE(fs::exists(local));
  EXPECT_TRUE(picture->GetContent().IsShown());
  EXPECT_TRUE(ContentOf(picture)->IsEnabled());
  ui::Control* image = In(picture, L"image");
  // The image shows the thumbnail rather than the fetched file and carries the record's sender id
  // as its data.
  EXPECT_EQ(image->GetBkImage(), picture->GetContent().GetThumbPath());
  EXPECT_EQ(image->GetFixedWidth(), 270);
  EXPECT_EQ(image->GetFixedHeight(), 135);
  EXPECT_EQ(image->GetDataID(), L"20001");

  EXPECT_FALSE(unreadable->GetContent().IsShown());
  EXPECT_FALSE(ContentOf(unreadable)->IsEnabled());
  // An unreadable thumbnail adds no load-failed control.
  EXPECT_EQ(unreadable->FindSubControl(L"status_load_failed"), nullptr);

  ClickOn(image);
  ImageViewForm* form = ImagePreviewHost::Instance()->GetForm();
  ASSERT_NE(form, nullptr) << "a click opens the viewer";
  EXPECT_TRUE(form->IsWindowVisible());
}

TEST_F(RecordItemsTest, AVoiceClipIsFetchedShowsItsLengthAndPlaysOnAClick) {
  const fs::path tone = UserFolder() / "tone.wav";
  ASSERT_TRUE(bubble_test::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", tone.string()}));
  PlantMediaFile("/upload/voice/r1.wav", tone);
  // The time comes as the string "12" and is shown as 12".
  auto* voice = ShowAs<ui::RecordAudio>(3, "a", R"({"url":"/upload/voice/r1.wav","time":"12"})");
  ASSERT_NE(voice, nullptr);
  // The clip's local place comes from the Audio folder and the URL.
  const fs::path clip = ui::MediaLocalPath(UserFolder() / "Audio", "/upload/voice/r1.wav");
  EXPECT_EQ(In(voice, L"tip_time")->GetText(), L"12\"");
  // The content's data is the local clip path, an ampersand, then the length.
  EXPECT_EQ(ContentOf(voice)->GetDataID(), ui::TextFromPath(clip) + L"&12");
  ASSERT_TRUE(WaitForMedia());
  EXPECT_TRUE(fs::exists(clip));

  // After the click, the MP3 copy exists and the fake engine has received exactly one open command
  // for it under the alias voice.
  ClickOn(In(voice, L"tip_time"));
  ASSERT_TRUE(WaitForMedia());
  EXPECT_TRUE(fs::exists(ui::Mp3PathFor(clip)));
  EXPECT_EQ(CountCommands("open \"" + ui::Mp3PathFor(clip).u8string() + "\" alias voice"), 1u);
}

TEST_F(RecordItemsTest, AVideoMakesNoPlayerCopyAheadAndAClickOnTheCoverOpensThePlayer) {
  const fs::path source = UserFolder() / "clip.mp4";
  // A one-second test video for the server to serve, with a 640 by 360 cover planted next to it.
  ASSERT_TRUE(bubble_test::RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "1", "-c:v", "mpeg4",
                                      source.string()}));
  PlantMediaFile("/upload/video/r1.mp4", source);
  PlantMedia("/upload/video/r1.png", bubble_test::PictureBytes(640, 360));
  auto* video = ShowAs<ui::RecordVideoLocal>(
      4, "v", R"({"vedioUrl":"/upload/video/r1.mp4","getVedioBitmapUrl":"/upload/video/r1.png","vedioSize":"75.5"})");
  ASSERT_NE(video, nullptr);
  ASSERT_TRUE(WaitForMedia());
  const fs::path file = ui::MediaLocalPath(UserFolder() / "Vedio", "/upload/video/r1.mp4");
  const fs::path cover = ui::MediaLocalPath(UserFolder() / "Vedio", "/upload/video/r1.png");
  EXPECT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(media::AviPathFor(file))) << "the history makes no copy for the player";
  EXPECT_EQ(In(video, L"image")->GetBkImage(), ui::TextFromPath(cover));
  // File path, cover path and size are joined with ampersands; with nothing parsed this is "&&",
  // as the last test checks.
  EXPECT_EQ(video->GetContentBox()->GetDataID(), ui::TextFromPath(file) + L"&" + ui::TextFromPath(cover) + L"&75.5");
  // The history item has no loading mark at all, not even a hidden one.
  EXPECT_EQ(video->FindSubControl(L"prog_loding"), nullptr);

  // Anywhere on the cover: the bubble's click routine, one player a click.
  ClickOn(In(video, L"image"));
  std::vector<ui::CVideoPlayWndUI*> players = Windows<ui::CVideoPlayWndUI>();
  ASSERT_EQ(players.size(), 1u);
  EXPECT_EQ(players[0]->GetWindowText(), L"视频播放");
  // The player is given the AVI copy's path even though no copy was made ahead.
  EXPECT_EQ(players[0]->GetPlayedPath(), ui::TextFromPath(media::AviPathFor(file)));
  EXPECT_EQ(players[0]->GetWindowPos().GetWidth(), 640);
}

TEST_F(RecordItemsTest, AFileCardShowsItsNameAndOpensTheFileOnAClick) {
  const fs::path folder = UserFolder() / "files";
  fs::create_directories(folder);
  // A shell script sits behind a card named as a document, so the click is judged by the real file
  // rather than the name.
  std::ofstream(folder / "run.sh") << "#!/bin/sh\necho owned\n";
  const std::string path = (folder / "run.sh").string();
  auto* file = ShowAs<ui::RecordFile>(
      5, "f", "{\"fileName\":\"Report.DOCX\",\"fileSize\":\"1.2MB\",\"filePath\":\"" + path + "\"}");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(In(file, L"file_info_name")->GetText(), L"Report.DOCX");
  EXPECT_EQ(In(file, L"file_info_size")->GetText(), L"1.2MB");
  EXPECT_EQ(In(file, L"file_open")->GetText(), L"打开");
  // The icon follows the card's name, upper-case extension included.
  EXPECT_NE(In(file, L"file_image")->GetBkImage().find(L"file_doc.png"), std::wstring::npos);
  // The card's click goes through the bubble's opening, which refuses to
  // start a script and says so.
  const std::size_t boxes = ui::GetHeadlessPlatform()->GetMessageBoxCalls().size();
  ClickOn(In(file, L"file_image"));
  // Exactly one new message box, and its text is the refusal.
  ASSERT_EQ(ui::GetHeadlessPlatform()->GetMessageBoxCalls().size(), boxes + 1);
  EXPECT_NE(ui::GetHeadlessPlatform()->GetMessageBoxCalls().back().text.find(L"程序或脚本"), std::wstring::npos);
  ASSERT_TRUE(WaitForMedia());
}

TEST_F(RecordItemsTest, AnOrderCardShowsTheBubblesCardAndOpensTheOrdersDetails) {
  HttpClient client;
  // The client signs in against the peer before the card is shown; the test requires Login to
  // return 1.
  ASSERT_EQ(client.Login("kefu01", "123456"), 1);
  auto* order = ShowAs<ui::RecordOrder>(
      8, "o", R"({"orderNo":"202612010001000","goodTitle":"保温杯","orderAmount":"12.50","orderStatus":5})");
  ASSERT_NE(order, nullptr);
  // The content part carries the bubble's card name, so the record reuses the bubble's order card.
  EXPECT_EQ(ContentOf(order)->GetName(), ui::BubbleOrder::kCardName);
  EXPECT_EQ(In(order, L"order_title")->GetText(), L"保温杯");
  // The amount is shown with a currency sign in front.
  EXPECT_EQ(In(order, L"order_money")->GetText(), L"￥12.50");
  EXPECT_EQ(In(order, L"order_states")->GetText(), L"退货退款");
  EXPECT_EQ(order->GetContent().GetOrderNo(), L"202612010001000");
  ClickOn(In(order, L"order_title"));
  std::vector<ui::OrderInfoWnd*> details = Windows<ui::OrderInfoWnd>();
  // The bubble's opener: one details window for the item's own order.
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0]->GetOrderNo(), L"202612010001000");
  EXPECT_EQ(details[0]->GetWindowText(), L"订单详情");
  ASSERT_TRUE(WaitForMedia());
}

TEST_F(RecordItemsTest, ContentsThatAreNoJsonOrLackKeysShowEmptyTexts) {
  // Truncated JSON, plain text, an array, a bare string, an empty object, and keys of the wrong
  // types: each must give empty values instead of failing.
  const char* contents[] = {"{\"url\":", "not json", "[1,2]", "\"text\"", "{}", "{\"url\":{\"a\":1},\"time\":[]}"};
  int n = 0;
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    const std::string id = std::to_string(n++);
    // Every kind is built from the same content, each under its own id.
    auto* picture = ShowAs<ui::RecordImage>(1, "p" + id, content);
    auto* voice = ShowAs<ui::RecordAudio>(3, "a" + id, content);
    auto* video = ShowAs<ui::RecordVideoLocal>(4, "v" + id, content);
    auto* file = ShowAs<ui::RecordFile>(5, "f" + id, content);
    auto* order = ShowAs<ui::RecordOrder>(8, "o" + id, content);
    ASSERT_TRUE(picture && voice && video && file && order);
    // With no length, the label reads 0 with the seconds mark.
    EXPECT_EQ(In(voice, L"tip_time")->GetText(), L"0\"");
    EXPECT_TRUE(voice->GetContent().GetClipPath().empty());
    EXPECT_TRUE(video->GetContent().GetVideoPath().empty());
    // Three empty parts joined by two ampersands.
    EXPECT_EQ(video->GetContentBox()->GetDataID(), L"&&");
    EXPECT_EQ(In(file, L"file_info_name")->GetText(), L"");
    EXPECT_EQ(In(file, L"file_info_size")->GetText(), L"");
    EXPECT_EQ(In(order, L"order_title")->GetText(), L"");
    // Only the currency sign is left.
    EXPECT_EQ(In(order, L"order_money")->GetText(), L"￥");
    EXPECT_TRUE(order->GetContent().GetOrderNo().empty());
    // Clicks on what has nothing behind it open nothing.
    ClickOn(In(video, L"image"));
    ClickOn(In(voice, L"tip_time"));
  }
  // Checked once after all cases: no player window, and no open command of any kind reached the
  // engine.
  ASSERT_TRUE(WaitForMedia());
  EXPECT_TRUE(Windows<ui::CVideoPlayWndUI>().empty());
  EXPECT_EQ(CountCommands("open"), 0u);
}

}  // namespace
