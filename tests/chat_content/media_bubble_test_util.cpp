/*
 * Supplies the media bubble fixture's work. SetUp starts a local peer service, points the service
 * settings and server host at it, installs a fake agent, and lays out the expired picture and an
 * empty account folder; TearDown waits for outstanding media before the peer stops. Tests plant
 * files in the peer's media folder, show bubbles, and use WaitForMedia until the bubbles' and
 * tools' roads and their UI-thread replies settle. They drive the window with synthetic left and
 * right clicks and menu lookups. Two free helpers make picture bytes with gdk-pixbuf and run
 * ffmpeg as a child process.
 */
#include "chat_content/media_bubble_test_util.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>
#include <system_error>

#include "chat_content/bubble_media_road.h"
#include "core/app_context.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "framework/ui/box.h"
#include "framework/ui/menu.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "platform/process.h"
#include "tools/goods_picture.h"
#include "tools/tools_road.h"

namespace bubble_test {

namespace fs = std::filesystem;

void MediaBubbleTest::SetUp() {
  ChatListTest::SetUp();
  // A fatal failure here returns only from SetUp; gtest then skips the test body.
  ASSERT_TRUE(peer_.Start(peer::PeerOptions{}));
  peer_.ApplyTo(&ui::ServiceSettings::Instance());
  SetServerHost("127.0.0.1");
  agent_.userId = L"1001";
  agent_.nickname = L"客服小欧";
  // The context keeps a pointer to agent_, which TearDown clears after the list and peer are done.
  AppContext::Instance().userInfo = &agent_;
  // The filesystem calls below take this error code, so a failed copy or removal does not throw;
  // their results are not checked.
  std::error_code error;
  // The installation's expired picture, as the build lays it out.
  const fs::path overdue = OverduePicturePath();
  fs::create_directories(overdue.parent_path(), error);
  fs::copy_file(fs::path(ORV_SOURCE_DIR) / "resources" / "themes" / "default" / "SysFile" / "Image" / "overdue.png",
                overdue, fs::copy_options::overwrite_existing, error);
  // Emptied first so a previous test's files are not seen, then recreated with its Thumb folder.
  fs::remove_all(UserFolder(), error);
  fs::create_directories(UserFolder() / "Thumb", error);
}

void MediaBubbleTest::TearDown() {
  // What is still on its way finishes against this test's service.
  EXPECT_TRUE(WaitForMedia());
  ChatListTest::TearDown();
  // The peer stops only after pending media has drained and the list is torn down.
  peer_.Stop();
  AppContext::Instance().userInfo = nullptr;
}

fs::path MediaBubbleTest::PlantMedia(const std::string& relative, const std::string& bytes) const {
  // The leading slash is dropped so the path joins under media instead of replacing it:
  // "/upload/pic/a.png" becomes data_dir/media/upload/pic/a.png. relative must not be empty, or
  // substr(1) throws.
  fs::path file = peer_.data_dir() / "media" / fs::u8path(relative.substr(1));
  fs::create_directories(file.parent_path());
  // The temporary stream is flushed and closed at the end of the statement, so the file is
  // complete before its path is returned.
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

fs::path MediaBubbleTest::PlantMediaFile(const std::string& relative, const fs::path& source) const {
  fs::path file = peer_.data_dir() / "media" / fs::u8path(relative.substr(1));
  fs::create_directories(file.parent_path());
  fs::copy_file(source, file, fs::copy_options::overwrite_existing);
  return file;
}

// Counts recorded media requests whose path ends with suffix. The size check comes first because
// compare with a start past the end would throw. For "/upload/a.png" and "a.png", the comparison
// starts at 13 - 5 = 8.
std::size_t MediaBubbleTest::MediaRequests(const std::string& suffix) {
  std::size_t count = 0;
  for (const auto& request : peer_.state().Requests()) {
    if (request.media && request.path.size() >= suffix.size() &&
        request.path.compare(request.path.size() - suffix.size(), suffix.size(), suffix) == 0) {
      ++count;
    }
  }
  return count;
}

bool MediaBubbleTest::WaitForMedia(std::chrono::milliseconds limit) {
  // A zero wait makes the roads check a poll, so RunUntil can call idle over and over without
  // blocking.
  auto idle = [] { return ui::WaitBubbleRoadsIdle(std::chrono::milliseconds(0)) && !ToolsRoadsBusy(); };
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A reply on the UI thread may hand a road its next step (a fetched
  // picture is reduced next): idle counts only once the replies have run
  // and posted nothing more.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Gives up once the deadline has passed or RunUntil fails within the time left.
    if (left.count() <= 0 || !ui::TestDriver::RunUntil(idle, left)) return false;
    // Runs replies posted after idle was seen; idle is checked again because a reply may start new
    // road work, and the loop retries with the remaining time.
    ui::TestDriver::Pump();
    if (idle()) return true;
  }
}

fs::path MediaBubbleTest::UserFolder() const { return GetUserDataPath(); }

void MediaBubbleTest::ClickOn(ui::Control* control) {
  // Layout first, so the centre is taken from current positions; down and up are sent
  // synchronously, and a pump runs whatever they posted.
  Layout();
  ui::TestDriver driver(window_);
  const ui::CPoint pt = driver.CenterOf(control);
  window_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  window_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  ui::TestDriver::Pump();
}

std::size_t MediaBubbleTest::RightClickOn(ui::Control* control, ui::CPoint offset) {
  Layout();
  ui::TestDriver driver(window_);
  ui::CPoint pt = driver.CenterOf(control);
  // A negative offset.x means the centre. Otherwise the point is offset from the top left corner:
  // offset (5,3) on a control at (100,40) gives (105,43).
  if (offset.x >= 0) pt = ui::CPoint(control->GetPos().left + offset.x, control->GetPos().top + offset.y);
  window_->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y));
  window_->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  ui::TestDriver::Pump();
  std::size_t menus = 0;
  // Every menu window not already closing is counted and destroyed, so the next click starts with
  // none; the last pump runs the destruction.
  for (ui::Window* w : ui::GetAllWindows()) {
    if (auto* menu = dynamic_cast<nim_comp::CMenuWnd*>(w); menu && !menu->IsClosing()) {
      ++menus;
      menu->Destroy();
    }
  }
  ui::TestDriver::Pump();
  return menus;
}

std::vector<std::wstring> MediaBubbleTest::OpenMenuOn(ui::Control* control, ui::CPoint offset) {
  Layout();
  ui::TestDriver driver(window_);
  ui::CPoint pt = driver.CenterOf(control);
  if (offset.x >= 0) pt = ui::CPoint(control->GetPos().left + offset.x, control->GetPos().top + offset.y);
  window_->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y));
  window_->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  ui::TestDriver::Pump();
  std::vector<std::wstring> shown;
  for (ui::Window* w : ui::GetAllWindows()) {
    auto* menu = dynamic_cast<nim_comp::CMenuWnd*>(w);
    if (!menu || menu->IsClosing()) continue;
    // Only these names are looked up, in this order for each menu; an item that exists but is
    // hidden is left out.
    for (const wchar_t* name : {L"copy", L"v_copy", L"todo", L"v_todo", L"save_as", L"v_save_as", L"filel", L"v_filel",
                                L"transform", L"recall", L"v_recall", L"retweet", L"delete"}) {
      ui::Control* item = menu->FindControl(name);
      if (item && item->IsVisible()) shown.push_back(name);
    }
  }
  return shown;
}

// Clicks the item in the first menu that is not closing and returns the driver's result; returns
// false when no menu is open.
bool MediaBubbleTest::ChooseMenuItem(const std::wstring& item) {
  for (ui::Window* w : ui::GetAllWindows()) {
    auto* menu = dynamic_cast<nim_comp::CMenuWnd*>(w);
    if (!menu || menu->IsClosing()) continue;
    ui::TestDriver driver(menu);
    ui::TestDriver::Pump();
    const bool clicked = driver.Click(item);
    ui::TestDriver::Pump();
    return clicked;
  }
  return false;
}

ui::Control* MediaBubbleTest::Part(ui::BubbleItem* bubble, const wchar_t* name) {
  // Null when the bubble or its content box is missing.
  return bubble && bubble->bubble_box() ? bubble->bubble_box()->FindSubControl(name) : nullptr;
}

std::string PictureBytes(int width, int height, const char* type, unsigned rgb) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  // The fill value is packed as 0xRRGGBBAA, so rgb moves up a byte with alpha fully opaque:
  // 0x3366CC becomes 0x3366CCFF.
  gdk_pixbuf_fill(pixbuf, (rgb << 8) | 0xFF);
  gchar* buffer = nullptr;
  gsize size = 0;
  // A "gif" request gets PNG bytes, because gdk-pixbuf has no GIF saver.
  std::string saver = std::string(type) == "gif" ? "png" : type;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, saver.c_str(), nullptr, nullptr);
  // A failed save leaves buffer null and size zero, which gives an empty string.
  std::string bytes(buffer ? buffer : "", size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

bool RunFfmpeg(const std::vector<std::string>& args) {
  // Fixed flags: no reading from standard input, errors only in the log, and overwritten outputs;
  // the caller's arguments follow.
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::ProcessResult result = platform::RunProcess(argv, std::chrono::minutes(2));
  // Success needs the process to have started, finished within two minutes, and exited with code
  // zero.
  return result.started && !result.timed_out && result.exit_code == 0;
}

}  // namespace bubble_test
