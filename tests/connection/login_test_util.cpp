#include "connection/login_test_util.h"

#include "connection/login_roads.h"

#include <stdlib.h>

#include <chrono>
#include <ctime>

#include "core/app_context.h"
#include "core/config_ini.h"
#include "core/digest_util.h"
#include "core/login_date_db.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/language_table.h"
#include "framework/ui/window.h"
#include "framework/ui/private_kit_test_util.h"
#include "platform/app_folders.h"

namespace login_test {

namespace {

// Against a hang only: the sign-in derives database keys and reads the
// service on workers, which on a busy machine or a sanitizer build takes
// many times what it takes alone.
constexpr std::chrono::seconds kGuard(120);

void StartOnce() {
  static bool started = false;
  // config.ini and the QR pictures live in the installation folder: each
  // test process gets its own, since ctest runs them side by side.
  kit_test::StartKitInPrivateHome("orv_login_test");
  if (started) return;
  started = true;
  static AppInfo app_info;
  AppContext::Instance().appInfo = &app_info;
}

}  // namespace

std::filesystem::path DataHome() { return getenv("XDG_DATA_HOME"); }

void LoginWindowTest::SetUp() {
  StartOnce();
  ASSERT_TRUE(peer_.Start(peer::PeerOptions{}));
  ui::ServiceSettings& settings = ui::ServiceSettings::Instance();
  settings.service_host = "127.0.0.1";
  settings.rest_port = peer_.rest_port();
  settings.media_port = peer_.media_port();
  settings.ca_file = peer_.ca_file().string();
  AppContext::Instance().appInfo->user_name.clear();
  for (const auto& row : ui::LoginDateDB::Instance().SelectAllLoginData()) {
    ui::LoginDateDB::Instance().DeleteByUsername(row.username);
  }
  std::filesystem::create_directories(GetConfigIniPath().parent_path());
}

void LoginWindowTest::TearDown() {
  driver_.reset();
  for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
  ui::TestDriver::Pump();
  form_ = nullptr;
  // A request the service held open ends here; its answer finds no window.
  peer_.Stop();
  EXPECT_TRUE(ui::WaitLoginRoadsIdle(kGuard));
  ui::TestDriver::Pump();
}

ui::LoginForm* LoginWindowTest::OpenLoginForm() {
  form_ = new ui::LoginForm;
  EXPECT_NE(form_->Create(nullptr, L"账号登录", 0xCE0000, 0, true), nullptr);
  form_->CenterWindow();
  form_->ShowWindow(true, true);
  driver_ = std::make_unique<ui::TestDriver>(form_);
  ui::TestDriver::Pump();
  EXPECT_TRUE(ui::TestDriver::RunUntil(
      [this] { return !form_->IsVersionCheckPending() && !form_->IsSavedAccountsPending(); }, kGuard));
  ui::TestDriver::Pump();
  return form_;
}

bool LoginWindowTest::WaitForSignIn() {
  bool done = ui::TestDriver::RunUntil([this] { return !form_->IsSigningIn(); }, kGuard);
  ui::TestDriver::Pump();
  return done;
}

ui::RichEdit* LoginWindowTest::Edit(const std::wstring& name) const {
  return dynamic_cast<ui::RichEdit*>(form_->FindControl(name));
}

void LoginWindowTest::TypeInto(const std::wstring& name, const std::wstring& text) {
  ASSERT_TRUE(driver_->Click(name));
  driver_->Type(text);
  ui::TestDriver::Pump();
}

bool LoginWindowTest::ButtonEnabled() const { return driver_->Enabled(L"btn_login"); }

void LoginWindowTest::RememberAccount(const std::string& uid, const std::string& account,
                                      const std::string& password, const std::string& head_path) {
  ui::LoginData row;
  row.uid = uid;
  row.name = "demo";
  row.username = account;
  row.password = Md5HexLower(password);
  row.headpath = head_path;
  row.timeStamp = static_cast<std::int64_t>(std::time(nullptr));
  ASSERT_TRUE(ui::LoginDateDB::Instance().InsertLoginData(row));
}

}  // namespace login_test
