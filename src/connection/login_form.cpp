/*
 * Drives the sign-in window. InitWindow finds the skin's controls, binds their handlers and waits
 * for the first frame to call StartServiceWork. StartServiceWork sets up the TLS library, starts
 * the version check and opens the saved-account database on a worker, and the worker posts its
 * result back to the UI thread. Edits, the agreement box and signing_in_ decide through
 * ApplyButtonRule whether 登录 is enabled. OnFormInput handles Tab, Return and the closing of the
 * saved-account list. DoLogin checks the boxes and signs in with either the typed password or a
 * remembered digest.
 */
#include "connection/login_form.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "connection/login_roads.h"
#include "connection/qr_code_bmp.h"
#include "connection/updata_tip_wnd.h"
#include "core/app_context.h"
#include "core/global_settings.h"
#include "core/login_date_db.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "framework/base/trace.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/language_table.h"
#include "framework/ui/window_host.h"
#include "platform/download.h"
#include "platform/process.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "login_form_ui";
// The account box accepts at most this many characters.
constexpr int kAccountLimit = 32;
// The password box accepts at most this many characters.
constexpr int kPasswordLimit = 128;
// Shown on the view toggle while the password is readable; the other image is shown while it is
// masked.
constexpr const wchar_t* kViewShownImage = L"file='is_view.png' dest='0,12,18,30'";
constexpr const wchar_t* kViewHiddenImage = L"file='is_hide.png' dest='0,12,18,30'";
// Both paths are appended to the agreement host from ServiceSettings.
constexpr const char* kServiceAgreementPath = "/rjxy-pc.html";
constexpr const char* kPrivacyAgreementPath = "/ysxy.html";
constexpr const wchar_t* kQrText = L"123456789";

// Returns null when the skin has no control with that name or the control is of another type.
// Every caller checks the pointer, so a missing control disables only its own feature.
template <typename T>
T* FindAs(Window* window, const wchar_t* name) {
  T* control = dynamic_cast<T*>(window->FindControl(name));
  if (!control) QLOG_ERR(kLogSource, L"skin lacks control {0}") << name;
  return control;
}

// 0x20 to 0x7E is ASCII space through tilde; every other character is stripped from the password.
bool IsPrintableAscii(wchar_t ch) { return ch >= 0x20 && ch <= 0x7E; }

}  // namespace

LoginForm::LoginForm() = default;

// The global slot is cleared only when it still points at this form, so a later form that replaced
// it stays registered.
LoginForm::~LoginForm() {
  if (AppContext::Instance().loginForm == this) AppContext::Instance().loginForm = nullptr;
  // A sign-in cut short by the close ends here.
  if (signing_in_) GlobalSettings::Instance().password.clear();
}

void LoginForm::InitWindow() {
  SetIcon(GlobalManager::GetThemePath() / "res" / "orvanta.png");
  FindControls();
  BindHandlers();
  if (btn_user_) btn_user_->SetBkImage(L"down_ward.png");
  // 登录 starts disabled until ApplyButtonRule finds both boxes filled and the agreement accepted.
  if (btn_login_) btn_login_->SetEnabled(false);

  service_host_ = ServiceSettings::Instance().service_host;
  // The configured port is narrowed to 16 bits.
  rest_port_ = static_cast<uint16_t>(ServiceSettings::Instance().rest_port);
  SetServerHost(service_host_);

  if (username_) username_->SetLimitText(kAccountLimit);
  if (password_) {
    password_->SetLimitText(kPasswordLimit);
    password_->SetPassword(true);
  }
  FocusFirstBox();
  OpenDayLog();
  // The version check and the login database's key derivation start once
  // the window is on the screen: at start-up they would take the processor
  // and the memory manager from its first picture. Both count as pending
  // from here.
  version_check_pending_ = true;
  saved_accounts_pending_ = true;
  RunAfterFirstFrame([this] { StartServiceWork(); });
}

void LoginForm::StartServiceWork() {
  // The guard makes a second call do nothing, so the TLS setup, the version check and the database
  // open each run once.
  if (service_work_started_) return;
  service_work_started_ = true;
  // The first work that reaches the TLS library from a worker (the cipher
  // of the login database): that library is set up here, on the UI thread,
  // before it (once per process; the client leaves it to this moment). The
  // transfer library waits for the first transfer, a sign-in's.
  platform::InitTlsLibrary();
  RunVersionCheck();
  OpenSavedAccounts();
}

void LoginForm::OpenSavedAccounts() {
  saved_accounts_pending_ = true;
  auto opened = ToWeakCallback([this](bool open) { OnSavedAccountsOpen(open); });
  // The database opens on the store road, and the result is posted back to the UI thread, where
  // the form's controls may be touched.
  bool posted = PostToLoginRoad(LoginRoad::kStore, [opened] {
    bool open = LoginDateDB::OpenInstance();
    nbase::ThreadManager::PostTask(nbase::kThreadUI, [opened, open] { opened(open); });
  });
  // When the road takes no task, the database is opened right here on the UI thread.
  if (!posted) OnSavedAccountsOpen(LoginDateDB::OpenInstance());
}

// Clears the pending flag even on failure; a failed open leaves the boxes as they are.
void LoginForm::OnSavedAccountsOpen(bool open) {
  saved_accounts_pending_ = false;
  if (!open || !username_) return;
  // A list the agent opened while the key was still being derived was
  // empty: it shows the accounts now.
  if (accounts_open_) ShowSavedAccounts();
  // Whatever the agent typed in the meantime stays.
  if (!username_->GetText().empty()) {
    OnUserNameChanged(nullptr);
    return;
  }
  // Focus is read before the fill, because the fill may load a remembered account. FocusFirstBox
  // then moves the caret on to the password box only if the agent was still in the account box.
  bool focus_was_first = username_->HasFocusWithin();
  FillStartAccount();
  if (focus_was_first) FocusFirstBox();
}

void LoginForm::FillStartAccount() {
  if (!username_ || !AppContext::Instance().appInfo) return;
  // Raises the text change, which fills in a remembered account.
  username_->SetText(AppContext::Instance().appInfo->user_name);
}

void LoginForm::FindControls() {
  username_ = FindAs<LoginEdit>(this, L"username");
  nickname_ = FindAs<LoginEdit>(this, L"nickname");
  password_ = FindAs<LoginEdit>(this, L"password");
  login_error_tip_ = FindAs<Label>(this, L"login_error_tip");
  login_head_image_ = FindAs<Control>(this, L"login_head_image");
  btn_login_ = FindAs<Button>(this, L"btn_login");
  view_hide_ = FindAs<Button>(this, L"view_hide");
  is_agree_ = FindAs<CheckBox>(this, L"is_agree");
  login_tabbox_ = FindAs<TabBox>(this, L"login_tabbox");
  account_login_ = FindAs<Control>(this, L"account_login");
  qrcode_login_ = FindAs<Control>(this, L"qrcode_login");
  qrcode_ = FindAs<Control>(this, L"QRcode");
  user_name_list_ = FindAs<ListBox>(this, L"user_name_list");
  btn_user_ = FindAs<Option>(this, L"btn_user");
  a_agreement_ = FindAs<Control>(this, L"a_agreement");
  service_agreement_ = FindAs<Control>(this, L"service_agreement");
  c_agreement_ = FindAs<Control>(this, L"c_agreement");
  privacy_agreement_ = FindAs<Control>(this, L"privacy_agreement");
}

void LoginForm::BindHandlers() {
  // Every event bubbling to the root reaches OnEditNotify, and every click reaches OnClicked; the
  // bindings below add per-control handlers on top.
  GetRoot()->AttachBubbledEvent(kEventAll, ToWeakCallback([this](EventArgs* a) { return OnEditNotify(a); }));
  GetRoot()->AttachBubbledEvent(kEventClick, ToWeakCallback([this](EventArgs* a) { return OnClicked(a); }));
  auto bind = [this](Control* control, EventType type, bool (LoginForm::*handler)(EventArgs*)) {
    // Controls the skin lacks are skipped, so their handlers are never bound.
    if (control) control->AttachEvent(type, ToWeakCallback([this, handler](EventArgs* a) { return (this->*handler)(a); }));
  };
  bind(username_, kEventTextChange, &LoginForm::OnUserNameChanged);
  bind(password_, kEventTextChange, &LoginForm::OnPasswordChanged);
  bind(btn_user_, kEventSelect, &LoginForm::OnUserButtonSelected);
  bind(btn_user_, kEventKillFocus, &LoginForm::OnUserButtonKillFocus);
  bind(is_agree_, kEventSelect, &LoginForm::OnAgreeSelected);
  bind(is_agree_, kEventUnSelect, &LoginForm::OnAgreeUnselected);
  bind(view_hide_, kEventClick, &LoginForm::TogglePasswordView);
  bind(a_agreement_, kEventClick, &LoginForm::OnAgreementLabelClicked);
  bind(c_agreement_, kEventClick, &LoginForm::OnAgreementLabelClicked);
  bind(service_agreement_, kEventClick, &LoginForm::OpenServiceAgreement);
  bind(privacy_agreement_, kEventClick, &LoginForm::OpenPrivacyAgreement);
}

// Opens the app-level day log in the Log folder under the all-users directory and traces which of
// the three outcomes happened.
void LoginForm::OpenDayLog() {
  std::filesystem::path folder = GetAllUsersDir();
  nbase::Trace(folder.string());
  nbase::DayLogResult log = nbase::OpenDayLogFile(folder / "Log", nbase::LV_APP);
  switch (log.status) {
    case nbase::DayLogFile::kExisted: nbase::Trace(L"文件已存在，无需创建。"); break;
    case nbase::DayLogFile::kCreated: nbase::Trace(L"文件创建成功。"); break;
    case nbase::DayLogFile::kFailed: nbase::Trace(L"错误：无法创建文件。"); break;
  }
}

// Returns true when it consumed the message; false lets HandleMessage pass it on.
bool LoginForm::OnFormInput(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (accounts_open_ && msg == WM_KEYDOWN && wparam == VK_ESCAPE) {
    HideSavedAccounts();
    return true;
  }
  if (accounts_open_ && msg == WM_LBUTTONDOWN && !HitsSavedAccounts(CPoint(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)))) {
    // The click goes on to what lies under it once the list is gone.
    HideSavedAccounts();
    return false;
  }
  // An activation message whose low word is 0 means this window was deactivated.
  if (accounts_open_ && msg == WM_ACTIVATE && LOWORD(wparam) == 0) {
    // A click in another window.
    HideSavedAccounts();
    return false;
  }
  // Past this point only key presses count, and only while the window accepts input.
  if (msg != WM_KEYDOWN || !IsWindowEnabled()) return false;
  // Tab walks account, password, agreement and 登录; Return anywhere but on
  // 登录 itself (which clicks) signs in.
  Control* focus = GetFocus();
  if (wparam == VK_TAB && (!focus || IsInKeyboardOrder(focus))) {
    // The high bit of GetKeyState is set while Shift is held, so Shift+Tab walks backwards.
    MoveFocusInOrder(!(GetKeyState(VK_SHIFT) & 0x8000));
    return true;
  }
  // Return on 登录 is left to the button, which clicks it.
  if (wparam == VK_RETURN && focus && focus != btn_login_ && IsInKeyboardOrder(focus)) {
    OnReturnKey();
    return true;
  }
  return false;
}

LRESULT LoginForm::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (OnFormInput(msg, wparam, lparam)) return 0;
  if (msg == WM_CLOSE) {
    // Closing the login window also ends the thread's message loop.
    Destroy();
    PostQuitMessage(0);
    return 0;
  }
  if (msg == WM_TIMER && wparam == kQrCodeTimerId) {
    // The QR timer is killed on its first tick, so it fires once.
    KillTimer(kQrCodeTimerId);
    return 0;
  }
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

bool LoginForm::OnEditNotify(EventArgs* args) {
  Control* sender = args->pSender;
  if (!sender) return true;
  switch (args->Type) {
    case kEventTextChange:
      // The last tip was about what stood in the boxes before this edit.
      if ((sender == username_ || sender == password_) && login_error_tip_) login_error_tip_->SetText(L"");
      // Typing an account re-enables the password box and shows 登录 again.
      if (sender == username_) {
        if (password_) password_->SetEnabled(true);
        username_->SetEnabled(true);
        if (btn_login_) btn_login_->SetVisible(true);
      } else if (sender == password_) {
        FilterPassword();
      } else if (sender == nickname_) {
        if (Control* icon = FindControl(L"nick_name_icon")) icon->SetEnabled(true);
      }
      break;
    default:
      break;
  }
  return true;
}

// For example, "ab€c" becomes "abc". Because the length changed, the button rule runs again and
// the restriction tip appears.
void LoginForm::FilterPassword() {
  if (filtering_password_ || !password_) return;
  std::wstring text = password_->GetText();
  std::wstring kept;
  for (wchar_t ch : text) {
    if (IsPrintableAscii(ch)) kept.push_back(ch);
  }
  // Rewritten also when nothing went, which puts the caret at the end; the
  // guard keeps the rewrite from running this again.
  filtering_password_ = true;
  password_->SetText(kept);
  filtering_password_ = false;
  if (kept.size() != text.size()) {
    // The box's own change handler saw the text before it was cleaned.
    OnPasswordChanged(nullptr);
    ShowErrorTip(LanguageTable::GetInstance()->GetStringViaID(L"STRID_LOGIN_FORM_TIP_PASSWORD_RESTRICT2"));
  }
}

// The nickname box joins the order only while it is visible. Entries may be null when the skin
// lacks a control, which MoveFocusInOrder skips.
std::vector<Control*> LoginForm::KeyboardOrder() const {
  std::vector<Control*> order{username_};
  if (nickname_ && nickname_->IsReallyVisible()) order.push_back(nickname_);
  order.insert(order.end(), {password_, is_agree_, btn_login_});
  return order;
}

bool LoginForm::IsInKeyboardOrder(Control* control) const {
  std::vector<Control*> order = KeyboardOrder();
  return control && std::find(order.begin(), order.end(), control) != order.end();
}

void LoginForm::MoveFocusInOrder(bool forward) {
  std::vector<Control*> order = KeyboardOrder();
  const int count = static_cast<int>(order.size());
  auto at = std::find(order.begin(), order.end(), GetFocus());
  // When the focus is outside the order, the start index lies just before the first or just after
  // the last control, so the first step lands on an end. For example, with 4 controls, forward
  // starts at -1 and lands on 0.
  int index = at == order.end() ? (forward ? -1 : count) : static_cast<int>(at - order.begin());
  // A control that cannot take the focus now (登录 while disabled) is passed.
  for (int step = 0; step < count; ++step) {
    // Adding count before the modulo keeps the index non-negative. For example, index 0 moving
    // backwards gives (0 - 1 + 4) % 4 = 3.
    index = (index + (forward ? 1 : -1) + count) % count;
    Control* next = order[index];
    if (!next || !next->IsEnabled() || !next->IsReallyVisible()) continue;
    next->SetFocus();
    // The text of an edit box is selected whole, so typing replaces it.
    if (auto* edit = dynamic_cast<LoginEdit*>(next)) edit->SetSel(0, -1);
    return;
  }
}

void LoginForm::FocusFirstBox() {
  // With a remembered account filled in, only the password may be missing.
  LoginEdit* first = remembered_account_.empty() ? username_ : password_;
  if (first) first->SetFocus();
}

void LoginForm::OnReturnKey() {
  // Return does nothing while the nickname box shows or a sign-in runs.
  if (nickname_ && nickname_->IsReallyVisible()) return;
  if (signing_in_) return;
  if (!is_agree_ || !is_agree_->IsSelected()) {
    ShowErrorTip(LanguageTable::GetInstance()->GetStringViaID(L"STRID_LOGIN_FORM_TIP_AGREEMENT"));
    return;
  }
  // The focus moves to 登录 only when it is enabled; DoLogin runs either way and checks the boxes
  // itself.
  if (btn_login_ && btn_login_->IsEnabled()) btn_login_->SetFocus();
  DoLogin();
}

bool LoginForm::OnClicked(EventArgs* args) {
  Control* sender = args->pSender;
  if (!sender) return true;
  const std::wstring& name = sender->GetName();
  nbase::Trace(L"\nname:" + name + L"   ID:" + sender->GetDataID());
  if (name == L"btn_login") {
    DoLogin();
  } else if (name == L"account_login") {
    // Each tab's button hides itself and shows the other tab's button.
    SwitchTab(args);
    if (account_login_) account_login_->SetVisible(false);
    if (qrcode_login_) qrcode_login_->SetVisible(true);
  } else if (name == L"qrcode_login") {
    SwitchTab(args);
    if (account_login_) account_login_->SetVisible(true);
    if (qrcode_login_) qrcode_login_->SetVisible(false);
    ShowQrCode();
  } else if (name == L"btn_user") {
    if (accounts_open_) HideSavedAccounts();
    else ShowSavedAccounts();
  }
  return true;
}

void LoginForm::SwitchTab(EventArgs* args) {
  if (!args || !args->pSender || !login_tabbox_) return;
  const std::wstring& name = args->pSender->GetName();
  if (name == L"account_login") login_tabbox_->SelectItem(0);
  else if (name == L"qrcode_login") login_tabbox_->SelectItem(1);
}

void LoginForm::DoLogin() {
  // One sign-in at a time; the running one decides.
  if (signing_in_ || !username_ || !password_) return;
  // The account is trimmed and ASCII-lowercased. For example, "  Agent01 " becomes "agent01".
  std::string account = nbase::StringTrim(nbase::UTF16ToUTF8(username_->GetText()));
  account = nbase::AsciiLower(account);
  if (account.empty()) {
    ShowErrorTip(LanguageTable::GetInstance()->GetStringViaID(L"STRID_LOGIN_FORM_TIP_ACCOUNT_EMPTY"));
    return;
  }
  // The password is trimmed too, so leading and trailing spaces are never sent.
  std::string password = nbase::StringTrim(nbase::UTF16ToUTF8(password_->GetText()));
  if (password.empty()) {
    ShowErrorTip(LanguageTable::GetInstance()->GetStringViaID(L"STRID_LOGIN_FORM_TIP_PASSWORD_EMPTY"));
    return;
  }
  if (remembered_account_.empty()) LoginDateDB::LogNoRowFor(account);
  // The remembered digest is sent only while the box still holds the mask; the third argument
  // tells Login it is already a digest.
  bool is_digest = HoldsRememberedDigest();
  Login(account, is_digest ? remembered_digest_ : password, is_digest);
}

void LoginForm::ShowErrorTip(const std::wstring& text) {
  // Posted to the UI thread, so callers on other threads may use it; the tip is set only while the
  // control exists.
  nbase::ThreadManager::PostTask(nbase::kThreadUI, ToWeakCallback([this, text] {
                                   if (login_error_tip_) login_error_tip_->SetText(text);
                                 }));
}

void LoginForm::ApplyButtonRule(bool accepted) {
  if (!btn_login_ || !username_ || !password_) return;
  // Enabled only when no sign-in runs, the agreement is accepted and both boxes hold text.
  btn_login_->SetEnabled(!signing_in_ && accepted && !username_->GetText().empty() && !password_->GetText().empty());
}

bool LoginForm::OnPasswordChanged(EventArgs*) {
  ReplaceRememberedMask();
  // Uses the stored agreed_ flag rather than reading the check box.
  ApplyButtonRule(agreed_);
  return true;
}

bool LoginForm::OnUserButtonSelected(EventArgs*) {
  if (btn_user_) btn_user_->SetBkImage(L"up_ward.png");
  return true;
}

bool LoginForm::OnUserButtonKillFocus(EventArgs*) {
  if (btn_user_) btn_user_->SetBkImage(L"down_ward.png");
  return true;
}

bool LoginForm::OnAgreeSelected(EventArgs*) {
  agreed_ = true;
  ApplyButtonRule(true);
  return true;
}

bool LoginForm::OnAgreeUnselected(EventArgs*) {
  agreed_ = false;
  // Unticking disables 登录 at once, whatever the boxes hold.
  if (btn_login_) btn_login_->SetEnabled(false);
  return true;
}

bool LoginForm::OnAgreementLabelClicked(EventArgs* args) {
  if (!is_agree_) return true;
  bool selected = !is_agree_->IsSelected();
  // The box is flipped here and its handler is called directly, so agreed_ and the button follow
  // the label click.
  is_agree_->Selected(selected, false);
  return selected ? OnAgreeSelected(args) : OnAgreeUnselected(args);
}

bool LoginForm::HoldsRememberedDigest() const {
  // True only while the box still shows the mask over a remembered digest. Any edit, handled by
  // ReplaceRememberedMask, makes the typed text count instead.
  return !remembered_digest_.empty() && password_ && password_->GetText() == kRememberedMask;
}

bool LoginForm::TogglePasswordView(EventArgs*) {
  if (!password_ || !view_hide_) return true;
  if (password_shown_) {
    view_hide_->SetBkImage(kViewHiddenImage);
    password_->SetPassword(true);
    password_shown_ = false;
  } else {
    // A remembered digest is not the password; showing it would only
    // hand out what signs the account in.
    if (HoldsRememberedDigest()) return true;
    view_hide_->SetBkImage(kViewShownImage);
    password_->SetPassword(false);
    password_shown_ = true;
  }
  return true;
}

void LoginForm::OpenAgreementPage(const char* path) {
  std::string url = "http://" + ServiceSettings::Instance().agreement_host + path;
  QLOG_APP(kLogSource, L"open agreement page {0}") << url;
  // Headless hosts only log the address; otherwise xdg-open runs detached, so the form does not
  // wait for the browser.
  if (GetHostPlatform()->IsHeadless()) return;
  platform::StartDetached({"xdg-open", url});
}

bool LoginForm::OpenServiceAgreement(EventArgs*) {
  OpenAgreementPage(kServiceAgreementPath);
  return true;
}

bool LoginForm::OpenPrivacyAgreement(EventArgs*) {
  OpenAgreementPage(kPrivacyAgreementPath);
  return true;
}

void LoginForm::ShowQrCode() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char name[16];
  // The file name is the local minutes and seconds. For example, 12:34:56 gives "3456.bmp", which
  // fits the 16-byte buffer with its terminator.
  std::strftime(name, sizeof name, "%M%S.bmp", &local);
  WriteQrCodeBmp(nbase::UTF16ToUTF8(kQrText), name);
  if (qrcode_) qrcode_->SetBkImage(nbase::UTF8ToUTF16((GetQrCodeFolder() / name).string()));
  // FIXME: the page has nothing to do when this runs out; the picture is
  // a placeholder until the QR sign-in exists.
  SetTimer(kQrCodeTimerId, kQrCodeTimerMs);
}

}  // namespace ui
