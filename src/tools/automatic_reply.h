#pragma once
// The agent's quick phrases (sent to the open chat with one click) and
// automatic-reply rules (answering customers by keyword), one list at a
// time in a tab box.

#include <memory>
#include <string>

#include "core/records.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/window_impl_base.h"

namespace ui {

class ListBox;
class ListContainerElement;
class PhraseEditor;
class TabBox;

class AutomaticReply : public WindowImplBase {
 public:
  static constexpr const wchar_t* kTitle = L"自动回复";

  // The one opener: owned by owner, centred on it, fake-modal; phrases are
  // sent through host (the main window). Null when it could not be made.
  static AutomaticReply* Open(HWND owner, HWND host);

  explicit AutomaticReply(HWND host);
  ~AutomaticReply() override;

  std::wstring GetWindowClassName() const override { return L"AutomaticReply"; }
  UINT GetClassStyle() const override { return 11; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"auto\\automatic_reply.xml"; }
  bool ClosesOnEsc() const override { return true; }
  void InitWindow() override;

  // A rule row: the keyword text as stored, the reply, named by the id.
  static ListContainerElement* MakeRuleRow(const AutoReplyRow& rule);

  bool EditReply();
  bool DeleteReply();

 private:
  bool OnClicked(EventArgs* args);
  bool OnPhraseListClick(EventArgs* args);
  bool OnNewPhrase(EventArgs* args);
  bool OnNewReply(EventArgs* args);
  bool OnReplyMenuItem(EventArgs* args);
  bool OnReplyEdited(EventArgs* args);
  void ShowPage(int page);
  void LoadRules();
  void ShowReplyMenu();

  HWND host_;
  Label* auto_title_ = nullptr;
  TabBox* auto_list_tabbox_ = nullptr;
  Button* auto_phrases_list_ = nullptr;
  Button* auto_reply_list_ = nullptr;
  Button* new_phrases_ = nullptr;
  Button* new_reply_ = nullptr;
  ListBox* list_auto_phrases_ = nullptr;
  ListBox* list_auto_reply_ = nullptr;
  std::unique_ptr<PhraseEditor> phrases_;

  // The row whose set button was pressed last; -1 and null for none.
  int selected_rule_ = -1;
  Control* selected_rule_row_ = nullptr;
};

}  // namespace ui
