// The sign-in sequence against the local service host: refused, accepted
// (folders, databases, online report, avatar, remembered account,
// config.ini), repeated, and with a remembered account.

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "connection/login_roads.h"
#include "connection/login_test_util.h"
#include "core/app_context.h"
#include "core/config_ini.h"
#include "core/digest_util.h"
#include "core/file_size_limit_test_util.h"
#include "core/global_settings.h"
#include "core/login_date_db.h"
#include "core/path_util.h"
#include "core/user_date_db.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/ui/check_box.h"
#include "framework/ui/headless_host.h"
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
    boxes_before_ = ui::GetHeadlessPlatform()->GetMessageBoxCalls().size();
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
  // The message boxes shown with that caption since the test began.
  std::vector<ui::HeadlessPlatform::MessageBoxCall> BoxesCaptioned(const std::wstring& caption) const {
    std::vector<ui::HeadlessPlatform::MessageBoxCall> found;
    const auto& calls = ui::GetHeadlessPlatform()->GetMessageBoxCalls();
    for (std::size_t i = boxes_before_; i < calls.size(); ++i) {
      if (calls[i].caption == caption) found.push_back(calls[i]);
    }
    return found;
  }
  // The user database file of the agent with that id.
  static std::filesystem::path StoreOf(const std::string& user_id) {
    return GetAllUsersDir() / (Md5HexUpper(user_id) + kUserDatabaseSuffix);
  }
  // Counts the main windows the sign-in opens (none is made).
  void CountMainWindows() {
    AppContext::Instance().openMainWnd = [this] {
      ++main_windows_;
      return nullptr;
    };
  }
  void TearDown() override {
    AppContext::Instance().openMainWnd = nullptr;
    LoginWindowTest::TearDown();
  }

  std::size_t boxes_before_ = 0;
  int main_windows_ = 0;
};

// While it lives, folder takes no new file: it is made read-only, and as
// root passes every permission check, a test run as root drops to another
// user for this thread's file access (the UI thread's, where the store is
// opened).
class FolderTakingNoFile {
 public:
  explicit FolderTakingNoFile(std::filesystem::path folder)
      : folder_(std::move(folder)), mode_(std::filesystem::status(folder_).permissions()), root_(geteuid() == 0) {
    using std::filesystem::perms;
    std::filesystem::permissions(folder_, perms::owner_read | perms::owner_exec | perms::others_read |
                                              perms::others_exec);
    if (root_) setfsuid(65534);
  }
  ~FolderTakingNoFile() {
    if (root_) setfsuid(0);
    std::filesystem::permissions(folder_, mode_);
  }
  FolderTakingNoFile(const FolderTakingNoFile&) = delete;
  FolderTakingNoFile& operator=(const FolderTakingNoFile&) = delete;

 private:
  const std::filesystem::path folder_;
  const std::filesystem::perms mode_;
  const bool root_;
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

// The agent's store cannot be made: the sign-in stops with a message while
// the sign-in window stays, before the service hears that the agent is
// online and before any main window; once there is room it goes through
// and the store keeps what is written to it.
TEST_F(LoginSignInTest, AStoreThatCannotBeMadeStopsTheSignInUntilThereIsRoom) {
  CountMainWindows();
  const std::filesystem::path store = StoreOf("10003");
  ASSERT_FALSE(std::filesystem::exists(store)) << "no other test signs kefu03 in";
  // The agent fills the boxes once and presses 登录 again after each stop.
  Edit(L"username")->SetText(L"kefu03");
  Edit(L"password")->SetText(L"abc123");
  driver_->Click(L"is_agree");
  auto press_sign_in = [this] {
    ASSERT_TRUE(ButtonEnabled());
    driver_->Click(L"btn_login");
    ASSERT_TRUE(WaitForSignIn());
  };
  struct Case {
    const char* name;
    std::function<void()> sign_in;
  } cases[] = {
      {"a full disk",
       [&] {
         orv_test::FileSizeLimit full(1);
         press_sign_in();
       }},
      {"a folder that takes no new file",
       [&] {
         FolderTakingNoFile read_only(GetAllUsersDir());
         press_sign_in();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t boxes = BoxesCaptioned(L"错误").size();
    c.sign_in();
    const auto shown = BoxesCaptioned(L"错误");
    ASSERT_EQ(shown.size(), boxes + 1) << "the agent is told";
    EXPECT_NE(shown.back().text.find(L"数据库"), std::wstring::npos);
    EXPECT_NE(shown.back().text.find(L"磁盘"), std::wstring::npos);
    EXPECT_EQ(shown.back().owner, form_->GetHWND());
    EXPECT_TRUE(form_->IsWindowVisible());
    EXPECT_FALSE(form_->IsSigningIn());
    EXPECT_EQ(main_windows_, 0);
    EXPECT_NE(AppContext::Instance().loginForm, form_);
    EXPECT_EQ(peer_.state().AgentByLogin("kefu03")->status, "") << "the service never heard the agent is online";
    EXPECT_EQ(RowsOf("10003"), 0);
    // What the failed open left (an empty file) is no store of the agent's.
    std::error_code ignored;
    for (const char* companion : {"", "-journal", "-wal", "-shm"}) {
      std::filesystem::remove(store.string() + companion, ignored);
    }
  }

  press_sign_in();
  EXPECT_FALSE(form_->IsWindowVisible());
  EXPECT_EQ(main_windows_, 1);
  ui::UserDateDB* db = AppContext::Instance().userDateDB;
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(db->dbPath(), store.string());
  ui::RecordRow row;
  row.fromId = "20001";
  row.fromName = "顾客";
  row.destId = "10003";
  row.MsgId = "kept-after-room";
  row.content = "你好";
  row.Date = "26-01-02";
  row.Time = "10:00";
  row.timeStamp = 1767319200000;
  row.msgType = 0;
  EXPECT_TRUE(db->InsertRecord(row)) << "no \"no such table: record\"";
  EXPECT_TRUE(db->GetRecordByMsgId(L"kept-after-room"));
}

// A store made at an earlier sign-in is opened again, with what it holds,
// and takes what is written next.
TEST_F(LoginSignInTest, AStoreMadeBeforeIsUsedAgain) {
  CountMainWindows();
  ui::RecordRow row;
  row.fromId = "20001";
  row.fromName = "顾客";
  row.destId = "10002";
  row.Date = "26-01-02";
  row.Time = "10:00";
  row.msgType = 0;
  row.content = "你好";
  SignInAndWait(L"kefu02", L"123456");
  ASSERT_NE(AppContext::Instance().userDateDB, nullptr);
  row.MsgId = "kept-before";
  row.timeStamp = 1767319200000;
  ASSERT_TRUE(AppContext::Instance().userDateDB->InsertRecord(row));
  // As at the end of a run: the file is closed for every object on it.
  AppContext::Instance().userDateDB->Close();

  form_->Login("kefu02", "123456");
  ASSERT_TRUE(WaitForSignIn());
  EXPECT_TRUE(BoxesCaptioned(L"错误").empty());
  EXPECT_EQ(main_windows_, 2);
  ui::UserDateDB* db = AppContext::Instance().userDateDB;
  ASSERT_NE(db, nullptr);
  EXPECT_TRUE(db->IsOpen());
  EXPECT_TRUE(db->GetRecordByMsgId(L"kept-before"));
  row.MsgId = "kept-after";
  row.timeStamp += 1000;
  EXPECT_TRUE(db->InsertRecord(row));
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
  ASSERT_TRUE(ui::WaitLoginRoadsIdle(std::chrono::seconds(10 * nbase::kSanitizerSlowdown)));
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
