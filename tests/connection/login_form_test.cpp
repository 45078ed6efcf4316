// The sign-in window driven as a person would: the button rule, keys,
// the password filter and view toggle, the QR page and saved accounts.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "connection/login_test_util.h"
#include "connection/qr_code_bmp.h"
#include "core/app_context.h"
#include "core/digest_util.h"
#include "core/login_date_db.h"
#include "framework/base/log_capture_test_util.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/base/string_util.h"
#include "framework/ui/check_box.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/language_table.h"
#include "framework/ui/list_box.h"
#include "framework/ui/tab_box.h"
#include "platform/process.h"

namespace {

using login_test::LoginWindowTest;

// The path the peer records sign-in requests under. Counting requests on it shows whether the form
// sent one.
constexpr const char* kLoginPath = "/lumora/mall/kefu/login";

class LoginFormTest : public LoginWindowTest {
 protected:
  void SetUp() override {
    LoginWindowTest::SetUp();
    // Every test starts on the account page of a freshly opened form.
    OpenLoginForm();
  }
  // Agreed reads the tick of the is_agree box directly, while Tip reads the error label's text
  // through the driver.
  bool Agreed() const { return dynamic_cast<ui::CheckBox*>(form_->FindControl(L"is_agree"))->IsSelected(); }
  std::wstring Tip() const { return driver_->Text(L"login_error_tip"); }
};

TEST_F(LoginFormTest, SignInButtonFollowsTextAndAgreements) {
  struct Step {
    const char* what;
    std::function<void(LoginFormTest*)> act;
  };
  // Steps are plain values, so the cases below can put the same actions together in different
  // orders.
  auto type_account = Step{"type account", [](LoginFormTest* t) { t->TypeInto(L"username", L"kefu01"); }};
  auto type_password = Step{"type password", [](LoginFormTest* t) { t->TypeInto(L"password", L"123456"); }};
  auto click_check = Step{"click check box", [](LoginFormTest* t) { t->driver_->Click(L"is_agree"); }};
  auto click_a = Step{"click a_agreement", [](LoginFormTest* t) { t->driver_->Click(L"a_agreement"); }};
  auto click_c = Step{"click c_agreement", [](LoginFormTest* t) { t->driver_->Click(L"c_agreement"); }};
  // The password filter removes the Chinese character, so the box stays empty.
  auto type_chinese = Step{"type a Chinese password", [](LoginFormTest* t) { t->TypeInto(L"password", L"中"); }};
  auto more_account = Step{"type more account", [](LoginFormTest* t) { t->TypeInto(L"username", L"x"); }};
  // Six backspaces, one per character of 123456, empty the box. Pump then runs the resulting
  // messages before anything is checked.
  auto erase_password = Step{"erase password", [](LoginFormTest* t) {
                               t->driver_->Click(L"password");
                               for (int i = 0; i < 6; ++i) t->driver_->Key(VK_BACK);
                               ui::TestDriver::Pump();
                             }};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool enabled;
    bool agreed;
  };
  // The button needs both boxes filled and the agreement ticked. Either agreement label toggles
  // the tick just as the box does, so a tick followed by a label click turns it off again.
  // Example: type, type, tick, click a label ends with agreed false and the button off.
  const Case cases[] = {
      {"nothing done", {}, false, false},
      {"both boxes without agreement", {type_account, type_password}, false, false},
      {"agreement before typing", {click_check, type_account, type_password}, true, true},
      {"agreement after typing", {type_account, type_password, click_check}, true, true},
      {"agreement with one box", {type_account, click_check}, false, true},
      {"label accepts", {type_account, type_password, click_a}, true, true},
      {"other label accepts", {type_account, type_password, click_c}, true, true},
      {"label takes acceptance back", {type_account, type_password, click_check, click_a}, false, false},
      {"typing after the label keeps it off", {type_account, type_password, click_check, click_a, more_account},
       false, false},
      {"check box twice", {type_account, type_password, click_check, click_check}, false, false},
      {"emptied password", {click_check, type_account, type_password, erase_password}, false, true},
      {"password of removed characters only", {click_check, type_account, type_chinese}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every window is destroyed and pumped away before the form opens again, so each case starts
    // with empty boxes and no tick.
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
    OpenLoginForm();
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.what);
      step.act(this);
    }
    EXPECT_EQ(ButtonEnabled(), c.enabled);
    EXPECT_EQ(Agreed(), c.agreed);
  }
}

TEST_F(LoginFormTest, KeyboardAloneSignsIn) {
  // Tab walks username, password, is_agree, btn_login and then back to username.
  EXPECT_TRUE(driver_->Focused(L"username")) << "the account box has the focus at start";
  driver_->Type(L"kefu01");
  driver_->Key(VK_TAB);
  EXPECT_TRUE(driver_->Focused(L"password"));
  driver_->Type(L"123456");
  driver_->Key(VK_TAB);
  EXPECT_TRUE(driver_->Focused(L"is_agree"));
  driver_->Key(VK_SPACE);
  EXPECT_TRUE(Agreed()) << "Space ticks the box";
  driver_->Key(VK_TAB);
  EXPECT_TRUE(driver_->Focused(L"btn_login"));
  driver_->Key(VK_TAB);
  EXPECT_TRUE(driver_->Focused(L"username")) << "the walk goes round";

  // Shift+Tab walks back, and a box reached by Tab has its text selected.
  struct Step {
    bool shift;
    const wchar_t* focused;
  };
  // From username, Shift+Tab goes back through btn_login, is_agree and password. A plain Tab then
  // moves to is_agree, and Shift+Tab returns to password.
  const Step back[] = {{true, L"btn_login"}, {true, L"is_agree"}, {true, L"password"}, {false, L"is_agree"},
                       {true, L"password"}};
  for (const Step& step : back) {
    driver_->Key(VK_TAB, false, step.shift);
    EXPECT_TRUE(driver_->Focused(step.focused)) << nbase::UTF16ToUTF8(step.focused);
  }
  // A selection of 0..6 covers all six characters of 123456.
  long start = 0, end = 0;
  Edit(L"password")->GetSel(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 6);

  // Return from the password box with everything filled in sends exactly one request, and the form
  // hides.
  driver_->Key(VK_RETURN);
  ASSERT_TRUE(WaitForSignIn());
  EXPECT_EQ(peer_.state().CountRequests(kLoginPath), 1u);
  EXPECT_FALSE(form_->IsWindowVisible()) << "signed in";
}

TEST_F(LoginFormTest, ReturnWithoutTheAgreementsAsksForThem) {
  // Return pressed from each of the three controls, with the agreement unticked, only shows the
  // agreement tip. It neither ticks the box nor sends a request.
  const wchar_t* from[] = {L"username", L"password", L"is_agree"};
  TypeInto(L"username", L"kefu01");
  TypeInto(L"password", L"123456");
  for (const wchar_t* name : from) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(name));
    form_->FindControl(name)->SetFocus();
    driver_->Key(VK_RETURN);
    ui::TestDriver::Pump();
    EXPECT_EQ(Tip(), ui::LanguageTable::GetInstance()->GetStringViaID(L"STRID_LOGIN_FORM_TIP_AGREEMENT"));
    EXPECT_FALSE(Agreed()) << "Return does not tick the box";
    EXPECT_EQ(peer_.state().CountRequests(kLoginPath), 0u);
  }
  // The tip differs from the bare id, which shows the text came from the language file and not
  // from the id.
  EXPECT_NE(Tip(), L"STRID_LOGIN_FORM_TIP_AGREEMENT") << "the string is in the language file";
}

TEST_F(LoginFormTest, EmptyBoxesGiveTheirTipsAndNoRequest) {
  driver_->Click(L"is_agree");
  // DoLogin is called directly, so the button rule is skipped. An empty or all-blank account gets
  // the account tip first, and with an account typed, the empty password gets its own tip.
  form_->DoLogin();
  ui::TestDriver::Pump();
  EXPECT_EQ(Tip(), ui::LanguageTable::GetInstance()->GetStringViaID(L"STRID_LOGIN_FORM_TIP_ACCOUNT_EMPTY"));
  TypeInto(L"username", L"   ");
  form_->DoLogin();
  ui::TestDriver::Pump();
  EXPECT_EQ(Tip(), ui::LanguageTable::GetInstance()->GetStringViaID(L"STRID_LOGIN_FORM_TIP_ACCOUNT_EMPTY"));
  TypeInto(L"username", L"kefu01");
  form_->DoLogin();
  ui::TestDriver::Pump();
  EXPECT_EQ(Tip(), ui::LanguageTable::GetInstance()->GetStringViaID(L"STRID_LOGIN_FORM_TIP_PASSWORD_EMPTY"));
  EXPECT_EQ(peer_.state().CountRequests(kLoginPath), 0u);
}

TEST_F(LoginFormTest, AccountIsTrimmedAndLowered) {
  // The peer refuses the sign-in, so the form stays open; the check only needs the request that
  // was sent.
  peer_.state().SetRefuseLogin(true, "no");
  TypeInto(L"username", L"  KeFu01 ");
  TypeInto(L"password", L"123456");
  form_->DoLogin();
  ASSERT_TRUE(WaitForSignIn());
  auto seen = peer_.state().LastRequest(kLoginPath);
  ASSERT_TRUE(seen.has_value());
  // "  KeFu01 " arrives as kefu01, with spaces trimmed and capitals lowered.
  EXPECT_EQ(seen->FormValue("loginName").value_or(""), "kefu01");
}

// The account box looks every typed text up; an account without a saved
// row is logged once when the agent signs in with it, not at every key.
TEST_F(LoginFormTest, AnUnsavedAccountIsLoggedOncePerSignInNotPerKey) {
  // Log output goes to a file under the data home. The first count shows that looking the account
  // up while typing logged nothing.
  base_test::LogCapture log(login_test::DataHome() / "unsaved-account.log");
  peer_.state().SetRefuseLogin(true, "no");
  TypeInto(L"username", L"kefu09");
  TypeInto(L"password", L"123456");
  EXPECT_EQ(log.Count("未找到用户数据"), 0u) << log.Text();
  form_->DoLogin();
  ASSERT_TRUE(WaitForSignIn());
  // One sign-in gives exactly one not-found line and one line naming the account.
  EXPECT_EQ(log.Count("未找到用户数据"), 1u) << log.Text();
  EXPECT_EQ(log.Count("username=kefu09"), 1u) << log.Text();
}

TEST_F(LoginFormTest, ChineseCharacterInPasswordIsRemovedWithTip) {
  TypeInto(L"password", L"ab");
  // The filtered character brings up the restriction tip. The next accepted character clears it,
  // and the box holds ab plus c.
  TypeInto(L"password", L"中");
  EXPECT_EQ(Tip(), ui::LanguageTable::GetInstance()->GetStringViaID(L"STRID_LOGIN_FORM_TIP_PASSWORD_RESTRICT2"));
  EXPECT_NE(Tip(), L"STRID_LOGIN_FORM_TIP_PASSWORD_RESTRICT2") << "the string is in the language file";
  TypeInto(L"password", L"c");
  EXPECT_EQ(Edit(L"password")->GetText(), L"abc");
  EXPECT_EQ(Tip(), L"") << "the next good edit takes the tip away";
}

TEST_F(LoginFormTest, ViewToggleShowsAndMasksThePassword) {
  TypeInto(L"password", L"secret");
  ui::RichEdit* password = Edit(L"password");
  ui::Control* view = form_->FindControl(L"view_hide");
  EXPECT_TRUE(password->IsPassword());
  // Each click flips the masking and swaps the icon: is_view.png while the password is shown,
  // is_hide.png while it is masked.
  driver_->Click(L"view_hide");
  EXPECT_FALSE(password->IsPassword());
  EXPECT_NE(view->GetBkImage().find(L"is_view.png"), std::wstring::npos);
  driver_->Click(L"view_hide");
  EXPECT_TRUE(password->IsPassword());
  EXPECT_NE(view->GetBkImage().find(L"is_hide.png"), std::wstring::npos);
}

TEST_F(LoginFormTest, QrPageWritesAPictureThatDecodes) {
  // The folder must exist before the click writes the bitmap into it. Tab 1 is the QR page, where
  // the QR link hides and the account link shows.
  std::filesystem::create_directories(GetQrCodeFolder());
  ASSERT_TRUE(driver_->Click(L"qrcode_login"));
  auto* tabs = dynamic_cast<ui::TabBox*>(form_->FindControl(L"login_tabbox"));
  EXPECT_EQ(tabs->GetCurSel(), 1);
  EXPECT_FALSE(driver_->Visible(L"qrcode_login"));
  EXPECT_TRUE(driver_->Visible(L"account_login"));

  std::filesystem::path bmp(form_->FindControl(L"QRcode")->GetBkImage());
  ASSERT_TRUE(std::filesystem::exists(bmp)) << bmp;
  EXPECT_EQ(bmp.parent_path(), GetQrCodeFolder());
  // The bitmap's size is pinned exactly.
  EXPECT_EQ(std::filesystem::file_size(bmp), 84726u);
  // Scanners need a quiet zone, which the page's white frame gives.
  auto framed = bmp.parent_path() / "framed.png";
  // convert adds a 32-pixel white border on every side, then zbarimg decodes the result. Each
  // process gets 20 s.
  auto convert = platform::RunProcess(
      {"convert", bmp.string(), "-bordercolor", "white", "-border", "32", framed.string()}, std::chrono::seconds(20));
  ASSERT_EQ(convert.exit_code, 0) << convert.output;
  auto scan = platform::RunProcess({"zbarimg", "--quiet", "--raw", framed.string()}, std::chrono::seconds(20));
  // zbarimg may complain about the system bus before the result line.
  EXPECT_EQ(scan.exit_code, 0) << scan.output;
  // Searching from size - 2 skips the final newline, so the last line is taken with its newline.
  // Example: "warn\n123456789\n" gives "123456789\n". With only one newline, npos + 1 wraps to 0
  // and the whole output is taken.
  std::string last_line = scan.output.substr(scan.output.rfind('\n', scan.output.size() - 2) + 1);
  EXPECT_EQ(last_line, "123456789\n") << scan.output;

  ASSERT_TRUE(driver_->Click(L"account_login"));
  EXPECT_EQ(tabs->GetCurSel(), 0);
  EXPECT_TRUE(driver_->Visible(L"qrcode_login"));
}

TEST_F(LoginFormTest, SavedAccountsAreListedChosenAndDeleted) {
  RememberAccount("10001", "kefu01", "123456");
  RememberAccount("10002", "kefu02", "123456");
  // kefu02 gets two rows under different user ids, so the list shows three rows.
  RememberAccount("20002", "kefu02", "abc123");  // another user id, same account name
  auto* list = dynamic_cast<ui::ListBox*>(form_->FindControl(L"user_name_list"));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->GetCount(), 0u);

  ASSERT_TRUE(driver_->Click(L"btn_user"));
  ASSERT_EQ(list->GetCount(), 3u);
  // The list is at least 120 high for three rows and between 40 and 80 for one, about 40 per row.
  EXPECT_GE(list->GetFixedHeight(), 120);
  EXPECT_NE(form_->FindControl(L"btn_user")->GetBkImage().find(L"up_ward.png"), std::wstring::npos);

  // Deleting one row of kefu02 deletes every row of that account.
  ui::Control* row = nullptr;
  // If several rows match, the last kefu02 row found is kept.
  for (std::size_t i = 0; i < list->GetCount(); ++i) {
    if (list->GetItemAt(i)->GetDataID() == L"kefu02") row = list->GetItemAt(i);
  }
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->GetName(), L"usernameList");
  // Deleting that one row removes both kefu02 rows from the list and from the database.
  ASSERT_TRUE(driver_->Click(row->FindSubControl(L"btn_del")));
  ASSERT_EQ(list->GetCount(), 1u);
  EXPECT_GE(list->GetFixedHeight(), 40);
  EXPECT_LT(list->GetFixedHeight(), 80);
  ui::LoginData found;
  EXPECT_FALSE(ui::LoginDateDB::Instance().SelectLatestByUsername("kefu02", found));

  // Choosing a row fills in the account and its remembered password.
  ASSERT_TRUE(driver_->Click(list->GetItemAt(0)));
  EXPECT_EQ(list->GetCount(), 0u);
  EXPECT_EQ(Edit(L"username")->GetText(), L"kefu01");
  EXPECT_FALSE(Edit(L"password")->GetText().empty());
  EXPECT_TRUE(driver_->Focused(L"username"));
  EXPECT_NE(form_->FindControl(L"btn_user")->GetBkImage().find(L"down_ward.png"), std::wstring::npos);
  EXPECT_FALSE(ButtonEnabled()) << "agreements not accepted";
}

TEST_F(LoginFormTest, SavedAccountsCloseOnArrowEscapeAndClicksElsewhere) {
  RememberAccount("10001", "kefu01", "123456");
  auto* list = dynamic_cast<ui::ListBox*>(form_->FindControl(L"user_name_list"));
  struct Case {
    const char* name;
    std::function<void(LoginFormTest*)> dismiss;
  };
  // Each dismissal must empty the list, set its height to 0 and restore the down arrow, without
  // hiding the window. WM_ACTIVATE with wParam 0 (WA_INACTIVE) is what the form gets when another
  // window becomes active.
  const Case cases[] = {
      {"the arrow again", [](LoginFormTest* t) { t->driver_->Click(L"btn_user"); }},
      {"Esc", [](LoginFormTest* t) { t->driver_->Key(VK_ESCAPE); }},
      {"a click on the head picture", [](LoginFormTest* t) { t->driver_->Click(L"login_head_image"); }},
      {"a click on the agreement box", [](LoginFormTest* t) { t->driver_->Click(L"is_agree"); }},
      {"a click in another window", [](LoginFormTest* t) { t->form_->SendMessage(WM_ACTIVATE, 0, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(driver_->Click(L"btn_user"));
    ASSERT_EQ(list->GetCount(), 1u);
    c.dismiss(this);
    ui::TestDriver::Pump();
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_EQ(list->GetFixedHeight(), 0);
    EXPECT_NE(form_->FindControl(L"btn_user")->GetBkImage().find(L"down_ward.png"), std::wstring::npos);
    EXPECT_TRUE(form_->IsWindowVisible()) << "Esc closes the list, not the window";
  }
}

TEST_F(LoginFormTest, SavedAccountsDropDownOverTheForm) {
  RememberAccount("10001", "kefu01", "123456");
  RememberAccount("10002", "kefu02", "123456");
  ASSERT_TRUE(driver_->Click(L"btn_user"));
  // UpdateLayout makes the positions read below reflect the list that was just opened.
  form_->UpdateLayout();
  auto* list = dynamic_cast<ui::ListBox*>(form_->FindControl(L"user_name_list"));
  const ui::UiRect account_box = form_->FindControl(L"username")->GetParent()->GetPos();
  const ui::UiRect rect = list->GetPos();
  EXPECT_EQ(rect.left, account_box.left);
  EXPECT_EQ(rect.right, account_box.right);
  // The list lines up with the account box's left and right edges and starts at its bottom or one
  // pixel above.
  EXPECT_GE(rect.top, account_box.bottom - 1) << "the list hangs under the account box";
  EXPECT_LE(rect.top, account_box.bottom);
  // Where it lies over the password box, the list takes the click.
  const ui::UiRect password_box = form_->FindControl(L"password")->GetParent()->GetPos();
  // The point 4 pixels below the password box's top lies inside the list, so the hit must be the
  // list itself or one of its children.
  ASSERT_LT(password_box.top, rect.bottom);
  ui::CPoint over((password_box.left + password_box.right) / 2, password_box.top + 4);
  ui::Control* hit = form_->FindControl(over);
  ASSERT_NE(hit, nullptr);
  bool in_list = false;
  // Walks up the parent chain from the hit control, looking for the list.
  for (ui::Control* c = hit; c; c = c->GetParent()) in_list = in_list || c == list;
  EXPECT_TRUE(in_list) << "hit " << nbase::UTF16ToUTF8(hit->GetName());
  driver_->ClickAt(over);
  EXPECT_EQ(Edit(L"username")->GetText(), L"kefu01") << "the click chose the row, not the password box";

  // However many rows it shows, the list never ends inside a control of
  // the page: it then reaches down to that control's lower edge.
  for (int rows = 1; rows <= 4; ++rows) {
    SCOPED_TRACE(testing::Message() << rows << " rows");
    for (const auto& row : ui::LoginDateDB::Instance().SelectAllLoginData()) {
      ui::LoginDateDB::Instance().DeleteByUsername(row.username);
    }
    for (int i = 1; i <= rows; ++i) RememberAccount(std::to_string(10000 + i), "kefu0" + std::to_string(i), "123456");
    ASSERT_TRUE(driver_->Click(L"btn_user"));
    form_->UpdateLayout();
    const ui::UiRect shown = list->GetPos();
    EXPECT_GE(shown.GetHeight(), rows * 40);
    for (ui::Control* sibling : list->GetParent()->GetItems()) {
      if (sibling == list || !sibling->IsVisible()) continue;
      const ui::UiRect& r = sibling->GetPos();
      EXPECT_FALSE(r.top < shown.bottom && shown.bottom < r.bottom)
          << "the list's edge at " << shown.bottom << " cuts " << nbase::UTF16ToUTF8(sibling->GetName()) << " ("
          << r.top << ".." << r.bottom << ")";
    }
    ASSERT_TRUE(driver_->Click(L"btn_user"));  // closes
  }

  // Many accounts scroll inside a list that ends within the page.
  for (int i = 3; i <= 8; ++i) RememberAccount(std::to_string(10000 + i), "kefu0" + std::to_string(i), "123456");
  ASSERT_TRUE(driver_->Click(L"btn_user"));
  form_->UpdateLayout();
  EXPECT_EQ(list->GetCount(), 8u);
  EXPECT_LE(list->GetPos().bottom, form_->FindControl(L"login_tabbox")->GetPos().bottom);
}

TEST_F(LoginFormTest, RememberedPasswordCannotBeRevealed) {
  RememberAccount("10001", "kefu01", "123456");
  // Typing kefu0 and then 1 completes a saved account, which fills in a password that is not the
  // plain 123456. view_hide cannot reveal it. Once the box is cleared and a new password typed,
  // the toggle does show it.
  TypeInto(L"username", L"kefu0");
  TypeInto(L"username", L"1");
  ui::RichEdit* password = Edit(L"password");
  ASSERT_FALSE(password->GetText().empty());
  EXPECT_NE(password->GetText(), L"123456");
  driver_->Click(L"view_hide");
  EXPECT_TRUE(password->IsPassword());
  // Once the agent types a password of their own, it can be shown.
  driver_->Click(L"password");
  password->SetText(L"");
  TypeInto(L"password", L"typed");
  driver_->Click(L"view_hide");
  EXPECT_FALSE(password->IsPassword());
}

// A remembered account chosen from the list, with a head picture on disk.
class RememberedAccountTest : public LoginFormTest {
 protected:
  // Copies the default head picture as kefu01's head, ticks the agreement and chooses the kefu01
  // row, so each test starts with the saved mask and head in place.
  void SetUp() override {
    LoginFormTest::SetUp();
    head_ = (login_test::DataHome() / "kefu01.png").string();
    ASSERT_TRUE(form_->FindControl(L"login_head_image") != nullptr);
    std::filesystem::copy_file(std::filesystem::path(ORV_SOURCE_DIR) / "resources/themes/default/login/head_default.png",
                               head_, std::filesystem::copy_options::overwrite_existing);
    RememberAccount("10001", "kefu01", "123456", head_);
    driver_->Click(L"is_agree");
    ChooseRow(L"kefu01");
  }
  // A failing ASSERT or FAIL here only returns from ChooseRow; the caller carries on.
  void ChooseRow(const std::wstring& account) {
    ASSERT_TRUE(driver_->Click(L"btn_user"));
    auto* list = dynamic_cast<ui::ListBox*>(form_->FindControl(L"user_name_list"));
    for (std::size_t i = 0; i < list->GetCount(); ++i) {
      if (list->GetItemAt(i)->GetDataID() == account) {
        ASSERT_TRUE(driver_->Click(list->GetItemAt(i)));
        return;
      }
    }
    FAIL() << "no row for the account";
  }
  bool ShowsRememberedHead() const {
    // Compares the head control's background path with the copied picture's path.
    return form_->FindControl(L"login_head_image")->GetBkImage() == nbase::UTF8ToUTF16(head_);
  }
  std::string head_;
};

TEST_F(RememberedAccountTest, DigestStandsAsAShortMaskThatTypingReplaces) {
  ASSERT_TRUE(ShowsRememberedHead());
  std::wstring mask = Edit(L"password")->GetText();
  // The mask is 8 characters and does not contain the 32-digit MD5 hex of 123456. One typed
  // character replaces it, and passwd is then the MD5 of z.
  EXPECT_EQ(mask.size(), 8u) << "a fixed short mask, not the 32 digits of the digest";
  EXPECT_EQ(mask.find(nbase::UTF8ToUTF16(Md5HexLower("123456"))), std::wstring::npos);
  EXPECT_TRUE(ButtonEnabled());

  TypeInto(L"password", L"z");
  EXPECT_EQ(Edit(L"password")->GetText(), L"z") << "typing replaces the mask";
  driver_->Click(L"btn_login");
  ASSERT_TRUE(WaitForSignIn());
  auto seen = peer_.state().LastRequest(kLoginPath);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->FormValue("passwd").value_or(""), Md5HexLower("z"));
}

TEST_F(RememberedAccountTest, MaskSendsTheStoredDigest) {
  // With the mask left untouched, passwd is the MD5 hex of 123456, taken from the saved row.
  driver_->Click(L"btn_login");
  ASSERT_TRUE(WaitForSignIn());
  auto seen = peer_.state().LastRequest(kLoginPath);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->FormValue("passwd").value_or(""), Md5HexLower("123456"));
}

// Typing another account or deleting the row must clear the password and the head and turn the
// button off. After that, only a password typed by the agent is sent.
TEST_F(RememberedAccountTest, LeavingTheAccountDropsItsDigestDotsAndHead) {
  struct Case {
    const char* name;
    std::function<void(RememberedAccountTest*)> leave;
  };
  const Case cases[] = {
      {"another account typed", [](RememberedAccountTest* t) { t->TypeInto(L"username", L"x"); }},
      {"its row deleted",
       [](RememberedAccountTest* t) {
         ASSERT_TRUE(t->driver_->Click(L"btn_user"));
         auto* list = dynamic_cast<ui::ListBox*>(t->form_->FindControl(L"user_name_list"));
         ASSERT_EQ(list->GetCount(), 1u);
         ASSERT_TRUE(t->driver_->Click(list->GetItemAt(0)->FindSubControl(L"btn_del")));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The row is saved and chosen again on every pass, because the second case deletes it.
    ui::LoginDateDB::Instance().DeleteByUsername("kefu01");
    RememberAccount("10001", "kefu01", "123456", head_);
    ChooseRow(L"kefu01");
    ASSERT_FALSE(Edit(L"password")->GetText().empty());
    c.leave(this);
    EXPECT_TRUE(Edit(L"password")->GetText().empty());
    EXPECT_FALSE(ShowsRememberedHead());
    EXPECT_FALSE(ButtonEnabled());

    // What signs in now is only what the agent types.
    peer_.state().ClearRequests();
    TypeInto(L"password", L"abc123");
    driver_->Click(L"btn_login");
    ASSERT_TRUE(WaitForSignIn());
    auto seen = peer_.state().LastRequest(kLoginPath);
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->FormValue("passwd").value_or(""), Md5HexLower("abc123"));
    // Back to the sign-in window for the next case.
    form_->ShowWindow(true, true);
    Edit(L"username")->SetText(L"");
    Edit(L"password")->SetText(L"");
  }
}

TEST_F(LoginFormTest, RememberedAccountPutsTheFocusInThePasswordBox) {
  RememberAccount("10001", "kefu01", "123456");
  // With the app's user name set to a saved account, the freshly opened form puts the focus in the
  // password box.
  AppContext::Instance().appInfo->user_name = L"kefu01";
  for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
  ui::TestDriver::Pump();
  OpenLoginForm();
  EXPECT_TRUE(driver_->Focused(L"password"));
}

// The login database opens on a worker: the window shows first, and the
// remembered account arrives when the open comes back, unless the agent has
// started typing another one.
TEST_F(LoginFormTest, RememberedAccountArrivesWhenTheDatabaseOpenComesBack) {
  RememberAccount("10001", "kefu01", "123456");
  AppContext::Instance().appInfo->user_name = L"kefu01";
  for (const char* typed : {"", "kefu02"}) {
    SCOPED_TRACE(std::string("typed before the open: ") + typed);
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
    // The form is built by hand instead of through OpenLoginForm, so the checks run while
    // IsSavedAccountsPending is still true.
    form_ = new ui::LoginForm;
    ASSERT_NE(form_->Create(nullptr, L"账号登录", 0xCE0000, 0, true), nullptr);
    form_->ShowWindow(true, true);
    driver_ = std::make_unique<ui::TestDriver>(form_);
    EXPECT_TRUE(form_->IsSavedAccountsPending());
    EXPECT_EQ(Edit(L"username")->GetText(), L"") << "nothing is filled in before the open comes back";
    // Types nothing, or kefu02, while the open is pending; RunUntil then waits up to 10 s for it
    // to finish.
    driver_->Type(nbase::UTF8ToUTF16(typed));
    ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return !form_->IsSavedAccountsPending(); },
                                         std::chrono::seconds(10)));
    ui::TestDriver::Pump();
    // With nothing typed, the saved account fills in. With kefu02 typed, that text stays, the
    // password stays empty and the focus stays in username.
    if (*typed == '\0') {
      EXPECT_EQ(Edit(L"username")->GetText(), L"kefu01");
      EXPECT_FALSE(Edit(L"password")->GetText().empty()) << "the remembered digest stands in the box";
      EXPECT_TRUE(driver_->Focused(L"password"));
    } else {
      EXPECT_EQ(Edit(L"username")->GetText(), nbase::UTF8ToUTF16(typed));
      EXPECT_TRUE(Edit(L"password")->GetText().empty());
      EXPECT_TRUE(driver_->Focused(L"username"));
    }
  }
}

// An agent quick on the arrow opens the list before the database is open:
// the accounts appear in it once it is, without a second click.
TEST_F(LoginFormTest, AListOpenedBeforeTheDatabaseShowsTheAccountsWhenItOpens) {
  RememberAccount("10001", "kefu01", "123456");
  for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
  ui::TestDriver::Pump();
  // Closing the database first makes the form open it again on the worker. The list, opened by the
  // click in the meantime, fills once the open finishes. The wait is scaled by kSanitizerSlowdown.
  ui::LoginDateDB::Instance().Close();
  form_ = new ui::LoginForm;
  ASSERT_NE(form_->Create(nullptr, L"账号登录", 0xCE0000, 0, true), nullptr);
  form_->ShowWindow(true, true);
  driver_ = std::make_unique<ui::TestDriver>(form_);
  auto* list = dynamic_cast<ui::ListBox*>(form_->FindControl(L"user_name_list"));
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(form_->IsSavedAccountsPending());
  ASSERT_TRUE(driver_->Click(L"btn_user"));
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return !form_->IsSavedAccountsPending(); },
                                       std::chrono::seconds(60 * nbase::kSanitizerSlowdown)));
  ui::TestDriver::Pump();
  ASSERT_EQ(list->GetCount(), 1u);
  EXPECT_EQ(list->GetItemAt(0)->GetDataID(), L"kefu01");
  EXPECT_GE(list->GetFixedHeight(), 40);
}

TEST_F(LoginFormTest, TipGoesOnTheNextEdit) {
  for (const wchar_t* box : {L"username", L"password"}) {
    SCOPED_TRACE(testing::Message() << nbase::UTF16ToUTF8(box));
    // On each pass the peer refuses with its own message, which appears in the tip. One character
    // typed into the given box clears it. The agreement stays ticked from the first pass, so it is
    // only clicked when it is not already ticked.
    peer_.state().SetRefuseLogin(true, "密码错误");
    Edit(L"username")->SetText(L"kefu01");
    Edit(L"password")->SetText(L"wrong");
    if (!Agreed()) driver_->Click(L"is_agree");
    driver_->Click(L"btn_login");
    ASSERT_TRUE(WaitForSignIn());
    ASSERT_EQ(Tip(), L"密码错误");
    TypeInto(box, L"x");
    EXPECT_EQ(Tip(), L"");
  }
}

TEST_F(LoginFormTest, CapitalisedAccountFindsNoRememberedRow) {
  RememberAccount("10001", "kefu01", "123456");
  // While typing, saved rows match the account case-sensitively, so KEFU01 fills in no password.
  TypeInto(L"username", L"KEFU01");
  EXPECT_TRUE(Edit(L"password")->GetText().empty());
}

}  // namespace
