// The main window's dialogs on a real display, used through the X server as
// the agent uses them: GTK's file chooser behind 图片 holds the window and
// what it answers goes to the chat it was opened for; a send's refusal box
// holds the window, and quitting while it is up ends the window cleanly; a
// second start brings the window to the front with its dialogs over it;
// 另存为 opens its chooser in the download folder.

#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chat_content/bubble_image.h"
#include "chat_content/bubble_media_road.h"
#include "chat_content/con_list.h"
#include "chat_content/content_element.h"
#include "chat_content/path_text.h"
#include "chat_content/rich_edit_objects.h"
#include "framework/base/thread_manager.h"
#include "framework/host/display_host.h"
#include "framework/ui/list_box.h"
#include "framework/ui/message_box.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/tab_box.h"
#include "framework/ui/window_host.h"
#include "main_window/main_window_test_util.h"
#include "main_window/main_wnd_xvfb_test_util.h"
#include "main_window/pipeline_test_util.h"
#include "platform/download_folder_test_util.h"
#include "platform/process.h"
#include "platform/single_instance.h"

namespace {

namespace fs = std::filesystem;
using main_wnd_test::ClickAt;
using main_wnd_test::Delivered;
using main_wnd_test::Shoot;
using main_wnd_test::Viewable;
using main_wnd_test::Xdotool;
using std::chrono::milliseconds;

// GTK's chooser while it is on the screen; null when none is.
GtkWidget* ShownChooser() {
  GtkWidget* shown = nullptr;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it; it = it->next) {
    auto* widget = static_cast<GtkWidget*>(it->data);
    if (GTK_IS_FILE_CHOOSER_DIALOG(widget) && gtk_widget_get_mapped(widget)) shown = widget;
  }
  g_list_free(toplevels);
  return shown;
}

ui::MessageBoxWindow* ShownBox() {
  for (ui::Window* w : ui::GetAllWindows()) {
    auto* box = dynamic_cast<ui::MessageBoxWindow*>(w);
    if (box && !box->IsClosing() && box->GetHost()->GetNativeId() != 0 && Viewable(box)) return box;
  }
  return nullptr;
}

// The X server's id of a GTK window of this process shown under its title;
// 0 when none is.
unsigned long XidOf(GtkWidget* window) {
  const std::string title = gtk_window_get_title(GTK_WINDOW(window));
  const platform::ProcessResult found =
      platform::RunProcess({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(::getpid()), "--name",
                            "^" + title + "$"},
                           std::chrono::minutes(1));
  return found.exit_code == 0 ? std::stoul(found.output) : 0;
}
unsigned long XidOf(ui::Window* window) { return window->GetHost()->GetNativeId(); }

// A real click on one of the chooser's buttons, by its answer.
bool ClickChooserButton(GtkWidget* chooser, int response) {
  GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), response);
  if (!button) return false;
  int x = 0, y = 0, left = 0, top = 0;
  const int half_width = gtk_widget_get_allocated_width(button) / 2;
  const int half_height = gtk_widget_get_allocated_height(button) / 2;
  if (!gtk_widget_translate_coordinates(button, chooser, half_width, half_height, &x, &y)) return false;
  gdk_window_get_origin(gtk_widget_get_window(chooser), &left, &top);
  return Xdotool("mousemove --sync " + std::to_string(left + x) + " " + std::to_string(top + y) + " click 1") == 0;
}

class MainWndDialogsGtkTest : public main_wnd_test::GtkFixture<pipeline_test::PipelineTest> {
 protected:
  void SetUp() override {
    GtkFixture::SetUp();
    if (HasFatalFailure()) return;
    files_ = fs::temp_directory_path() / ("orv_dialogs_" + std::to_string(::getpid()));
    fs::create_directories(files_);
  }
  void TearDown() override {
    // A chooser a failed test left open goes with it.
    if (GtkWidget* chooser = ShownChooser()) gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    ui::TestDriver::Pump();
    PipelineTest::TearDown();
    std::error_code error;
    fs::remove_all(files_, error);
  }
  void SignInOnTheScreen() {
    SignInWith(3);
    ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return wnd_->GetHost()->GetNativeId() != 0 && Viewable(wnd_); }));
    Delivered();
  }
  ui::RichEdit* Input() { return dynamic_cast<ui::RichEdit*>(wnd_->FindControl(L"input_edit")); }
  ui::Control* Row(const std::wstring& customer) {
    auto* all = dynamic_cast<ui::ListBox*>(wnd_->FindControl(L"user_list_item"));
    return all ? all->FindSubControl(customer) : nullptr;
  }
  // A real click on a customer's row of all sessions.
  void ClickRow(const std::wstring& customer) {
    ASSERT_TRUE(ClickAt(wnd_, wnd_->FindControl(L"user_list")));
    auto* tabs = dynamic_cast<ui::TabBox*>(wnd_->FindControl(L"user_list_tabbox"));
    ASSERT_TRUE(ui::TestDriver::RunUntil([tabs] { return tabs->GetCurSel() == 0; }));
    Delivered();
    ASSERT_NE(Row(customer), nullptr);
    ASSERT_TRUE(ClickAt(wnd_, Row(customer)));
    ASSERT_TRUE(ui::TestDriver::RunUntil([this, customer] { return wnd_->GetOpenSessionId() == customer; }));
  }
  std::vector<std::wstring> PicturesInBox() {
    std::vector<std::wstring> paths;
    for (const ui::ContentElement& element : ui::GetRichEditElements(Input())) {
      if (element.type == 2) paths.push_back(element.path);
    }
    return paths;
  }
  std::size_t TextLines() { return FramesOf(34).size(); }
  fs::path files_;
};

// The chooser had no parent and was not modal: a click on another
// customer's row opened that chat under it, the path the agent typed went
// into the chat's box and Return sent it as a text, and a choice went into
// whatever chat was open when it came.
TEST_F(MainWndDialogsGtkTest, TheChooserHoldsTheWindowAndItsChoiceGoesToTheChatItWasOpenedFor) {
  SignInOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  ClickRow(L"20001");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(wnd_->GetOpenSessionId(), L"20001");
  Input()->SetText(L"");
  const fs::path picture = files_ / "chosen.png";
  ASSERT_TRUE(main_window_test::WriteHeadPicture(picture, 0x3366CC, "P"));
  const std::size_t lines = TextLines();

  ASSERT_TRUE(ClickAt(wnd_, wnd_->FindControl(L"btn_image")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return ShownChooser() != nullptr; }));
  GtkWindow* chooser = GTK_WINDOW(ShownChooser());
  EXPECT_TRUE(gtk_window_get_modal(chooser));
  GtkWindow* parent = gtk_window_get_transient_for(chooser);
  ASSERT_NE(parent, nullptr);
  EXPECT_STREQ(gtk_window_get_title(parent), "Orvanta客服系统") << "over the main window";
  EXPECT_FALSE(wnd_->IsWindowEnabled());

  // The agent moves the chooser off the session rows and clicks another
  // customer's row: the window takes no click.
  const ui::CPoint row = wnd_->ClientToScreen(driver_->CenterOf(Row(L"20002")));
  gtk_window_move(chooser, row.x + 200, 0);
  Delivered();
  int chooser_x = 0, chooser_y = 0;
  gtk_window_get_position(chooser, &chooser_x, &chooser_y);
  ASSERT_GT(chooser_x, row.x) << "the row is in view";
  ASSERT_TRUE(ClickAt(wnd_, Row(L"20002")));
  Delivered();
  EXPECT_EQ(wnd_->GetOpenSessionId(), L"20001");
  // The window itself opens another chat meanwhile (a double click's
  // notice that was on its way).
  ASSERT_EQ(wnd_->OpenChat(wnd_->FindSession(L"20002")), 1);
  // The agent types the picture's path into the chooser's location box
  // and presses Return; the chooser has the keys.
  EXPECT_TRUE(ui::TestDriver::RunUntil([chooser] { return gtk_window_is_active(chooser) != FALSE; }));
  ASSERT_EQ(Xdotool("key ctrl+l"), 0);
  GtkEntry* location = nullptr;
  ASSERT_TRUE(ui::TestDriver::RunUntil([chooser, &location] {
    GtkWidget* focus = gtk_window_get_focus(chooser);
    location = focus && GTK_IS_ENTRY(focus) ? GTK_ENTRY(focus) : nullptr;
    return location != nullptr;
  }));
  ASSERT_EQ(Xdotool("type --delay 30 '" + picture.string() + "'"), 0);
  EXPECT_TRUE(ui::TestDriver::RunUntil([location, &picture] {
    return std::string(gtk_entry_get_text(location)).rfind(picture.string(), 0) == 0;
  }));
  // The chooser takes Return once it has looked the typed path up; until
  // then it lets the key go, and the agent presses it again.
  EXPECT_TRUE(ui::TestDriver::RunUntil([] {
    if (!ShownChooser()) return true;
    Xdotool("key Return");
    return false;
  }));
  Delivered();

  EXPECT_TRUE(wnd_->IsWindowEnabled());
  EXPECT_EQ(wnd_->GetOpenSessionId(), L"20002");
  EXPECT_EQ(Input()->GetText(), L"") << "the open chat's box took nothing";
  ASSERT_TRUE(Settle());
  EXPECT_EQ(TextLines(), lines) << "nothing was sent";
  // The picture waits in the chat it was chosen for.
  ClickRow(L"20001");
  EXPECT_EQ(wnd_->GetOpenSessionId(), L"20001");
  EXPECT_EQ(PicturesInBox(), std::vector<std::wstring>{ui::TextFromPath(picture)});
}

// 另存为 in a picture's menu, chosen on the display: GTK's chooser opened in
// the folder the client was started from. It opens in the agent's download
// folder.
TEST_F(MainWndDialogsGtkTest, SaveAsInAPicturesMenuOpensTheChooserInTheDownloadFolder) {
  const fs::path downloads = files_ / "下载";
  fs::create_directories(downloads);
  const platform_test::ScopedDownloadFolder named(downloads.string());
  SignInOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  ClickRow(L"20001");
  ASSERT_FALSE(HasFatalFailure());
  const fs::path picture = files_ / "sent.png";
  ASSERT_TRUE(main_window_test::WriteHeadPicture(picture, 0x3366CC, "P"));
  wnd_->ShowSentMessage(L"c[{\"filePath\":\"" + ui::TextFromPath(picture) + L"\"}]", L"20001", "save-pic");
  auto* image = dynamic_cast<ui::BubbleImage*>(wnd_->GetChatList()->FindBubble(L"save-pic"));
  ASSERT_NE(image, nullptr);
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return ui::WaitBubbleRoadsIdle(milliseconds(10)); }));
  wnd_->GetChatList()->EndDown();
  ASSERT_TRUE(main_wnd_test::OnTheScreen(wnd_));

  ASSERT_TRUE(ClickAt(wnd_, image->bubble_box(), 3));
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return main_wnd_test::CountWindows(L"MenuWnd") == 1; }));
  ui::Window* menu = main_wnd_test::FindWindowOfClass(L"MenuWnd");
  ASSERT_TRUE(main_wnd_test::OnTheScreen(menu));
  ASSERT_TRUE(ClickAt(menu, ui::TestDriver(menu).Find(L"save_as")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return ShownChooser() != nullptr; }));
  GtkWidget* chooser = ShownChooser();
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "另存为");
  gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(chooser));
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(fs::path(folder), downloads);
  g_free(folder);
  EXPECT_TRUE(host::SaveScreenshot(fs::temp_directory_path() / "orv_save_as_chooser_xvfb.png"));
  ASSERT_TRUE(ClickChooserButton(chooser, GTK_RESPONSE_CANCEL));
  EXPECT_TRUE(ui::TestDriver::RunUntil([] { return ShownChooser() == nullptr; }));
}

// Quitting while a send's refusal was up ended the window inside the box's
// loop; the box came back into the send walk and the send button of the
// freed window.
TEST_F(MainWndDialogsGtkTest, AQuitWhileASendsRefusalIsUpEndsTheWindowAndSendsNothingMore) {
  SignInOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  ClickRow(L"20001");
  ASSERT_FALSE(HasFatalFailure());
  const fs::path over = files_ / "over.bin";
  { std::ofstream(over, std::ios::binary); }
  fs::resize_file(over, 52428801);
  ui::RichEdit* input = Input();
  input->SetText(L"");
  ASSERT_TRUE(ui::InsertFile(input, ui::TextFromPath(over)));
  input->ReplaceSel(L"after the box", true);
  const std::size_t lines = TextLines();

  // The tray's 退出 once the box is on the screen, from the loop that shows
  // it, as the tray's menu would.
  ui::MainWnd* wnd = wnd_;
  std::weak_ptr<nbase::WeakFlag> flag = wnd->GetWeakFlag();
  bool box_seen = false;
  bool held = false;
  nbase::WeakCallbackFlag watch;
  std::function<void()> look;
  look = [&] {
    if (flag.expired()) return;
    if (ShownBox()) {
      box_seen = true;
      held = !wnd->IsWindowEnabled();
      wnd->QuitApp();
      return;
    }
    nbase::ThreadManager::PostDelayedTask(nbase::kThreadUI, watch.ToWeakCallback([&look] { look(); }),
                                          milliseconds(50));
  };
  look();
  ASSERT_TRUE(ClickAt(wnd, wnd->FindControl(L"btn_send")));
  EXPECT_TRUE(ui::TestDriver::RunUntil([&flag] { return flag.expired(); }));
  watch.Cancel();
  driver_.reset();
  wnd_ = nullptr;
  EXPECT_TRUE(box_seen);
  EXPECT_TRUE(held) << "the box holds the window";
  Delivered();
  EXPECT_EQ(ShownBox(), nullptr) << "the box went with the window";
  EXPECT_EQ(TextLines(), lines);
}

// A box the window put up answers "closed" as it goes with the window; what
// the window asked to run after the answer never runs once the window has
// gone.
TEST_F(MainWndDialogsGtkTest, ABoxAnsweredAsItsWindowGoesRunsNothingAfterIt) {
  SignInOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  ui::MainWnd* wnd = wnd_;
  std::weak_ptr<nbase::WeakFlag> flag = wnd->GetWeakFlag();
  auto ran = std::make_shared<int>(0);
  wnd->Tell(L"文件过大", L"提示", MB_ICONSTOP, [ran] { ++*ran; });
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return ShownBox() != nullptr; }));
  EXPECT_FALSE(wnd->IsWindowEnabled());

  wnd->QuitApp();
  EXPECT_TRUE(ui::TestDriver::RunUntil([&flag] { return flag.expired(); }));
  driver_.reset();
  wnd_ = nullptr;
  // Tasks run in the order they were posted: once this one has run, so
  // has the box's answer.
  bool after = false;
  nbase::ThreadManager::PostTask(nbase::kThreadUI, [&after] { after = true; });
  ASSERT_TRUE(ui::TestDriver::RunUntil([&after] { return after; }));
  EXPECT_EQ(main_wnd_test::CountWindows(L"MessageBoxWindow"), 0);
  EXPECT_EQ(*ran, 0);
}

// A second start asks the running client to show its window. Without a
// window manager the window came up over its own chooser or box: the
// dialog was hidden, and the window, held by it, took no click or key. The
// window comes to the front with its dialogs over it, the newest on top,
// and a click on a dialog reaches it.
TEST_F(MainWndDialogsGtkTest, ASecondStartBringsTheWindowToTheFrontWithItsDialogsOverIt) {
  SignInOnTheScreen();
  ASSERT_FALSE(HasFatalFailure());
  ClickRow(L"20001");
  ASSERT_FALSE(HasFatalFailure());
  // What the second start's signal runs here: the window comes back as
  // from the tray icon.
  int shows = 0;
  platform::SingleInstance running(files_, [this, &shows] {
    ++shows;
    wnd_->OnTrayLeftClick();
  });
  ASSERT_EQ(running.state(), platform::SingleInstance::State::kFirst);
  const struct {
    const char* name;
    bool chooser;
    bool box;  // opened after the chooser, so over it
    const char* shot;
  } cases[] = {
      {"the chooser", true, false, nullptr},
      {"a box", false, true, nullptr},
      {"a box over the chooser", true, true, "second-start-dialogs-on-top-gtk.png"},
  };
  const ui::UiRect main = wnd_->GetWindowPos();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GtkWidget* chooser = nullptr;
    if (c.chooser) {
      ASSERT_TRUE(ClickAt(wnd_, wnd_->FindControl(L"btn_image")));
      ASSERT_TRUE(ui::TestDriver::RunUntil([] { return ShownChooser() != nullptr; }));
      chooser = ShownChooser();
      // Over the middle of the window, where a window manager puts it.
      int width = 0, height = 0;
      gtk_window_get_size(GTK_WINDOW(chooser), &width, &height);
      gtk_window_move(GTK_WINDOW(chooser), main.left + (main.GetWidth() - width) / 2,
                      main.top + (main.GetHeight() - height) / 2);
    }
    bool answered = false;
    ui::MessageBoxWindow* box = nullptr;
    if (c.box) {
      ui::GetHostPlatform()->ShowMessageBox(wnd_->GetHWND(), L"会话已结束。", L"提示", MB_OK,
                                            [&answered](int) { answered = true; });
      ASSERT_TRUE(ui::TestDriver::RunUntil([&box] { return (box = ShownBox()) != nullptr; }));
    }
    Delivered();
    ASSERT_FALSE(wnd_->IsWindowEnabled());

    const int asked = shows;
    ASSERT_EQ(::kill(::getpid(), SIGUSR1), 0) << "as the second start asks";
    ASSERT_TRUE(ui::TestDriver::RunUntil([&shows, asked] { return shows > asked; }));
    Delivered();
    if (chooser) {
      EXPECT_TRUE(test_util::Above(XidOf(chooser), XidOf(wnd_))) << "the chooser over the window";
    }
    if (box) {
      EXPECT_TRUE(test_util::Above(XidOf(box), XidOf(wnd_))) << "the box over the window";
    }
    if (chooser && box) {
      EXPECT_TRUE(test_util::Above(XidOf(box), XidOf(chooser))) << "the newest on top";
    }
    if (c.shot) Shoot(wnd_, c.shot);

    // The agent answers each with a click. GTK's chooser is modal to the
    // whole program: while it is up, it alone takes clicks, so it is
    // answered first (its buttons lie outside the box).
    if (chooser) {
      ASSERT_TRUE(ClickChooserButton(chooser, GTK_RESPONSE_CANCEL));
      ASSERT_TRUE(ui::TestDriver::RunUntil([] { return ShownChooser() == nullptr; }))
          << "the click reached the chooser";
    }
    if (box) {
      ASSERT_TRUE(ClickAt(box, ui::TestDriver(box).Find(L"btn_yes")));
      ASSERT_TRUE(ui::TestDriver::RunUntil([&answered] { return answered; })) << "the click reached the box";
    }
    ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return wnd_->IsWindowEnabled(); }));
  }
}

}  // namespace
