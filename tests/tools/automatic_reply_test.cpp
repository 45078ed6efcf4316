// The automatic-reply window and its editors, driven as the agent would:
// quick phrases sent with a click, rules added, edited and deleted, and
// what a failed store write must leave alone.

#include <gtest/gtest.h>

#include "core/user_date_db.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "tools/auto_reply_store.h"
#include "tools/automatic_reply.h"
#include "tools/edit_reply_dialog.h"
#include "tools/phrase_file.h"
#include "tools/phrases_wnd.h"
#include "tools/reply_wnd.h"
#include "tools/tool_window.h"
#include "tools/tools_test_util.h"

namespace {

using tools_test::CountWindows;
using tools_test::Find;

// Before each test, SetUp writes two phrases into the automatic-reply phrase file, so the phrase
// list starts with "您好" at row 0 and "请稍等" at row 1. driver_ exists only after OpenWindow has
// returned a window, so each test asserts on that result before clicking.
class AutomaticReplyTest : public tools_test::ToolWindowTest {
 protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    WritePhraseFile(PhraseFile::AutomaticReplyPath(), "您好\r\n请稍等\r\n");
  }
  ui::AutomaticReply* OpenWindow() {
    // The host window serves as both arguments, and it is the owner the window-style test expects
    // and sees disabled while the window is open.
    ui::AutomaticReply* wnd = ui::AutomaticReply::Open(host_->GetHWND(), host_->GetHWND());
    // The pump lets the new window finish its creation before a driver starts finding its
    // controls.
    ui::TestDriver::Pump();
    if (wnd) driver_ = std::make_unique<ui::TestDriver>(wnd);
    return wnd;
  }
  // The dynamic_cast gives null when the name is missing or is not a list, and callers dereference
  // it unchecked.
  ui::ListBox* List(const wchar_t* name) { return dynamic_cast<ui::ListBox*>(driver_->Find(name)); }
  // The label text of a row of a list of the window.
  std::wstring RowText(const wchar_t* list, int index, const wchar_t* label) {
    auto* row = dynamic_cast<ui::Box*>(List(list)->GetItemAt(index));
    ui::Control* control = row ? row->FindSubControl(label) : nullptr;
    return control ? control->GetText() : L"<none>";
  }
  // Presses the set button of a row, then an item of the menu it opens.
  void ChooseFromRowMenu(const wchar_t* list, int index, const wchar_t* set_button, const wchar_t* item) {
    auto* row = dynamic_cast<ui::Box*>(List(list)->GetItemAt(index));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(driver_->Click(row->FindSubControl(set_button)));
    // The menu is a window of its own: it only exists after this pump, and it needs its own driver
    // to be clicked.
    ui::TestDriver::Pump();
    auto* menu = tools_test::FindWindow(L"MenuWnd");
    ASSERT_NE(menu, nullptr);
    ui::TestDriver menu_driver(menu);
    ASSERT_TRUE(menu_driver.Click(item));
    ui::TestDriver::Pump();
  }
  // Adds a rule through the add-rule window, typed as the agent types.
  void AddRule(const std::wstring& keyword, const std::wstring& reply) {
    // auto_reply_list is visible only while the phrases tab shows (see the tab test), so clicking
    // it first puts new_reply on screen.
    if (driver_->Visible(L"auto_reply_list")) {
      ASSERT_TRUE(driver_->Click(L"auto_reply_list"));
    }
    ASSERT_TRUE(driver_->Click(L"new_reply"));
    ui::TestDriver::Pump();
    auto* wnd = Find<ui::ReplyWnd>(L"ReplyWnd");
    ASSERT_NE(wnd, nullptr);
    ui::TestDriver add(wnd);
    TypeInto(add, L"edit_keywords", keyword);
    TypeInto(add, L"edit_new_reply", reply);
    // The save is not asserted, since in the failed-write test the form is meant to stay open;
    // callers check rows, windows and the table instead.
    add.Click(L"save");
    ui::TestDriver::Pump();
  }
  // Reads the table straight through db_, past the window and any store, so a test sees what was
  // really written.
  std::vector<ui::AutoReplyRow> StoredRules() {
    std::vector<ui::AutoReplyRow> rules;
    db_->SelectAutoReplies(rules);
    return rules;
  }
  std::unique_ptr<ui::TestDriver> driver_;
};

TEST_F(AutomaticReplyTest, OpensFakeModalOverItsOwnerWithItsTitleAndStyles) {
  ui::AutomaticReply* wnd = OpenWindow();
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(wnd->GetWindowText(), L"自动回复");
  EXPECT_EQ(wnd->GetStyle(), ui::kToolWindowStyle);
  EXPECT_EQ(wnd->GetExStyle(), ui::kToolWindowExStyle);
  EXPECT_EQ(wnd->GetOwner(), host_->GetHWND());
  EXPECT_TRUE(wnd->IsModalFake());
  // Fake modality shows as the owner being disabled while the window is open and enabled again
  // once it closes.
  EXPECT_FALSE(host_->IsWindowEnabled());
  wnd->Close();
  ui::TestDriver::Pump();
  EXPECT_TRUE(host_->IsWindowEnabled());
}

TEST_F(AutomaticReplyTest, PhraseClickSendsItToTheOpenChatAndCloses) {
  ASSERT_NE(OpenWindow(), nullptr);
  ASSERT_EQ(List(L"list_auto_phrases")->GetCount(), 2u);
  // The set button opens the menu and sends nothing.
  auto* row = dynamic_cast<ui::Box*>(List(L"list_auto_phrases")->GetItemAt(1));
  ASSERT_TRUE(driver_->Click(row->FindSubControl(L"phrases_set")));
  ui::TestDriver::Pump();
  EXPECT_EQ(CountWindows(L"MenuWnd"), 1);
  EXPECT_TRUE(host_->sent.empty());
  tools_test::FindWindow(L"MenuWnd")->Close();
  ui::TestDriver::Pump();

  // A click on the row itself, not its set button, sends the phrase and closes the whole window.
  ASSERT_TRUE(driver_->Click(row));
  ui::TestDriver::Pump();
  EXPECT_EQ(host_->sent, std::vector<std::string>{"请稍等"});
  EXPECT_EQ(CountWindows(L"AutomaticReply"), 0);
}

TEST_F(AutomaticReplyTest, TabSwitchShowsTheOtherListItsTitleAndButtons) {
  ASSERT_NE(OpenWindow(), nullptr);
  const struct {
    const wchar_t* click;
    const wchar_t* title;
    bool phrases;
  } steps[] = {{L"auto_reply_list", L"自动回复", false}, {L"auto_phrases_list", L"常用语", true}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.title);
    ASSERT_TRUE(driver_->Click(s.click));
    EXPECT_EQ(driver_->Text(L"auto_title"), s.title);
    EXPECT_EQ(driver_->Visible(L"new_phrases"), s.phrases);
    EXPECT_EQ(driver_->Visible(L"auto_reply_list"), s.phrases);
    EXPECT_EQ(driver_->Visible(L"new_reply"), !s.phrases);
    EXPECT_EQ(driver_->Visible(L"auto_phrases_list"), !s.phrases);
    EXPECT_EQ(driver_->Visible(L"list_auto_phrases"), s.phrases);
    EXPECT_EQ(driver_->Visible(L"list_auto_reply"), !s.phrases);
  }
}

// NextId follows the largest stored id, so after rule 2 is deleted the next new rule is given 2
// again.
TEST_F(AutomaticReplyTest, RulesGetIds1And2AndTheLargestIsReusedAfterItsDelete) {
  ASSERT_NE(OpenWindow(), nullptr);
  AddRule(L"下班 KTV", L"营业到十点");
  AddRule(L"价格", L"请看详情");
  ASSERT_EQ(List(L"list_auto_reply")->GetCount(), 2u);
  EXPECT_EQ(List(L"list_auto_reply")->GetItemAt(0)->GetName(), L"1");
  EXPECT_EQ(List(L"list_auto_reply")->GetItemAt(1)->GetName(), L"2");
  EXPECT_EQ(RowText(L"list_auto_reply", 0, L"reply_keyword"), L"下班 KTV");
  EXPECT_EQ(RowText(L"list_auto_reply", 0, L"reply_item"), L"营业到十点");
  // This store reads db_ on its own and still answers with what the window saved, with no reload.
  AutoReplyStore main_store(db_.get());
  EXPECT_EQ(main_store.Match(L"去ktv吗"), L"营业到十点");

  ChooseFromRowMenu(L"list_auto_reply", 1, L"reply_set", L"delete");
  ASSERT_EQ(List(L"list_auto_reply")->GetCount(), 1u);
  EXPECT_EQ(main_store.Match(L"价格多少"), L"");
  AddRule(L"发货", L"48小时内发货");
  ASSERT_EQ(List(L"list_auto_reply")->GetCount(), 2u);
  EXPECT_EQ(List(L"list_auto_reply")->GetItemAt(1)->GetName(), L"2");
  EXPECT_EQ(main_store.Match(L"几时发货"), L"48小时内发货");
}

// Hints are the boxes' own texts: a save while one shows stores nothing and
// keeps the window; typed text survives the focus coming and going.
TEST_F(AutomaticReplyTest, AddRuleRefusesHintsAndKeepsTypedTextAcrossFocus) {
  ASSERT_NE(OpenWindow(), nullptr);
  driver_->Click(L"auto_reply_list");
  driver_->Click(L"new_reply");
  ui::TestDriver::Pump();
  auto* wnd = Find<ui::ReplyWnd>(L"ReplyWnd");
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(wnd->GetWindowText(), L"新增自动回复");
  EXPECT_TRUE(wnd->IsModalFake());
  ui::TestDriver add(wnd);
  EXPECT_EQ(add.Text(L"edit_keywords"), ui::ReplyWnd::kKeywordsHint);

  // With both boxes still showing their hints, save stores nothing and the form stays open.
  add.Click(L"save");
  ui::TestDriver::Pump();
  EXPECT_EQ(CountWindows(L"ReplyWnd"), 1);

  TypeInto(add, L"edit_keywords", L"下班 KTV");
  add.Click(L"edit_new_reply");  // the reply box takes the focus: still its hint
  // With keywords typed but no reply, save still stores nothing and keeps the form.
  add.Click(L"save");
  ui::TestDriver::Pump();
  EXPECT_EQ(CountWindows(L"ReplyWnd"), 1) << "the reply still shows its hint";
  EXPECT_TRUE(StoredRules().empty());

  add.Click(L"edit_keywords");
  EXPECT_EQ(add.Text(L"edit_keywords"), L"下班 KTV") << "focus again keeps what was typed";
  // Focusing an empty box clears its hint to an empty text, and leaving it puts the hint back.
  add.Click(L"edit_new_reply");
  EXPECT_EQ(add.Text(L"edit_new_reply"), L"");
  add.Click(L"edit_keywords");
  EXPECT_EQ(add.Text(L"edit_new_reply"), ui::ReplyWnd::kReplyHint) << "an empty box gets its hint back";
}

TEST_F(AutomaticReplyTest, EditedRuleChangesRowTableAndStoreAndAnEmptiedOneIsDeleted) {
  // Rules are seeded straight into the table before the window opens, so the window must read them
  // from there.
  ASSERT_TRUE(db_->InsertAutoReply({1, L"下班", L"十点"}));
  ASSERT_TRUE(db_->InsertAutoReply({2, L"价格", L"看详情"}));
  ASSERT_NE(OpenWindow(), nullptr);
  driver_->Click(L"auto_reply_list");
  ChooseFromRowMenu(L"list_auto_reply", 0, L"reply_set", L"edit");
  auto* dialog = Find<ui::EditReplyDialog>(L"EditReplyDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetWindowText(), L"编辑自动回复");
  EXPECT_EQ(dialog->GetStyle(), ui::kEditDialogStyle);
  ui::TestDriver edit(dialog);
  EXPECT_EQ(edit.Text(L"edit_keywords"), L"下班");
  // The edit dialog opens with the keywords filled in and the focus in the reply box.
  EXPECT_TRUE(edit.Focused(L"edit_new_reply"));
  dynamic_cast<ui::RichEdit*>(edit.Find(L"edit_new_reply"))->SetText(L"晚上十点");
  edit.Click(L"save");
  ui::TestDriver::Pump();
  EXPECT_EQ(RowText(L"list_auto_reply", 0, L"reply_item"), L"晚上十点");
  // A fresh store on db_ shows that the table itself holds the new reply.
  EXPECT_EQ(AutoReplyStore(db_.get()).Match(L"下班"), L"晚上十点");

  ChooseFromRowMenu(L"list_auto_reply", 1, L"reply_set", L"edit");
  dialog = Find<ui::EditReplyDialog>(L"EditReplyDialog");
  ASSERT_NE(dialog, nullptr);
  ui::TestDriver emptied(dialog);
  // Saving with the keywords emptied deletes rule 2 from the list, the table and the process-wide
  // store.
  dynamic_cast<ui::RichEdit*>(emptied.Find(L"edit_keywords"))->SetText(L"");
  emptied.Click(L"save");
  ui::TestDriver::Pump();
  ASSERT_EQ(List(L"list_auto_reply")->GetCount(), 1u);
  ASSERT_EQ(StoredRules().size(), 1u);
  EXPECT_EQ(StoredRules()[0].id, 1);
  for (const auto& rule : AutoReplyStore::Instance().rules()) EXPECT_NE(rule.id, 2);
}

// A write the database refuses is said, keeps the window with what was
// typed, and changes no row, rule or store.
TEST_F(AutomaticReplyTest, FailedRuleWritesAreShownAndChangeNothing) {
  ASSERT_TRUE(db_->InsertAutoReply({1, L"下班", L"十点"}));
  ASSERT_NE(OpenWindow(), nullptr);
  driver_->Click(L"auto_reply_list");
  ChooseFromRowMenu(L"list_auto_reply", 0, L"reply_set", L"edit");
  auto* dialog = Find<ui::EditReplyDialog>(L"EditReplyDialog");
  ASSERT_NE(dialog, nullptr);
  ui::TestDriver edit(dialog);
  dynamic_cast<ui::RichEdit*>(edit.Find(L"edit_new_reply"))->SetText(L"changed");
  // Loading the process-wide store while the database is still open gives it the stored rule, so
  // the later check that it kept "十点" means something; closing db_ then makes every write fail.
  AutoReplyStore::Instance().Reload();
  db_->Close();
  edit.Click(L"save");
  ui::TestDriver::Pump();
  // The refused save brings up a message box and keeps the dialog, while the row and the
  // process-wide store keep the old reply.
  EXPECT_EQ(CountWindows(L"MsgBox"), 1);
  EXPECT_EQ(CountWindows(L"EditReplyDialog"), 1);
  EXPECT_EQ(RowText(L"list_auto_reply", 0, L"reply_item"), L"十点");
  ASSERT_EQ(AutoReplyStore::Instance().rules().size(), 1u);
  EXPECT_EQ(AutoReplyStore::Instance().rules()[0].reply, L"十点");
  // Both windows are closed so the next step starts from the main window alone.
  tools_test::FindWindow(L"MsgBox")->Close();
  dialog->Close();
  ui::TestDriver::Pump();

  // With the database still closed, adding a rule fails the same way: message box, the form kept
  // with "价格" typed, no new row.
  AddRule(L"价格", L"看详情");
  EXPECT_EQ(CountWindows(L"MsgBox"), 1);
  ASSERT_EQ(CountWindows(L"ReplyWnd"), 1) << "the form stays with what was typed";
  EXPECT_EQ(ui::TestDriver(Find<ui::ReplyWnd>(L"ReplyWnd")).Text(L"edit_keywords"), L"价格");
  EXPECT_EQ(List(L"list_auto_reply")->GetCount(), 1u);
  // Reopened only to check that the table still holds just the original rule.
  ASSERT_TRUE(db_->Open());
  EXPECT_EQ(StoredRules().size(), 1u);
  EXPECT_EQ(StoredRules()[0].reply, L"十点");
}

TEST_F(AutomaticReplyTest, NewPhraseIsAddedToListAndFileAndSentWhenAsked) {
  ASSERT_NE(OpenWindow(), nullptr);
  // The cases share one window and one file, so each expected file holds the phrases every earlier
  // case saved.
  const struct {
    const char* name;
    const wchar_t* button;
    std::wstring typed;
    std::vector<std::string> sent;
    std::string file;
  } cases[] = {
      {"empty box only closes", L"sending", L"", {}, "您好\r\n请稍等\r\n"},
      {"save", L"save", L"好的", {}, "您好\r\n请稍等\r\n好的\r\n"},
      {"save and send, a typed line break stays inside", L"sending", L"第一行\n第二行", {"第一行\r第二行"},
       "您好\r\n请稍等\r\n好的\r\n第一行\r第二行\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host_->sent.clear();
    driver_->Click(L"new_phrases");
    ui::TestDriver::Pump();
    auto* wnd = Find<ui::PhrasesWnd>(L"PhrasesWnd");
    ASSERT_NE(wnd, nullptr);
    ui::TestDriver add(wnd);
    EXPECT_EQ(add.Text(L"edit_new_phrases"), ui::PhrasesWnd::kHint);
    // An empty case leaves the hint in place, and "sending" then only closes the form.
    if (!c.typed.empty()) {
      add.Click(L"edit_new_phrases");
      dynamic_cast<ui::RichEdit*>(add.Find(L"edit_new_phrases"))->SetText(c.typed);
    }
    add.Click(c.button);
    ui::TestDriver::Pump();
    EXPECT_EQ(CountWindows(L"PhrasesWnd"), 0);
    EXPECT_EQ(host_->sent, c.sent);
    EXPECT_EQ(ReadFile(PhraseFile::AutomaticReplyPath()), c.file);
  }
  // Saving automatic-reply phrases must leave the common-phrases file empty.
  EXPECT_EQ(ReadFile(PhraseFile::CommonPhrasesPath()), "") << "the common phrases are another file";
}

TEST_F(AutomaticReplyTest, EditedPhraseIsRewrittenAndAnEmptiedOneDeleted) {
  ASSERT_NE(OpenWindow(), nullptr);
  ChooseFromRowMenu(L"list_auto_phrases", 0, L"phrases_set", L"edit");
  auto* dialog = tools_test::FindWindow(L"EditPhraseDialog");
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetWindowText(), L"编辑常用语");
  ui::TestDriver edit(dialog);
  EXPECT_EQ(edit.Text(L"edit_phrase"), L"您好");
  dynamic_cast<ui::RichEdit*>(edit.Find(L"edit_phrase"))->SetText(L"您好，在的");
  edit.Click(L"btn_ok");
  ui::TestDriver::Pump();
  EXPECT_EQ(RowText(L"list_auto_phrases", 0, L"phrases_item"), L"您好，在的");
  // The row's data id follows the edited text as well as its label, and the file is rewritten with
  // the phrase in its old place.
  EXPECT_EQ(List(L"list_auto_phrases")->GetItemAt(0)->GetDataID(), L"您好，在的");
  EXPECT_EQ(ReadFile(PhraseFile::AutomaticReplyPath()), "您好，在的\r\n请稍等\r\n");

  // Cancel leaves the phrase as it was.
  ChooseFromRowMenu(L"list_auto_phrases", 0, L"phrases_set", L"edit");
  ui::TestDriver cancel(tools_test::FindWindow(L"EditPhraseDialog"));
  dynamic_cast<ui::RichEdit*>(cancel.Find(L"edit_phrase"))->SetText(L"x");
  // Cancel throws away the "x" set in the box, and the file is unchanged.
  cancel.Click(L"btn_cancel");
  ui::TestDriver::Pump();
  EXPECT_EQ(ReadFile(PhraseFile::AutomaticReplyPath()), "您好，在的\r\n请稍等\r\n");

  // Each emptied save deletes row 0, so the second pass deletes the phrase that moved up from row
  // 1.
  for (int i = 0; i < 2; ++i) {
    ChooseFromRowMenu(L"list_auto_phrases", 0, L"phrases_set", L"edit");
    ui::TestDriver empty(tools_test::FindWindow(L"EditPhraseDialog"));
    dynamic_cast<ui::RichEdit*>(empty.Find(L"edit_phrase"))->SetText(L"");
    empty.Click(L"btn_ok");
    ui::TestDriver::Pump();
  }
  EXPECT_EQ(List(L"list_auto_phrases")->GetCount(), 0u);
  EXPECT_EQ(ReadFile(PhraseFile::AutomaticReplyPath()), "") << "deleting the last phrase leaves an empty file";
}

}  // namespace
