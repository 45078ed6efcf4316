#pragma once
// The first window of the client: account and password, the agreements,
// the saved accounts under the account box and a QR page. It points the
// client at the service, runs the version check (which may open the update
// prompt) and, once both boxes are filled and the agreements accepted,
// signs the agent in. Closing it ends the client.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/button.h"
#include "framework/ui/check_box.h"
#include "framework/ui/label.h"
#include "framework/ui/list_box.h"
#include "framework/ui/option.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/tab_box.h"
#include "framework/ui/window_impl_base.h"

class HttpClient;

namespace ui {

class MainWnd;

// The account and password boxes.
using LoginEdit = RichEdit;

// What the version check made of the service's answer.
enum class VersionCheckResult {
  kNetworkFailure,  // no answer, or the request failed
  kInvalidReply,    // an answer without JSON
  kNoUpdate,        // anything else that asks for no update
  kUpdate,          // a version above the client's own
};

// The decision of the version check on a whole HTTP reply; for kUpdate the
// version record (JSON text of "data"."info") goes to record.
VersionCheckResult ParseVersionReply(const std::wstring& reply, std::string* record);

// The file stem of the agent's avatar: the address after its last "/",
// cut before the last "." of that part; empty when there is no "/".
std::string AvatarFileStem(const std::string& avatar);

struct LoginData;

class LoginForm : public WindowImplBase {
 public:
  // Eight dots stand for a remembered digest, whatever its length.
  static constexpr const wchar_t* kRememberedMask = L"********";
  static constexpr int kClientVersion = 1;
  static constexpr UINT kQrCodeTimerId = 14;
  static constexpr UINT kQrCodeTimerMs = 180000;

  LoginForm();
  ~LoginForm() override;

  std::wstring GetSkinFolder() override { return L"login"; }
  std::wstring GetSkinFile() override { return L"login.xml"; }
  std::wstring GetWindowClassName() const override { return L"LoginForm"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;

  // Checks the two boxes, then signs in.
  void DoLogin();
  // The sign-in sequence (login_form_signin.cpp). account trimmed and in
  // small letters; password as typed and trimmed, or, with
  // password_is_digest, the digest remembered for the account. The requests
  // run on the sign-in road; the steps after them come back to this window.
  void Login(std::string account, std::string password, bool password_is_digest = false);
  // Shows text in the tip line after the current handler has returned.
  void ShowErrorTip(const std::wstring& text);
  void ShowQrCode();
  void RunVersionCheck();

  // Saved accounts (login_form_accounts.cpp).
  void ShowSavedAccounts();
  // Closes the list (the arrow again, Esc, a click elsewhere, a choice).
  void HideSavedAccounts();
  void SelectSavedAccount(const std::wstring& account);
  void DeleteSavedAccount(const std::wstring& account);

  // True from the click on 登录 until the window has handled the answer.
  bool IsSigningIn() const { return signing_in_; }
  bool IsVersionCheckPending() const { return version_check_pending_; }
  // True until the login database's open has come back to the window.
  bool IsSavedAccountsPending() const { return saved_accounts_pending_; }

  MainWnd* GetMainWnd() const { return main_wnd_; }

 private:
  bool OnEditNotify(EventArgs* args);
  bool OnClicked(EventArgs* args);
  bool OnUserNameChanged(EventArgs* args);
  bool OnPasswordChanged(EventArgs* args);
  bool OnUserButtonSelected(EventArgs* args);
  bool OnUserButtonKillFocus(EventArgs* args);
  bool OnAgreeSelected(EventArgs* args);
  bool OnAgreeUnselected(EventArgs* args);
  bool OnAgreementLabelClicked(EventArgs* args);
  bool TogglePasswordView(EventArgs* args);
  bool OpenServiceAgreement(EventArgs* args);
  bool OpenPrivacyAgreement(EventArgs* args);
  void SwitchTab(EventArgs* args);

  void FindControls();
  void BindHandlers();
  void OpenDayLog();
  // Keys and clicks the form takes before its controls: Tab, Return, and
  // what closes the saved accounts. True when the input was used up.
  bool OnFormInput(UINT msg, WPARAM wparam, LPARAM lparam);
  // The controls Tab walks, in order.
  std::vector<Control*> KeyboardOrder() const;
  bool IsInKeyboardOrder(Control* control) const;
  void MoveFocusInOrder(bool forward);
  void FocusFirstBox();
  // Return signs in once the agreements are accepted, and asks for them
  // before.
  void OnReturnKey();
  void FilterPassword();
  // btn_login is enabled exactly when both boxes hold text and the
  // agreements are accepted.
  void ApplyButtonRule(bool accepted);
  void OpenAgreementPage(const char* path);
  // A remembered digest stands in the password box until the agent edits
  // it; it is never shown in clear.
  bool HoldsRememberedDigest() const;
  // The remembered account in the box (login_form_accounts.cpp): its head
  // picture, and a fixed mask in the password box standing for its digest.
  void FillRememberedAccount(const std::wstring& account, const LoginData& row);
  void ForgetRememberedAccount();
  // The list's height for rows of that many pixels, so that it ends
  // between the page's controls.
  int DropDownHeight(int rows_height) const;
  // The point is on the open list or on its arrow.
  bool HitsSavedAccounts(CPoint pt) const;
  void ReplaceRememberedMask();
  // Opens the login database on its worker; the remembered account of the
  // last sign-in is filled in when the open ends.
  void OpenSavedAccounts();
  void OnSavedAccountsOpen(bool open);
  // Sets the TLS library up, then starts the version check and the login
  // database's open: once, after the first picture or at a sign-in made
  // before it, whichever comes first.
  void StartServiceWork();
  // The account of the last sign-in, filled in as typed.
  void FillStartAccount();
  void OpenUpdatePrompt(const std::string& record);
  void OnVersionAnswered(const std::wstring& reply);

  // A client for one request on a road, pointed where this window's go.
  std::shared_ptr<HttpClient> NewClient() const;
  // The sign-in's steps after each answer (login_form_signin.cpp).
  struct SignInRequest;
  void OnSignInAnswered(const SignInRequest& request, int result);
  void FinishSignIn(const SignInRequest& request, const std::string& head_path);
  // 登录 shows that a sign-in runs, and takes no click meanwhile.
  void ShowSigningIn();
  // The sign-in has ended, one way or the other.
  void EndSignIn();

  MainWnd* main_wnd_ = nullptr;
  LoginEdit* username_ = nullptr;
  LoginEdit* nickname_ = nullptr;
  LoginEdit* password_ = nullptr;
  Label* login_error_tip_ = nullptr;
  Control* login_head_image_ = nullptr;
  Button* btn_login_ = nullptr;
  Button* view_hide_ = nullptr;
  CheckBox* is_agree_ = nullptr;
  // Where the window's requests go (the service host and REST port).
  std::string service_host_;
  uint16_t rest_port_ = 0;
  TabBox* login_tabbox_ = nullptr;
  Control* account_login_ = nullptr;
  Control* qrcode_login_ = nullptr;
  Control* qrcode_ = nullptr;
  ListBox* user_name_list_ = nullptr;
  Option* btn_user_ = nullptr;
  Control* a_agreement_ = nullptr;
  Control* service_agreement_ = nullptr;
  Control* c_agreement_ = nullptr;
  Control* privacy_agreement_ = nullptr;

  bool password_shown_ = false;
  bool agreed_ = false;
  bool filtering_password_ = false;
  bool signing_in_ = false;
  std::wstring login_button_text_;
  bool version_check_pending_ = false;
  bool saved_accounts_pending_ = false;
  bool service_work_started_ = false;
  bool accounts_open_ = false;
  // The digest filled in from the login database for the account in the
  // box; empty when the password box holds something typed.
  std::string remembered_digest_;
  // The account whose head picture (and digest) were filled in.
  std::wstring remembered_account_;
};

}  // namespace ui
