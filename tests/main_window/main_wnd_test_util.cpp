#include "main_window/main_wnd_test_util.h"

#include <stdlib.h>

#include "connection/login_roads.h"
#include "core/app_context.h"
#include "core/config_ini.h"
#include "core/digest_util.h"
#include "core/global_settings.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/window.h"
#include "peer/peer_chat_socket.h"
#include "framework/ui/private_kit_test_util.h"
#include "platform/app_folders.h"
#include "tools/tools_road.h"

namespace main_wnd_test {

namespace {

void StartOnce() {
  static bool started = false;
  // config.ini and the QR pictures live in the installation folder, the
  // stores in the data folder: each test gets its own, since ctest runs
  // test processes side by side and a whole program runs its tests one
  // after the other.
  kit_test::UseFoldersOfThisTest("orv_main_wnd_test");
  if (started) return;
  started = true;
  static AppInfo app_info;
  app_info.UniqueId = L"0123456789ABCDEF";
  AppContext::Instance().appInfo = &app_info;
}

}  // namespace

void MainWndTest::SetUp() {
  StartOnce();
  ASSERT_TRUE(peer_.Start(peer::PeerOptions{}));
  peer_.ApplyTo(&ui::ServiceSettings::Instance());
  std::filesystem::create_directories(GetConfigIniPath().parent_path());
  AppContext::Instance().openMainWnd = [] { return ui::MainWnd::OpenForSignedInAgent(); };
}

void MainWndTest::TearDown() {
  driver_.reset();
  for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
  ui::TestDriver::Pump();
  AppContext::Instance().openMainWnd = nullptr;
  wnd_ = nullptr;
  login_ = nullptr;
  // Requests still on a network worker finish against this test's service.
  ui::WaitLoginRoadsIdle(kHangGuard);
  // The goods pictures the window asked for are dropped, not fetched for
  // a window that is gone: each is a TLS set-up that loads the system's
  // whole certificate bundle, slow in a sanitizer build, and waiting for
  // them all held one test for minutes.
  StopToolsRoads(kHangGuard);
  ui::TestDriver::RunUntil([] { return !ToolsRoadsBusy(); }, kHangGuard);
  peer_.Stop();
}

void MainWndChatTest::TearDown() {
  if (wnd_) {
    ui::TestDriver::RunUntil([this] { return wnd_->PendingChatWork() == 0 && !ToolsRoadsBusy(); }, kHangGuard);
  }
  MainWndTest::TearDown();
}

ui::MainWnd* MainWndTest::SignIn() {
  login_ = new ui::LoginForm;
  EXPECT_NE(login_->Create(nullptr, L"账号登录", 0xCE0000, 0, true), nullptr);
  login_->ShowWindow(true, true);
  ui::TestDriver login_driver(login_);
  ui::TestDriver::Pump();
  dynamic_cast<ui::RichEdit*>(login_->FindControl(L"username"))->SetText(L"kefu01");
  dynamic_cast<ui::RichEdit*>(login_->FindControl(L"password"))->SetText(L"123456");
  login_driver.Click(L"is_agree");
  login_driver.Click(L"btn_login");
  // The sign-in runs on its worker; its steps come back to this thread.
  EXPECT_TRUE(ui::TestDriver::RunUntil([this] { return !login_->IsSigningIn(); }, kHangGuard));
  ui::TestDriver::Pump();
  wnd_ = login_->GetMainWnd();
  if (wnd_) driver_ = std::make_unique<ui::TestDriver>(wnd_);
  return wnd_;
}

bool MainWndTest::WaitForChatLinks(std::size_t accepted, milliseconds limit) {
  return ui::TestDriver::RunUntil([&] { return peer_.chat_socket().AcceptedQueries().size() >= accepted; }, limit);
}

void MainWndTest::StoreContacts(int count) {
  std::vector<ui::SessionInfo> sessions;
  for (int i = 0; i < count; ++i) {
    ui::SessionInfo session;
    session.Id = std::to_wstring(20001 + i);
    sessions.push_back(session);
  }
  StoreContacts(sessions);
}

void MainWndTest::StoreContacts(std::vector<ui::SessionInfo> sessions) {
  GlobalSettings::Instance().userKey = Md5HexUpper("10001");
  ui::UserDateDB db;
  db.SetAgentId(L"10001");
  for (ui::SessionInfo& session : sessions) {
    session.IsAllChat = true;
    session.isTwoWay = 1;
    db.InsertContact(session);
  }
}

ui::CPoint PointInText(ui::RichEdit* edit, const std::wstring& part) {
  const std::wstring text = edit ? edit->GetText() : std::wstring();
  const std::size_t at = part.empty() ? std::wstring::npos : text.find(part);
  if (at == std::wstring::npos) return ui::CPoint(-1, -1);
  edit->GetWindow()->UpdateLayout();
  // The caret's place before the part's middle character (the selection
  // counts UTF-16 units): its left edge, half way down the line.
  const long middle = static_cast<long>(nbase::Utf16Length(text.substr(0, at + part.size() / 2)));
  edit->SetSel(middle, middle);
  const ui::UiRect caret = edit->GetCaretRect();
  return ui::CPoint(caret.left + 1, (caret.top + caret.bottom) / 2);
}

}  // namespace main_wnd_test
