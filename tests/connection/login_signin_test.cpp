// The sign-in sequence against the local service host: refused, accepted
// (folders, databases, online report, avatar, remembered account,
// config.ini), repeated, and with a remembered account.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "connection/login_roads.h"
#include "connection/login_test_util.h"
#include "core/app_context.h"
#include "core/config_ini.h"
#include "core/digest_util.h"
#include "core/global_settings.h"
#include "core/login_date_db.h"
#include "core/path_util.h"
#include "core/user_date_db.h"
#include "framework/ui/check_box.h"
#include "framework/base/string_util.h"
#include "framework/ui/language_table.h"
#include "peer/peer_state.h"
#include "platform/ini_file.h"

namespace {

using login_test::LoginWindowTest;

constexpr const char* kLoginPath = "/lumora/mall/kefu/login";

class LoginSignInTest : public LoginWindowTest {
 protected:
  void SetUp() override {
    LoginWindowTest::SetUp();
    OpenLoginForm();
  }
  void SignInAs(const std::wstring& account, const std::wstring& password) {
    Edit(L"username")->SetText(account);
    Edit(L"password")->SetText(password);
    driver_->Click(L"is_agree");
    ASSERT_TRUE(ButtonEnabled());
    driver_->Click(L"btn_login");
    ui::TestDriver::Pump();
  }
  // The same, leaving the sign-in to run.
  void SignInAndWait(const std::wstring& account, const std::wstring& password) {
    SignInAs(account, password);
    ASSERT_TRUE(WaitForSignIn());
  }
  // The service takes the sign-in's request and answers nothing until it
  // stops.
  void HoldSignIns() {
    peer::ScriptedFault fault;
    fault.fault = peer::ReplyFault::kHoldOpen;
    fault.path_prefix = kLoginPath;
    peer_.state().AddFault(fault);
  }
  bool RequestArrived() {
    return ui::TestDriver::RunUntil([this] { return peer_.state().CountRequests(kLoginPath) == 1; });
  }
  // A sign-in window whose version check found an update; the update
  // prompt.
  ui::Window* UpdatePrompt() {
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
    peer::PeerVersion version;
    version.code = "2";
    peer_.state().SetVersion(version);
    OpenLoginForm();
    return login_test::FindWindow(L"CUpdataTipWndUI");
  }
  bool Agreed() const { return dynamic_cast<ui::CheckBox*>(form_->FindControl(L"is_agree"))->IsSelected(); }
  int RowsOf(const std::string& uid) {
    int rows = 0;
    for (const auto& row : ui::LoginDateDB::Instance().SelectAllLoginData()) rows += row.uid == uid;
    return rows;
  }
};

TEST(AvatarStemTest, NamesTheLocalFile) {
  struct Case {
    const char* avatar;
    const char* stem;
  };
  const Case cases[] = {
      {"/upload/head/a1b2.png", "a1b2"}, {"/files/photo", "photo"}, {"", ""},
      {"nofolder.png", ""},              {"/a.b/c.d.png", "c.d"},   {"/dir/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.avatar);
    EXPECT_EQ(ui::AvatarFileStem(c.avatar), c.stem);
  }
}

TEST_F(LoginSignInTest, RefusalShowsTheServiceTextAndChangesNothingElse) {
  peer_.state().SetRefuseLogin(true, "账号已被停用");
  SignInAndWait(L"kefu03", L"abc123");
  EXPECT_EQ(driver_->Text(L"login_error_tip"), L"账号已被停用");
  EXPECT_TRUE(form_->IsWindowVisible());
  EXPECT_FALSE(std::filesystem::exists(GetUserDataPath(L"10003")));
  EXPECT_EQ(RowsOf("10003"), 0);
  EXPECT_EQ(GlobalSettings::Instance().userKey, Md5HexUpper(""));
  EXPECT_EQ(GlobalSettings::Instance().password, "") << "nothing keeps the password after the sign-in";
}

TEST_F(LoginSignInTest, UnreadableAnswerShowsATip) {
  peer::ScriptedFault fault;
  fault.fault = peer::ReplyFault::kNoBrace;
  fault.path_prefix = kLoginPath;
  peer_.state().AddFault(fault);
  SignInAndWait(L"kefu01", L"123456");
  EXPECT_EQ(driver_->Text(L"login_error_tip"),
            ui::LanguageTable::GetInstance()->GetStringViaID(L"STRID_LOGIN_FORM_TIP_LOGIN_FAILED"));
  EXPECT_TRUE(form_->IsWindowVisible());
}

TEST_F(LoginSignInTest, AcceptedSignInPreparesTheAgent) {
  SignInAndWait(L"kefu01", L"123456");
  AppContext& context = AppContext::Instance();
  ASSERT_NE(context.userInfo, nullptr);
  EXPECT_EQ(context.userInfo->userId, L"10001");
  EXPECT_EQ(context.loginForm, form_);
  EXPECT_FALSE(form_->IsWindowVisible());
  EXPECT_EQ(GlobalSettings::Instance().userKey, Md5HexUpper("10001"));
  EXPECT_EQ(GlobalSettings::Instance().loginName, "kefu01");
  EXPECT_EQ(GlobalSettings::Instance().password, "") << "nothing keeps the password after the sign-in";

  // Per-account folders, private to the user.
  std::filesystem::path home = GetUserDataPath(L"10001");
  EXPECT_EQ(home.filename(), Md5HexUpper("10001"));
  for (const char* sub : {"", "Head", "Audio", "File", "Image", "Vedio", "Screenshot", "Thumb", "Order"}) {
    SCOPED_TRACE(sub);
    struct stat st {};
    ASSERT_EQ(stat((home / sub).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }

  // The user database of the account, and the service told it is online.
  ASSERT_NE(context.userDateDB, nullptr);
  EXPECT_TRUE(std::filesystem::exists(context.userDateDB->dbPath()));
  auto agent = peer_.state().AgentByLogin("kefu01");
  ASSERT_TRUE(agent.has_value());
  EXPECT_EQ(agent->status, "1");

  // The avatar, fetched over https from the media server.
  std::filesystem::path head = home / "Head" / "kefu01.jpg";
  EXPECT_EQ(context.userInfo->headPath, nbase::UTF8ToUTF16(head.string()));
  ASSERT_TRUE(std::filesystem::exists(head));
  EXPECT_GT(std::filesystem::file_size(head), 0u);

  // The remembered account keeps the digest, not the password.
  ui::LoginData row;
  ASSERT_TRUE(ui::LoginDateDB::Instance().SelectByUid("10001", row));
  EXPECT_EQ(row.username, "kefu01");
  EXPECT_EQ(row.password, Md5HexLower("123456"));
  EXPECT_EQ(row.headpath, head.string());
  EXPECT_EQ(row.name, agent->nickname);

  // config.ini carries the account and the device.
  std::filesystem::path ini = GetConfigIniPath();
  EXPECT_FALSE(platform::GetPrivateProfileString(L"config", L"LastLoginId", L"", ini).empty());
  EXPECT_EQ(platform::GetPrivateProfileString(L"config", L"pass_ward", L"", ini), L"");
}

TEST_F(LoginSignInTest, RefusedThenAcceptedInTheSameWindow) {
  peer_.state().SetRefuseLogin(true, "密码错误");
  SignInAndWait(L"kefu02", L"wrong");
  EXPECT_EQ(driver_->Text(L"login_error_tip"), L"密码错误");
  peer_.state().SetRefuseLogin(false);
  Edit(L"password")->SetText(L"123456");
  driver_->Click(L"btn_login");
  ASSERT_TRUE(WaitForSignIn());
  EXPECT_FALSE(form_->IsWindowVisible());
  EXPECT_EQ(AppContext::Instance().userInfo->userId, L"10002");
  EXPECT_EQ(RowsOf("10002"), 1);
}

TEST_F(LoginSignInTest, TwoSignInsKeepOneRowPerUserId) {
  SignInAndWait(L"kefu01", L"123456");
  ui::LoginData first;
  ASSERT_TRUE(ui::LoginDateDB::Instance().SelectByUid("10001", first));
  // The sign-in after it, as the next start of the client would make it.
  form_->Login("kefu01", "123456");
  ASSERT_TRUE(WaitForSignIn());
  EXPECT_EQ(RowsOf("10001"), 1);
  ui::LoginData second;
  ASSERT_TRUE(ui::LoginDateDB::Instance().SelectByUid("10001", second));
  EXPECT_GE(second.timeStamp, first.timeStamp);
}

TEST_F(LoginSignInTest, RememberedAccountSendsItsStoredDigest) {
  SignInAndWait(L"kefu01", L"123456");
  for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
  ui::TestDriver::Pump();
  peer_.state().ClearRequests();

  AppContext::Instance().appInfo->user_name = L"kefu01";
  OpenLoginForm();
  EXPECT_EQ(Edit(L"username")->GetText(), L"kefu01");
  EXPECT_EQ(Edit(L"password")->GetText().size(), 8u) << "the remembered digest stands as a short mask";
  driver_->Click(L"is_agree");
  driver_->Click(L"btn_login");
  ASSERT_TRUE(WaitForSignIn());
  auto seen = peer_.state().LastRequest(kLoginPath);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->FormValue("passwd").value_or(""), Md5HexLower("123456"));
  EXPECT_FALSE(form_->IsWindowVisible()) << "accepted";
  ui::LoginData row;
  ASSERT_TRUE(ui::LoginDateDB::Instance().SelectByUid("10001", row));
  EXPECT_EQ(row.password, Md5HexLower("123456"));
}

// Without a main window nobody is signed in to leave: the update closes
// the prompt and the sign-in window, which ends the client.
TEST_F(LoginSignInTest, UpdateWithoutAMainWindowClosesThePromptAndTheSignInWindow) {
  ui::Window* prompt = UpdatePrompt();
  ASSERT_NE(prompt, nullptr);
  HWND login_window = form_->GetHWND();
  ui::TestDriver prompt_driver(prompt);
  ASSERT_TRUE(prompt_driver.Click(L"updata"));
  EXPECT_FALSE(prompt_driver.Enabled(L"updata")) << "the prompt takes no second click";
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return !ui::IsWindow(login_window); }));
  EXPECT_EQ(login_test::CountWindows(L"CUpdataTipWndUI"), 0);
  form_ = nullptr;
}

TEST_F(LoginSignInTest, SilentServiceLeavesTheWindowWorkingAndInputIsNotReplayed) {
  HoldSignIns();
  SignInAs(L"kefu01", L"123456");
  ASSERT_TRUE(RequestArrived());
  EXPECT_TRUE(form_->IsSigningIn());
  EXPECT_FALSE(ButtonEnabled());
  EXPECT_EQ(driver_->Text(L"btn_login"), L"登录中…");

  // The window takes the click now: the agreement is unticked at once.
  ASSERT_TRUE(driver_->Click(L"is_agree"));
  EXPECT_FALSE(Agreed());
  // Neither Return nor a direct call starts a second sign-in meanwhile.
  driver_->Click(L"is_agree");
  EXPECT_FALSE(ButtonEnabled()) << "登录 stays off while the sign-in runs";
  driver_->Click(L"password");
  driver_->Key(VK_RETURN);
  form_->DoLogin();
  driver_->Click(L"is_agree");
  ui::TestDriver::Pump();
  EXPECT_FALSE(Agreed());
  EXPECT_EQ(peer_.state().CountRequests(kLoginPath), 1u);

  // The service goes away; the answer is a failure, and nothing the agent
  // did while waiting happens a second time.
  peer_.Stop();
  ASSERT_TRUE(WaitForSignIn());
  EXPECT_FALSE(Agreed()) << "the clicks are not replayed";
  EXPECT_EQ(driver_->Text(L"btn_login"), L"登 录");
  EXPECT_FALSE(ButtonEnabled()) << "the agreement was taken back";
  EXPECT_TRUE(form_->IsWindowVisible());
  EXPECT_EQ(driver_->Text(L"login_error_tip"),
            ui::LanguageTable::GetInstance()->GetStringViaID(L"STRID_LOGIN_FORM_TIP_LOGIN_FAILED"));
  EXPECT_EQ(GlobalSettings::Instance().password, "");
}

TEST_F(LoginSignInTest, ClosingDuringASignInDropsItsLateAcceptance) {
  peer::ScriptedFault fault;
  fault.fault = peer::ReplyFault::kSlowReply;
  fault.delay_ms = 300;
  fault.path_prefix = kLoginPath;
  peer_.state().AddFault(fault);
  SignInAs(L"kefu01", L"123456");
  HWND window = form_->GetHWND();
  ui::PostMessage(window, WM_CLOSE, 0, 0);
  ui::TestDriver::Pump();
  EXPECT_FALSE(ui::IsWindow(window));
  EXPECT_EQ(GlobalSettings::Instance().password, "") << "the sign-in the close cut short keeps no password";
  form_ = nullptr;
  driver_.reset();

  // The service accepts after the window is gone: none of the steps after
  // the answer run.
  ASSERT_TRUE(ui::WaitLoginRoadsIdle(std::chrono::seconds(10)));
  ui::TestDriver::Pump();
  EXPECT_EQ(peer_.state().CountRequests(kLoginPath), 1u);
  EXPECT_EQ(RowsOf("10001"), 0);
  EXPECT_EQ(AppContext::Instance().loginForm, nullptr);
  EXPECT_EQ(peer_.state().AgentByLogin("kefu01")->status, "") << "no online report for a closed window";
}

TEST_F(LoginSignInTest, ANewWindowDoesNotSignInOverAClosedWindowsRequest) {
  HoldSignIns();
  SignInAs(L"kefu01", L"123456");
  ASSERT_TRUE(RequestArrived());
  for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
  ui::TestDriver::Pump();
  UserInfo* held = AppContext::Instance().userInfo;

  // The request still fills the agent's record: the next window's sign-in
  // leaves that record and the road alone.
  OpenLoginForm();
  SignInAs(L"kefu02", L"123456");
  EXPECT_FALSE(form_->IsSigningIn());
  EXPECT_EQ(AppContext::Instance().userInfo, held);
  EXPECT_EQ(peer_.state().CountRequests(kLoginPath), 1u);
}

}  // namespace
