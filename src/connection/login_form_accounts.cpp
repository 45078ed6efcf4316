// The sign-in window's saved accounts: the list under the account box,
// choosing and deleting rows, and filling in a remembered account.

#include <filesystem>
#include <system_error>

#include "connection/login_form.h"
#include "connection/user_name_list_item_ui.h"
#include "core/login_date_db.h"
#include "framework/base/string_util.h"

namespace ui {

namespace {
constexpr const wchar_t* kDefaultHead = L"head_default.png";
}  // namespace

void LoginForm::ShowSavedAccounts() {
  if (!user_name_list_) return;
  if (btn_user_) btn_user_->SetBkImage(L"up_ward.png");
  user_name_list_->RemoveAll();
  int rows = 0;
  for (const LoginData& row : LoginDateDB::Instance().SelectAllLoginData()) {
    auto* item = new UserNameListItemUI;
    item->SetOwner(this);
    if (!item->InitControls(row.username, row.headpath) || !user_name_list_->Add(item)) {
      delete item;
      continue;
    }
    ++rows;
  }
  int height = rows * UserNameListItemUI::kRowHeight;
  // Fixed sizes are scaled for the display; layout runs again only when
  // the height changed.
  user_name_list_->SetFixedHeight(height, true);
}

void LoginForm::DeleteSavedAccount(const std::wstring& account) {
  LoginDateDB::Instance().DeleteByUsername(nbase::UTF16ToUTF8(account));
  ShowSavedAccounts();
}

void LoginForm::SelectSavedAccount(const std::wstring& account) {
  ApplyButtonRule(is_agree_ && is_agree_->IsSelected());
  // The text change that follows fills in the remembered password.
  if (username_) username_->SetText(account);
  if (user_name_list_) {
    user_name_list_->RemoveAll();
    user_name_list_->SetFixedHeight(0, true);
  }
  if (btn_user_) btn_user_->SetBkImage(L"down_ward.png");
  if (username_) username_->SetFocus();
}

bool LoginForm::OnUserNameChanged(EventArgs*) {
  ApplyButtonRule(agreed_);
  if (!username_ || username_->GetText().empty()) return true;
  LoginData row;
  if (!LoginDateDB::Instance().SelectLatestByUsername(nbase::UTF16ToUTF8(username_->GetText()), row)) return true;
  // A picture that is gone keeps the default head rather than a blank.
  if (login_head_image_) {
    std::error_code ec;
    bool present = !row.headpath.empty() && std::filesystem::exists(row.headpath, ec);
    login_head_image_->SetBkImage(present ? nbase::UTF8ToUTF16(row.headpath) : std::wstring(kDefaultHead));
  }
  if (password_) {
    // The row keeps the digest the sign-in sent; it stands in the box
    // masked and is sent as it is unless the agent types another password.
    remembered_digest_ = row.password;
    if (password_shown_) {
      password_->SetPassword(true);
      password_shown_ = false;
      if (view_hide_) view_hide_->SetBkImage(L"file='is_hide.png' dest='0,12,18,30'");
    }
    password_->SetText(nbase::UTF8ToUTF16(row.password));
  }
  return true;
}

}  // namespace ui
