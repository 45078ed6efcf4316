// The main window as the agent sees it after a morning's chats, from a
// prepared user database: both session lists filled with pictures, names,
// previews and times. The picture is saved for review, and into the
// documentation when ORV_UPDATE_SCREENSHOTS is set.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "connection/websocket_client.h"
#include "chat_content/bubble_image.h"
#include "chat_content/bubble_item.h"
#include "chat_content/bubble_media_road.h"
#include "chat_content/con_list.h"
#include "core/digest_util.h"
#include "core/file_size_limit_test_util.h"
#include "core/path_util.h"
#include "core/global_settings.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "main_window/main_window_test_util.h"
#include "main_window/main_wnd_test_util.h"
#include "peer/peer_chat_envelope.h"
#include "peer/peer_chat_socket.h"
#include "platform/picture_test_util.h"

namespace {

using main_wnd_test::MainWndTest;

struct Customer {
  const char* id;
  const wchar_t* name;
  const char* text;
  unsigned colour;
  const char* letter;
  int minutes_ago;
};
const Customer kCustomers[] = {
    {"20001", L"王小明", "请问这件衬衫还有L码吗？", 0x3A7BD5, "王", 2},
    {"20002", L"Lily_2026", "好的，我下午再来看看", 0xE67E22, "L", 6},
    {"20003", L"张阿姨", "谢谢，收到货了，质量很好", 0x27AE60, "张", 11},
    {"20004", L"陈先生", "能开发票吗", 0x8E44AD, "陈", 17},
    {"20005", L"小雨点", "什么时候发货呀？", 0xC0392B, "雨", 25},
};

// Contacts of kefu01 (user 10001), each with a picture file and one
// message received a few minutes ago.
void StoreChatsOfToday() {
  GlobalSettings::Instance().userKey = Md5HexUpper("10001");
  ui::UserDateDB db;
  db.SetAgentId(L"10001");
  const std::int64_t now_ms = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  for (const Customer& c : kCustomers) {
    const std::filesystem::path head = GetExeDir() / "look" / (std::string(c.id) + ".png");
    ASSERT_TRUE(main_window_test::WriteHeadPicture(head, c.colour, c.letter));
    ui::SessionInfo session;
    session.Id = nbase::UTF8ToUTF16(c.id);
    session.remark = c.name;
    session.headPath = nbase::UTF8ToUTF16(head.string());
    session.IsAllChat = true;
    session.isTwoWay = 1;
    ASSERT_TRUE(db.InsertContact(session));
    ui::RecordRow record;
    record.fromId = c.id;
    record.destId = "10001";
    record.MsgId = std::string("look-") + c.id;
    record.content = c.text;
    record.msgType = 0;
    record.timeStamp = now_ms - c.minutes_ago * 60 * 1000;
    ASSERT_TRUE(db.InsertRecord(record));
  }
}

// Signs in and, once the lists are there, opens 20001's chat and waits for
// its work; null (the test failed) when any step did not come.
ui::MainWnd* SignInAndOpenTheFirstChat(MainWndTest& test) {
  ui::MainWnd* wnd = test.SignIn();
  if (!wnd || !ui::TestDriver::RunUntil([&test] { return !test.driver_->Visible(L"web_loding"); })) {
    ADD_FAILURE() << "the main window did not come with its lists";
    return nullptr;
  }
  wnd->SelectTab(L"user_list");
  if (wnd->OpenChat(wnd->FindSession(L"20001")) != 1 ||
      !ui::TestDriver::RunUntil([wnd] { return wnd->PendingChatWork() == 0; })) {
    ADD_FAILURE() << "the chat of 20001 did not open";
    return nullptr;
  }
  return wnd;
}

TEST_F(MainWndTest, TheWindowWithTheDaysChatsAsTheAgentSeesIt) {
  StoreChatsOfToday();
  ui::MainWnd* wnd = SignIn();
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return !driver_->Visible(L"web_loding"); }));
  auto* all = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->GetCount(), std::size(kCustomers));
  const ui::SessionInfo* first = wnd->FindSession(L"20001");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->preview, L"请问这件衬衫还有L码吗？");

  const std::filesystem::path shot = std::filesystem::temp_directory_path() / "orv_main_window_chats.png";
  ASSERT_TRUE(driver_->SavePng(shot));
  if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
    std::filesystem::copy_file(shot, std::filesystem::path(ORV_SOURCE_DIR) / "docs/screenshots/main-window.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// The same day at the window's smallest size, a chat open: the input
// area's tools take two lines and every one of them shows
// (docs/screenshots/main-window-smallest.png with ORV_UPDATE_SCREENSHOTS).
TEST_F(MainWndTest, TheWindowAtItsSmallestSizeAsTheAgentSeesIt) {
  StoreChatsOfToday();
  ui::MainWnd* wnd = SignInAndOpenTheFirstChat(*this);
  ASSERT_NE(wnd, nullptr);
  wnd->ShowSentMessage(L"有的，L码还有三件，今天下单明天发货。", L"20001", "look-reply");
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return wnd->PendingChatWork() == 0; }));
  const ui::CSize smallest = wnd->GetMinInfo();
  wnd->Resize(smallest.cx, smallest.cy, false, false);
  wnd->PaintNow();
  const ui::UiRect area = driver_->Find(L"editLabel")->GetPos();
  EXPECT_LE(driver_->Find(L"btn_msg_record")->GetPos().right, area.right);

  const std::filesystem::path shot = std::filesystem::temp_directory_path() / "orv_main_window_smallest.png";
  ASSERT_TRUE(driver_->SavePng(shot));
  if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
    std::filesystem::copy_file(shot, std::filesystem::path(ORV_SOURCE_DIR) / "docs/screenshots/main-window-smallest.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// The same day while the chat link is down and redialled: 连接中… over the
// chat and 离线 on the state button; then once the service no longer takes
// the sign-in, the indicator says so and to sign in again
// (docs/screenshots/main-window-reconnecting.png and
// main-window-signin-ended.png with ORV_UPDATE_SCREENSHOTS).
TEST_F(MainWndTest, TheWindowWhileTheLinkIsDownAndOnceTheSignInHasEnded) {
  StoreChatsOfToday();
  ui::MainWnd* wnd = SignInAndOpenTheFirstChat(*this);
  ASSERT_NE(wnd, nullptr);

  peer_.chat_socket().SetRefuseConnections(true, 503);
  peer_.chat_socket().DropConnections();
  ASSERT_TRUE(ui::TestDriver::RunUntil(
      [this] { return driver_->Visible(L"web_loding") && peer_.chat_socket().RefusedHandshakes() >= 1; }));
  EXPECT_EQ(driver_->Text(L"btn_on_line"), L"离线");
  const struct {
    const char* name;
    bool ended;
    const wchar_t* indicator;
  } shots[] = {
      {"main-window-reconnecting.png", false, L"连接中…"},
      {"main-window-signin-ended.png", true, L"登录已失效，收不到客户消息，请退出后重新登录。"},
  };
  for (const auto& shot : shots) {
    SCOPED_TRACE(shot.name);
    if (shot.ended) {
      // The service restarted and forgot the token; the window's tick dials.
      peer_.state().RenewTokens();
      peer_.chat_socket().SetRefuseConnections(false);
      ASSERT_TRUE(ui::TestDriver::RunUntil([&] {
        wnd->SendMessage(WM_TIMER, ui::WebsocketClient::kPingTimerId);
        return driver_->Text(L"web_loding") == shot.indicator;
      }));
    }
    EXPECT_EQ(driver_->Text(L"web_loding"), shot.indicator);
    EXPECT_TRUE(driver_->Visible(L"web_loding"));
    EXPECT_EQ(driver_->Text(L"btn_on_line"), L"离线");
    wnd->PaintNow();
    const std::filesystem::path file = std::filesystem::temp_directory_path() / ("orv_" + std::string(shot.name));
    ASSERT_TRUE(driver_->SavePng(file));
    if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
      std::filesystem::copy_file(file, std::filesystem::path(ORV_SOURCE_DIR) / "docs/screenshots" / shot.name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
}

// The same day on a full disk: the agent's reply and the customer's next
// question are delivered and shown, each marked 未保存, and the bar over
// the chat says the store cannot write
// (docs/screenshots/main-window-store-full.png with ORV_UPDATE_SCREENSHOTS).
TEST_F(MainWndTest, TheWindowWhileTheStoreCannotWrite) {
  StoreChatsOfToday();
  ui::MainWnd* wnd = SignInAndOpenTheFirstChat(*this);
  ASSERT_NE(wnd, nullptr);
  peer::EnvelopeHead question;
  question.msg_id = "look-question";
  question.from_id = "20001";
  question.dest_id = "10001";
  auto shown = [wnd](const wchar_t* id) { return wnd->GetChatList()->FindBubble(id) != nullptr; };
  {
    orv_test::FileSizeLimit full(1);
    ASSERT_TRUE(full.active());
    wnd->ShowSentMessage(L"有的，L码还有三件，今天下单明天发货。", L"20001", "look-reply");
    const bool pushed = peer_.chat_socket().Push(peer::TextEnvelope(question, "好的，那我现在下单", "王小明", "")) == 1;
    const bool arrived = ui::TestDriver::RunUntil([&] { return shown(L"look-question") && wnd->PendingChatWork() == 0; });
    full.Release();
    ASSERT_TRUE(pushed);
    ASSERT_TRUE(arrived);
  }
  EXPECT_TRUE(driver_->Visible(L"web_loding"));
  EXPECT_NE(driver_->Text(L"web_loding").find(L"无法保存"), std::wstring::npos);
  for (const wchar_t* id : {L"look-reply", L"look-question"}) {
    ui::Control* mark = wnd->GetChatList()->FindBubble(id)->FindSubControl(L"status_not_kept");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->IsVisible());
  }
  wnd->PaintNow();
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "orv_main-window-store-full.png";
  ASSERT_TRUE(driver_->SavePng(file));
  if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
    std::filesystem::copy_file(file, std::filesystem::path(ORV_SOURCE_DIR) / "docs/screenshots/main-window-store-full.png",
                               std::filesystem::copy_options::overwrite_existing);
  }
}


// A chat of every kind from both sides, with file names too long for a
// card: stored before the sign-in reads them, as a morning's chat would be.
void StoreEveryKindFromBothSides() {
  GlobalSettings::Instance().userKey = Md5HexUpper("10001");
  ui::UserDateDB db;
  db.SetAgentId(L"10001");
  ui::SessionInfo session;
  session.Id = L"20001";
  session.remark = L"王小明";
  session.IsAllChat = true;
  session.isTwoWay = 1;
  ASSERT_TRUE(db.InsertContact(session));
  const std::filesystem::path folder = GetExeDir() / "look" / "kinds";
  std::filesystem::create_directories(folder);
  const std::filesystem::path picture = folder / "shirt.png";
  ASSERT_TRUE(platform_test::MakePicture(picture, 900, 600, "png"));
  const std::filesystem::path own_file = folder / "own.pdf";
  std::ofstream(own_file) << "%PDF-1.4";
  const std::string long_name = "二零二六年春季新款衬衫尺码对照表与洗涤说明及退换货须知最终版本.pdf";
  const std::string order = R"("goodTitle":"纯棉修身长袖衬衫 男士商务休闲款","orderNo":"202612010001",)"
                            R"("goodImg":"/images/goods/g1_1.png","orderStatus":"3","orderAmount":"159.00")";
  struct Row {
    bool own;
    int kind;
    std::string content;
  } rows[] = {
      {false, 0, "请问这件衬衫还有L码吗？我平时穿M码，但是这款好像偏小一点，想问问你们的建议"},
      {false, 5, R"({"fileName":")" + long_name + R"(","fileSize":"1.20MB","filePath":")" +
                     (GetUserDataPath() / "File" / "missing.pdf").u8string() + R"(","fileUrl":"/files/sizes.pdf"})"},
      {true, 5, R"({"fileName":")" + long_name + R"(","fileSize":"8B","filePath":")" + own_file.u8string() + "\"}"},
      {false, 1, R"({"filePath":")" + picture.u8string() + "\"}"},
      {false, 8, "{" + order + "}"},
      {true, 8, "{" + order + "}"},
      {false, 4, R"({"vedioUrl":"/video/demo/unboxing.mp4","vedioSize":"6000","getVedioBitmapUrl":""})"},
      {true, 0, "有的，L码还有三件，今天下单明天发货。这款版型偏修身，平时穿M码的话建议拍L码。"},
  };
  const std::int64_t now_ms = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  int n = 0;
  for (const Row& r : rows) {
    ui::RecordRow record;
    record.fromId = r.own ? "10001" : "20001";
    record.destId = r.own ? "20001" : "10001";
    record.isSend = r.own;
    record.isRead = true;
    record.MsgId = "kind-" + std::to_string(n);
    record.content = r.content;
    record.msgType = r.kind;
    record.timeStamp = now_ms - (std::size(rows) - n) * 1000;
    ++n;
    ASSERT_TRUE(db.InsertRecord(record));
  }
}

// What of a bubble lies outside the chat column: the names of its shown
// controls that reach past either side of the column.
std::vector<std::string> OutsideTheColumn(ui::Control* control, const ui::UiRect& column) {
  std::vector<std::string> outside;
  if (!control->IsVisible()) return outside;
  const ui::UiRect pos = control->GetPos();
  if (pos.GetWidth() > 0 && pos.GetHeight() > 0 && (pos.left < column.left || pos.right > column.right)) {
    outside.push_back(nbase::UTF16ToUTF8(control->GetName()) + " [" + std::to_string(pos.left) + "," +
                      std::to_string(pos.right) + "]");
  }
  if (auto* box = dynamic_cast<ui::Box*>(control)) {
    for (ui::Control* child : box->GetItems()) {
      for (std::string& name : OutsideTheColumn(child, column)) outside.push_back(std::move(name));
    }
  }
  return outside;
}

// Every bubble of either side keeps its head picture and every button
// inside the chat column, from the window's smallest size up; the file
// cards at the smallest size were wider than the column and lost the
// agent's head picture and 重新下载 on both sides
// (orv_main_window_smallest_kinds.png for review).
TEST_F(MainWndTest, EveryBubbleFitsTheChatColumnAtEveryAllowedSize) {
  StoreEveryKindFromBothSides();
  ui::MainWnd* wnd = SignInAndOpenTheFirstChat(*this);
  ASSERT_NE(wnd, nullptr);
  ui::ConList* list = wnd->GetChatList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 8u);
  auto* picture = dynamic_cast<ui::BubbleImage*>(list->FindBubble(L"kind-3"));
  ASSERT_NE(picture, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] {
    ui::WaitBubbleRoadsIdle(std::chrono::milliseconds(10));
    return picture->IsShown();
  }));
  const ui::CSize smallest = wnd->GetMinInfo();
  ASSERT_EQ(smallest.cx, 960);
  ASSERT_EQ(smallest.cy, 640);
  const ui::CSize sizes[] = {{1600, 1000}, {1220, 830}, {1100, 700}, smallest};
  for (const ui::CSize& size : sizes) {
    SCOPED_TRACE(std::to_string(size.cx) + "x" + std::to_string(size.cy));
    wnd->Resize(size.cx, size.cy, false, false);
    wnd->PaintNow();
    ui::UiRect column = list->GetPos();
    column.left += list->GetPadding().left;
    column.right -= list->GetPadding().right;
    if (ui::ScrollBar* bar = list->GetVerticalScrollBar(); bar && bar->IsVisible()) {
      column.right = std::min(column.right, bar->GetPos().left);
    }
    for (ui::Control* row : list->GetItems()) {
      auto* bubble = dynamic_cast<ui::BubbleItem*>(row);
      ASSERT_NE(bubble, nullptr);
      SCOPED_TRACE(nbase::UTF16ToUTF8(bubble->GetName()));
      EXPECT_EQ(OutsideTheColumn(bubble, column), std::vector<std::string>());
      EXPECT_TRUE(bubble->msg_header_button()->IsVisible());
    }
  }
  const std::filesystem::path shot = std::filesystem::temp_directory_path() / "orv_main_window_smallest_kinds.png";
  ASSERT_TRUE(driver_->SavePng(shot));
}

}  // namespace
