#include "connection/user_name_list_item_ui.h"

#include <filesystem>
#include <system_error>

#include "connection/login_form.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/window_builder.h"

namespace ui {

bool UserNameListItemUI::InitControls(const std::string& account, const std::string& head_path) {
  if (!WindowBuilder::FillBox(this, ThemeSkinPath(L"login", L"user_name_Item.xml"))) {
    QLOG_ERR("login_form_ui", L"saved-account row template unusable: {0}") << WindowBuilder::GetLastError();
    return false;
  }
  std::wstring wide_account = nbase::UTF8ToUTF16(account);
  SetName(L"usernameList");
  SetUTF8DataID(account);
  Control* header = FindSubControl(L"user_header_button");
  Control* del = FindSubControl(L"btn_del");
  Control* name = FindSubControl(L"user_name");
  if (!header || !del || !name) {
    QLOG_ERR("login_form_ui", L"saved-account row template lacks a control");
    return false;
  }
  // A head picture that is not there leaves the default look.
  std::error_code ec;
  if (!head_path.empty() && std::filesystem::exists(head_path, ec)) header->SetBkImage(nbase::UTF8ToUTF16(head_path));
  name->SetText(wide_account);
  LoginForm* owner = owner_;
  del->AttachClick(ToWeakCallback([owner, wide_account](EventArgs*) {
    // The row goes with the rebuilt list: nothing of it is touched after.
    if (owner) owner->DeleteSavedAccount(wide_account);
    return false;
  }));
  AttachClick(ToWeakCallback([this, wide_account](EventArgs*) { return OnRowClicked(wide_account); }));
  return true;
}

bool UserNameListItemUI::OnRowClicked(const std::wstring& account) {
  // Choosing empties the list, which destroys this row: leave at once.
  if (owner_) owner_->SelectSavedAccount(account);
  return false;
}

}  // namespace ui
