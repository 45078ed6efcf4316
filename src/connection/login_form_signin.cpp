// The sign-in sequence: from the sign-in button to a signed-in agent with
// its databases, folders, online state, avatar and remembered account.

#include <ctime>
#include <memory>

#include "connection/http_client.h"
#include "connection/http_session.h"
#include "connection/login_roads.h"
#include "connection/login_form.h"
#include "core/app_context.h"
#include "core/config_ini.h"
#include "core/digest_util.h"
#include "core/global_settings.h"
#include "core/login_date_db.h"
#include "core/path_util.h"
#include "core/url_download.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "framework/base/trace.h"
#include "framework/ui/language_table.h"
#include "framework/ui/window_host.h"
#include "platform/app_folders.h"
#include "platform/download.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "login_form_ui";
constexpr const wchar_t* kSigningInText = L"登录中…";
constexpr const wchar_t* kStoreUnavailableText = L"无法创建或打开本账号的数据库（磁盘已满或无法写入），请清理磁盘后重新登录。";
constexpr const wchar_t* kErrorCaption = L"错误";
constexpr const char* kAccountFolders[] = {"Head", "Audio", "File", "Image", "Vedio", "Screenshot", "Thumb", "Order"};

// The records this sequence made; AppContext points at the latest. Slots
// filled by others are never freed here.
std::unique_ptr<UserInfo> g_user_info;
std::unique_ptr<UserDateDB> g_user_date_db;

}  // namespace

std::string AvatarFileStem(const std::string& avatar) {
  std::size_t slash = avatar.rfind('/');
  if (slash == std::string::npos) return std::string();
  std::string last = avatar.substr(slash + 1);
  std::size_t dot = last.rfind('.');
  return dot == std::string::npos ? last : last.substr(0, dot);
}

// What one sign-in carries from step to step.
struct LoginForm::SignInRequest {
  std::string account;
  std::string password;
  bool password_is_digest = false;
};

std::shared_ptr<HttpClient> LoginForm::NewClient() const {
  // Made on the UI thread, where it copies the process-wide host.
  auto client = std::make_shared<HttpClient>();
  client->host = service_host_;
  client->port = rest_port_;
  return client;
}

void LoginForm::Login(std::string account, std::string password, bool password_is_digest) {
  // A request of an earlier window may still be filling the agent's record
  // on the road: that record must not be replaced under it.
  if (signing_in_ || LoginRoadBusy(LoginRoad::kSignIn)) return;
  // A sign-in before the window's first picture (a quick agent, a script)
  // opens the login database on a worker: the TLS library is set up before
  // it. Every sign-in fetches the avatar on a worker: so is the transfer
  // library, here, on the UI thread.
  StartServiceWork();
  platform::InitTransferLibraries();
  AppContext& context = AppContext::Instance();
  // Nothing else refers to an earlier attempt's record by now. The request
  // fills this one on the sign-in road; the UI thread leaves it alone until
  // the answer is back.
  auto fresh = std::make_unique<UserInfo>();
  context.userInfo = fresh.get();
  g_user_info = std::move(fresh);

  GlobalSettings& settings = GlobalSettings::Instance();
  settings.SetLoginName(account);
  settings.password = password;
  ShowSigningIn();

  SignInRequest request{std::move(account), std::move(password), password_is_digest};
  auto answered = ToWeakCallback([this, request](int result) { OnSignInAnswered(request, result); });
  bool posted = PostToLoginRoad(LoginRoad::kSignIn, [client = NewClient(), request, answered] {
    int result = request.password_is_digest ? client->LoginWithDigest(request.account, request.password)
                                            : client->Login(request.account, request.password);
    nbase::ThreadManager::PostTask(nbase::kThreadUI, [answered, result] { answered(result); });
  });
  if (!posted) OnSignInAnswered(request, 0);
}

void LoginForm::ShowSigningIn() {
  signing_in_ = true;
  if (!btn_login_) return;
  login_button_text_ = btn_login_->GetText();
  btn_login_->SetEnabled(false);
  btn_login_->SetText(kSigningInText);
}

void LoginForm::EndSignIn() {
  signing_in_ = false;
  // Nothing reads the password after the request; it should not stay in
  // memory for the life of the process.
  GlobalSettings::Instance().password.clear();
  if (btn_login_ && !login_button_text_.empty()) btn_login_->SetText(login_button_text_);
  ApplyButtonRule(agreed_);
}

void LoginForm::OnSignInAnswered(const SignInRequest& request, int result) {
  AppContext& context = AppContext::Instance();
  UserInfo* user = context.userInfo;
  GlobalSettings::Instance().userKey = Md5HexUpper(nbase::UTF16ToUTF8(user->userId));

  if (result == -1) {
    if (login_error_tip_) login_error_tip_->SetText(user->info);
    EndSignIn();
    return;
  }
  if (result != 1) {
    // No answer or one we cannot read: say so rather than nothing.
    ShowErrorTip(LanguageTable::GetInstance()->GetStringViaID(L"STRID_LOGIN_FORM_TIP_LOGIN_FAILED"));
    EndSignIn();
    return;
  }

  std::string user_id = nbase::UTF16ToUTF8(user->userId);
  auto user_db = std::make_unique<UserDateDB>();
  if (!user_db->IsOpen()) {
    // Without its store the agent would work a whole session in which
    // nothing is kept or receipted: the sign-in stops here, before the
    // service hears the agent is online, and may be made again once there
    // is room.
    QLOG_ERR(kLogSource, L"user database {0} cannot be opened or created: the sign-in stops") << user_db->dbPath();
    user_db.reset();
    EndSignIn();
    // Last: the box's loop may close this window.
    MessageBoxW(GetHWND(), kStoreUnavailableText, kErrorCaption, MB_OK | MB_ICONERROR);
    return;
  }
  context.userDateDB = user_db.get();
  g_user_date_db = std::move(user_db);
  context.userDateDB->SetUserInfo(user);
  nbase::Trace("userId: " + user_id);

  std::filesystem::path account_dir = GetUserDataPath(user->userId);
  platform::CreateFolderPrivate(account_dir);
  for (const char* folder : kAccountFolders) platform::CreateFolderPrivate(account_dir / folder);

  UserDateDB::Instance();

  // The online report and the avatar are requests too: the sign-in road
  // runs them, and the window finishes when they are done.
  std::string avatar = nbase::UTF16ToUTF8(user->avatar);
  std::string head_path = (account_dir / "Head" / (AvatarFileStem(avatar) + ".jpg")).string();
  std::string avatar_url = baseUrl + avatar;
  auto finished = ToWeakCallback([this, request, head_path] { FinishSignIn(request, head_path); });
  bool posted = PostToLoginRoad(LoginRoad::kSignIn, [client = NewClient(), avatar_url, head_path, finished] {
    client->SetUserStatus(0, "1");
    URLDownload(avatar_url, nbase::UTF8ToUTF16(head_path));
    nbase::ThreadManager::PostTask(nbase::kThreadUI, finished);
  });
  if (!posted) FinishSignIn(request, head_path);
}

void LoginForm::FinishSignIn(const SignInRequest& request, const std::string& head_path) {
  AppContext& context = AppContext::Instance();
  UserInfo* user = context.userInfo;
  user->headPath = nbase::UTF8ToUTF16(head_path);

  // The row keeps what the sign-in sent, never the password as typed.
  LoginData row;
  row.uid = nbase::UTF16ToUTF8(user->userId);
  row.name = nbase::UTF16ToUTF8(user->nickname);
  row.username = request.account;
  row.password = request.password_is_digest ? request.password : Md5HexLower(request.password);
  row.headpath = head_path;
  row.mapid = 0;
  row.timeStamp = static_cast<std::int64_t>(std::time(nullptr));
  LoginDateDB& login_db = LoginDateDB::Instance();
  login_db.InsertLoginData(row);
  login_db.UpdateLoginData(row.uid, row);

  context.loginForm = this;
  EndSignIn();
  ShowWindow(false, false);
  main_wnd_ = context.openMainWnd ? context.openMainWnd() : nullptr;

  SaveConfigIni(user->userId);
}

}  // namespace ui
