// The sign-in sequence: from the sign-in button to a signed-in agent with
// its databases, folders, online state, avatar and remembered account.

#include <ctime>
#include <memory>

#include "connection/http_session.h"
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
#include "framework/base/trace.h"
#include "framework/ui/language_table.h"
#include "platform/app_folders.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "login_form_ui";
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

void LoginForm::Login(std::string account, std::string password, bool password_is_digest) {
  AppContext& context = AppContext::Instance();
  // Nothing else refers to an earlier attempt's record by now.
  auto fresh = std::make_unique<UserInfo>();
  context.userInfo = fresh.get();
  g_user_info = std::move(fresh);

  GlobalSettings& settings = GlobalSettings::Instance();
  settings.SetLoginName(account);
  settings.password = password;

  int result = password_is_digest ? http_client_->LoginWithDigest(account, password)
                                  : http_client_->Login(account, password);
  UserInfo* user = context.userInfo;
  settings.userKey = Md5HexUpper(nbase::UTF16ToUTF8(user->userId));

  if (result == -1) {
    if (login_error_tip_) login_error_tip_->SetText(user->info);
    return;
  }
  if (result != 1) {
    // No answer or one we cannot read: say so rather than nothing.
    ShowErrorTip(LanguageTable::GetInstance()->GetStringViaID(L"STRID_LOGIN_FORM_TIP_LOGIN_FAILED"));
    return;
  }

  std::string user_id = nbase::UTF16ToUTF8(user->userId);
  auto user_db = std::make_unique<UserDateDB>();
  context.userDateDB = user_db.get();
  g_user_date_db = std::move(user_db);
  context.userDateDB->SetUserInfo(user);
  nbase::Trace("userId: " + user_id);

  std::filesystem::path account_dir = GetUserDataPath(user->userId);
  platform::CreateFolderPrivate(account_dir);
  for (const char* folder : kAccountFolders) platform::CreateFolderPrivate(account_dir / folder);

  UserDateDB::Instance();
  http_client_->SetUserStatus(0, "1");

  std::string avatar = nbase::UTF16ToUTF8(user->avatar);
  std::filesystem::path head_path = account_dir / "Head" / (AvatarFileStem(avatar) + ".jpg");
  URLDownload(baseUrl + avatar, nbase::UTF8ToUTF16(head_path.string()));
  user->headPath = nbase::UTF8ToUTF16(head_path.string());

  // The row keeps what the sign-in sent, never the password as typed.
  LoginData row;
  row.uid = user_id;
  row.name = nbase::UTF16ToUTF8(user->nickname);
  row.username = account;
  row.password = password_is_digest ? password : Md5HexLower(password);
  row.headpath = head_path.string();
  row.mapid = 0;
  row.timeStamp = static_cast<std::int64_t>(std::time(nullptr));
  LoginDateDB& login_db = LoginDateDB::Instance();
  login_db.InsertLoginData(row);
  login_db.UpdateLoginData(row.uid, row);

  context.loginForm = this;
  ShowWindow(false, false);
  main_wnd_ = context.openMainWnd ? context.openMainWnd() : nullptr;

  SaveConfigIni(user->userId);
}

}  // namespace ui
