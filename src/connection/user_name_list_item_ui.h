#pragma once
// One row of the saved-accounts list under the sign-in window's account
// box: head picture, account and a delete button.

#include <string>

#include "framework/ui/list_container_element.h"

namespace ui {

class LoginForm;

class UserNameListItemUI : public ListContainerElement {
 public:
  static constexpr int kRowHeight = 40;

  void SetOwner(LoginForm* owner) { owner_ = owner; }
  // Builds the row from "login/user_name_Item.xml" and shows the account
  // and its head picture (UTF-8). False when the template is unusable.
  bool InitControls(const std::string& account, const std::string& head_path);

 private:
  bool OnRowClicked(const std::wstring& account);

  LoginForm* owner_ = nullptr;
};

}  // namespace ui
