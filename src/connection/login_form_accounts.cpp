// The sign-in window's saved accounts: the list under the account box,
// choosing and deleting rows, and filling in a remembered account.

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "connection/login_form.h"
#include "connection/user_name_list_item_ui.h"
#include "core/login_date_db.h"
#include "framework/base/string_util.h"
#include "framework/ui/dpi_manager.h"

namespace ui {

namespace {

constexpr const wchar_t* kDefaultHead = L"head_default.png";
constexpr int kMaxVisibleRows = 4;

// What an edit put into a text: the part of after that is not the common
// beginning and end it shares with before.
std::wstring InsertedText(const std::wstring& before, const std::wstring& after) {
  std::size_t limit = std::min(before.size(), after.size());
  std::size_t head = 0;
  while (head < limit && before[head] == after[head]) ++head;
  std::size_t tail = 0;
  while (tail < limit - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
  return after.substr(head, after.size() - head - tail);
}

}  // namespace

void LoginForm::ShowSavedAccounts() {
  if (!user_name_list_) return;
  accounts_open_ = true;
  if (btn_user_) btn_user_->SetBkImage(L"up_ward.png");
  user_name_list_->RemoveAll();
  int rows = 0;
  // Until the database is open (its worker is still deriving the key) there
  // is nothing to list, and asking would hold the UI thread.
  std::vector<LoginData> saved;
  if (LoginDateDB::InstanceOpen()) saved = LoginDateDB::Instance().SelectAllLoginData();
  for (const LoginData& row : saved) {
    auto* item = new UserNameListItemUI;
    item->SetOwner(this);
    if (!item->InitControls(row.username, row.headpath) || !user_name_list_->Add(item)) {
      delete item;
      continue;
    }
    ++rows;
  }
  // More rows scroll: the list stays within the page it drops over.
  int height = DpiManager::GetInstance()->ScaleInt(std::min(rows, kMaxVisibleRows) * UserNameListItemUI::kRowHeight);
  // Layout runs again only when the height changed.
  user_name_list_->SetFixedHeight(rows == 0 ? 0 : DropDownHeight(height), false);
}

int LoginForm::DropDownHeight(int rows_height) const {
  // A list whose lower edge fell inside a control of the page would show
  // that control cut in half: it reaches down to the control's edge instead.
  Box* page = user_name_list_->GetParent();
  if (!page) return rows_height;
  int top = user_name_list_->GetPos().top;
  int bottom = top + rows_height;
  for (Control* control : page->GetItems()) {
    if (control == user_name_list_ || !control->IsVisible() || control->IsFloat()) continue;
    const UiRect& rect = control->GetPos();
    if (rect.top < bottom && bottom < rect.bottom) bottom = rect.bottom;
  }
  return bottom - top;
}

void LoginForm::HideSavedAccounts() {
  accounts_open_ = false;
  if (user_name_list_) {
    user_name_list_->RemoveAll();
    user_name_list_->SetFixedHeight(0, true);
  }
  if (btn_user_) btn_user_->SetBkImage(L"down_ward.png");
}

bool LoginForm::HitsSavedAccounts(CPoint pt) const {
  return (user_name_list_ && user_name_list_->GetPos().IsPointIn(pt)) ||
         (btn_user_ && btn_user_->GetPos().IsPointIn(pt));
}

void LoginForm::DeleteSavedAccount(const std::wstring& account) {
  if (!LoginDateDB::InstanceOpen()) return;
  LoginDateDB::Instance().DeleteByUsername(nbase::UTF16ToUTF8(account));
  if (!remembered_account_.empty() && account == remembered_account_) ForgetRememberedAccount();
  ShowSavedAccounts();
}

void LoginForm::SelectSavedAccount(const std::wstring& account) {
  ApplyButtonRule(is_agree_ && is_agree_->IsSelected());
  // The text change that follows fills in the remembered password.
  if (username_) username_->SetText(account);
  HideSavedAccounts();
  if (username_) username_->SetFocus();
}

bool LoginForm::OnUserNameChanged(EventArgs*) {
  ApplyButtonRule(agreed_);
  // The open's end looks the text up again.
  if (!username_ || !LoginDateDB::InstanceOpen()) return true;
  std::wstring account = username_->GetText();
  LoginData row;
  if (!account.empty() && LoginDateDB::Instance().SelectLatestByUsername(nbase::UTF16ToUTF8(account), row,
                                                                          LoginDateDB::MissLog::kQuiet)) {
    FillRememberedAccount(account, row);
  } else if (!remembered_account_.empty()) {
    // The box names someone else now: what was filled in for the remembered
    // account must not sign them in.
    ForgetRememberedAccount();
  }
  return true;
}

void LoginForm::FillRememberedAccount(const std::wstring& account, const LoginData& row) {
  remembered_account_ = account;
  // A picture that is gone keeps the default head rather than a blank.
  if (login_head_image_) {
    std::error_code ec;
    bool present = !row.headpath.empty() && std::filesystem::exists(row.headpath, ec);
    login_head_image_->SetBkImage(present ? nbase::UTF8ToUTF16(row.headpath) : std::wstring(kDefaultHead));
  }
  if (!password_) return;
  // The row keeps the digest the sign-in sent. A fixed mask stands for it in
  // the box, and it is sent as it is unless the agent types another password.
  remembered_digest_ = row.password;
  if (password_shown_) {
    password_->SetPassword(true);
    password_shown_ = false;
    if (view_hide_) view_hide_->SetBkImage(L"file='is_hide.png' dest='0,12,18,30'");
  }
  password_->SetText(kRememberedMask);
}

void LoginForm::ForgetRememberedAccount() {
  remembered_account_.clear();
  if (login_head_image_) login_head_image_->SetBkImage(kDefaultHead);
  bool mask_stands = HoldsRememberedDigest();
  remembered_digest_.clear();
  // A password the agent typed stays; only the mask goes.
  if (mask_stands && password_) password_->SetText(L"");
  ApplyButtonRule(agreed_);
}

void LoginForm::ReplaceRememberedMask() {
  if (remembered_digest_.empty() || !password_) return;
  std::wstring text = password_->GetText();
  if (text == kRememberedMask) return;
  // The agent edited the mask: what they typed replaces it whole.
  remembered_digest_.clear();
  password_->SetText(InsertedText(kRememberedMask, text));
}

}  // namespace ui
