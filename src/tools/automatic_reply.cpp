/*
 * A tool window with two pages in one tab box: quick phrases, handled by a PhraseEditor over a
 * phrase file, and automatic-reply rules, listed from the database. A click on a rule's set button
 * remembers the rule's id and row, then opens a menu whose edit and delete items act on that
 * selection; delete clears it afterwards. Rule deletions go to the database first and reach the
 * list and AutoReplyStore only when the database delete succeeded. Clicking a phrase sends its
 * text to the host's open chat and closes the window.
 */
#include "tools/automatic_reply.h"

#include <vector>

#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/base/trace.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/tab_box.h"
#include "tools/tools_row.h"
#include "tools/auto_reply_store.h"
#include "tools/edit_reply_dialog.h"
#include "tools/phrase_editor.h"
#include "tools/phrases_wnd.h"
#include "tools/reply_wnd.h"
#include "tools/tool_window.h"
#include "tools/tools_host.h"

namespace ui {

namespace {
constexpr const wchar_t* kRuleRowTemplate = L"auto\\auto_reply_Item.xml";
constexpr const wchar_t* kPhraseMenu = L"phrases_menu.xml";
constexpr const wchar_t* kReplyMenu = L"reply_menu.xml";
constexpr const wchar_t* kPhrasesTitle = L"常用语";
constexpr int kPhrasePage = 0;
constexpr int kRulePage = 1;
}  // namespace

AutomaticReply* AutomaticReply::Open(HWND owner, HWND host) {
  auto* wnd = new AutomaticReply(host);
  if (!OpenToolWindow(wnd, owner, kTitle, kToolWindowStyle, kToolWindowExStyle, true)) return nullptr;
  return wnd;
}

AutomaticReply::AutomaticReply(HWND host) : host_(host) {}
AutomaticReply::~AutomaticReply() = default;

ListContainerElement* AutomaticReply::MakeRuleRow(const AutoReplyRow& rule) {
  auto* row = new ListContainerElement;
  BuildToolsRow(row, kRuleRowTemplate);
  // The row's name is the rule id in decimal; OnClicked reads it back with wcstol to learn which
  // rule a click belongs to.
  row->SetName(std::to_wstring(rule.id));
  if (Control* keyword = row->FindSubControl(L"reply_keyword")) keyword->SetText(rule.keyword);
  if (Control* reply = row->FindSubControl(L"reply_item")) reply->SetText(rule.reply);
  return row;
}

void AutomaticReply::InitWindow() {
  // Handles clicks that bubble up to the root from any control, including the page buttons and
  // each row's set button.
  GetRoot()->AttachBubbledEvent(kEventClick, ToWeakCallback([this](EventArgs* a) { return OnClicked(a); }));
  list_auto_phrases_ = dynamic_cast<ListBox*>(FindControl(L"list_auto_phrases"));
  list_auto_reply_ = dynamic_cast<ListBox*>(FindControl(L"list_auto_reply"));
  // The phrase list is filled from the phrase file here, and the rule list from the database by
  // LoadRules.
  phrases_ = std::make_unique<PhraseEditor>(this, list_auto_phrases_, PhraseList::kQuickPhraseRow,
                                            PhraseFile::AutomaticReplyPath());
  phrases_->Load();
  LoadRules();

  if (list_auto_phrases_) {
    list_auto_phrases_->AttachBubbledEvent(kEventClick,
                                           ToWeakCallback([this](EventArgs* a) { return OnPhraseListClick(a); }));
  }
  // Any of these controls may be missing from the layout: dynamic_cast then gives null, and every
  // use checks for it.
  new_phrases_ = dynamic_cast<Button*>(FindControl(L"new_phrases"));
  new_reply_ = dynamic_cast<Button*>(FindControl(L"new_reply"));
  if (new_phrases_) new_phrases_->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnNewPhrase(a); }));
  if (new_reply_) new_reply_->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnNewReply(a); }));
  auto_title_ = dynamic_cast<Label*>(FindControl(L"auto_title"));
  auto_list_tabbox_ = dynamic_cast<TabBox*>(FindControl(L"auto_list_tabbox"));
  auto_phrases_list_ = dynamic_cast<Button*>(FindControl(L"auto_phrases_list"));
  auto_reply_list_ = dynamic_cast<Button*>(FindControl(L"auto_reply_list"));

  StylePhraseScrollBar(list_auto_phrases_);
}

void AutomaticReply::LoadRules() {
  if (!list_auto_reply_) return;
  std::vector<AutoReplyRow> rules;
  // Reads the table directly, in table order; a failed read leaves the list empty and is not
  // reported.
  UserDateDB::Instance().SelectAutoReplies(rules);
  for (const auto& rule : rules) list_auto_reply_->Add(MakeRuleRow(rule));
}

void AutomaticReply::ShowPage(int page) {
  const bool phrases = page == kPhrasePage;
  if (auto_list_tabbox_) auto_list_tabbox_->SelectItem(page);
  if (new_phrases_) new_phrases_->SetVisible(phrases);
  // Each page shows the button that switches to the other page: auto_reply_list on the phrase page
  // and auto_phrases_list on the rule page.
  if (auto_reply_list_) auto_reply_list_->SetVisible(phrases);
  if (new_reply_) new_reply_->SetVisible(!phrases);
  if (auto_phrases_list_) auto_phrases_list_->SetVisible(!phrases);
  if (auto_title_) auto_title_->SetText(phrases ? kPhrasesTitle : kTitle);
}

void AutomaticReply::ShowReplyMenu() {
  ShowItemMenu(GetHWND(), kReplyMenu, {L"edit", L"delete"},
               ToWeakCallback([this](EventArgs* a) { return OnReplyMenuItem(a); }));
}

bool AutomaticReply::OnClicked(EventArgs* args) {
  TraceClick(args->pSender);
  if (!args->pSender) return true;
  const std::wstring& name = args->pSender->GetName();
  if (name == L"auto_phrases_list") {
    ShowPage(kPhrasePage);
  } else if (name == L"auto_reply_list") {
    ShowPage(kRulePage);
  } else if (name == L"reply_set") {
    ListContainerElement* row = RowOf(args->pSender);
    if (row) {
      selected_rule_row_ = row;
      // wcstol gives 0 for a name that is not a number; the id stays selected until DeleteReply
      // clears it.
      selected_rule_ = std::wcstol(row->GetName().c_str(), nullptr, 10);
      ShowReplyMenu();
    }
  }
  return true;
}

bool AutomaticReply::OnPhraseListClick(EventArgs* args) {
  TraceClick(args->pSender);
  Control* sender = args->pSender;
  if (!sender) return true;
  phrases_->OnListClick(sender, kPhraseMenu);
  // The set button and controls without a phrase go no further.
  if (sender->GetDataID().empty()) return false;
  // The data ID is the phrase text, sent to the host's open chat as UTF-8; the window closes
  // whether or not the host window is found.
  if (ToolsHost* host = ToolsHost::FromHandle(host_)) host->SendTextToOpenChat(nbase::UTF16ToUTF8(sender->GetDataID()));
  Close();
  return true;
}

bool AutomaticReply::OnNewPhrase(EventArgs*) {
  PhrasesWnd::Open(GetHWND(), host_);
  return true;
}

bool AutomaticReply::OnNewReply(EventArgs*) {
  ReplyWnd::Open(GetHWND());
  return true;
}

bool AutomaticReply::OnReplyMenuItem(EventArgs* args) {
  const std::wstring name = args->pSender ? args->pSender->GetName() : std::wstring();
  if (name == L"edit") return EditReply();
  if (name == L"delete") return DeleteReply();
  return true;
}

bool AutomaticReply::DeleteReply() {
  // -1 means no rule is selected, as before any set-button click or after a delete.
  if (selected_rule_ < 0) return false;
  nbase::Trace(std::to_string(selected_rule_));
  // The database goes first: the list row and the store's copy are dropped only when it deleted
  // the rule, and the selection is cleared either way.
  if (UserDateDB::Instance().DeleteAutoReply(selected_rule_)) {
    if (list_auto_reply_ && selected_rule_row_) list_auto_reply_->Remove(selected_rule_row_);
    AutoReplyStore::Instance().Remove(selected_rule_);
  }
  selected_rule_ = -1;
  selected_rule_row_ = nullptr;
  return true;
}

bool AutomaticReply::EditReply() {
  if (selected_rule_ < 0 || !selected_rule_row_) return false;
  auto* row = static_cast<Box*>(selected_rule_row_);
  Control* keyword = row->FindSubControl(L"reply_keyword");
  Control* reply = row->FindSubControl(L"reply_item");
  // The dialog starts from the texts shown in the row, not from a fresh read of the table.
  EditReplyDialog* dialog =
      EditReplyDialog::Open(GetHWND(), selected_rule_, keyword ? keyword->GetText() : std::wstring(),
                            reply ? reply->GetText() : std::wstring());
  if (!dialog) return false;
  // Runs after the dialog's own handler, and only when it stored the rule.
  if (Control* save = dialog->FindControl(L"save")) {
    save->AttachClick(ToWeakCallback([this](EventArgs* a) { return OnReplyEdited(a); }));
  }
  return true;
}

bool AutomaticReply::OnReplyEdited(EventArgs* args) {
  Window* dialog = args->pSender->GetWindow();
  Control* keyword_edit = dialog ? dialog->FindControl(L"edit_keywords") : nullptr;
  Control* reply_edit = dialog ? dialog->FindControl(L"edit_new_reply") : nullptr;
  const std::wstring keyword = keyword_edit ? keyword_edit->GetText() : std::wstring();
  const std::wstring reply = reply_edit ? reply_edit->GetText() : std::wstring();
  // An emptied keyword or reply deletes the rule through DeleteReply, database first, as the
  // delete menu item does.
  if (keyword.empty() || reply.empty()) return DeleteReply();
  // Only the row's labels are updated here; the store is not told.
  if (auto* row = static_cast<Box*>(selected_rule_row_)) {
    if (Control* label = row->FindSubControl(L"reply_keyword")) label->SetText(keyword);
    if (Control* label = row->FindSubControl(L"reply_item")) label->SetText(reply);
  }
  return true;
}

}  // namespace ui
