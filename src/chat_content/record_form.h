#pragma once
// The chat-history window: the stored chat with one customer, its newest
// page oldest first, older pages read in as the agent wheels up past the
// first record, and a search over the customer's whole stored chat whose
// results page the older records in when one is clicked.

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "core/records.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/window_impl_base.h"

namespace ui {

class ConList;
class ListBox;
class RecordItem;
class RecordSearch;
class RichEdit;

class RecordForm : public WindowImplBase {
 public:
  static constexpr const wchar_t* kTitle = L"聊天记录";

  // Opens the history of a customer over its owner window, which stays
  // disabled until the history closes. The window deletes itself.
  static RecordForm* Open(HWND owner, const std::wstring& peer_id, const std::wstring& peer_name);

  RecordForm(std::wstring peer_id, std::wstring peer_name);
  ~RecordForm() override;

  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"res\\ChatRecordWnd.xml"; }
  bool ClosesOnEsc() const override { return true; }
  std::wstring GetWindowClassName() const override { return L"CChatRecordWndUI"; }
  Control* CreateControl(const std::wstring& class_name) override;
  void InitWindow() override;
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;

  // The newest page of the chat into the list, scrolled to its end.
  void LoadRecords();
  bool OnEvent(EventArgs* args);
  bool OnSearchFocus(EventArgs* args);
  bool OnSearchTextChange(EventArgs* args);
  bool ResetSearch(EventArgs* args);
  // Older pages come into the record list until the record is there; it is
  // then scrolled to the top. False when the chat holds no such record.
  bool ShowRecord(const std::wstring& msg_id);

  ConList* GetRecordList() const { return recordlist_; }
  ListBox* GetSearchList() const { return searchList_; }
  const RecordSearch* GetSearch() const { return search_.get(); }

 private:
  // A wheel turn towards the older records at the list's top reads them in
  // above, the records in view kept where they were.
  void PageBackOnWheel(WPARAM wparam, LPARAM lparam);
  // Items for rows [first, last) of records_, inserted at position at of
  // the list; their number.
  int AddItems(std::list<RecordRow>::iterator first, std::list<RecordRow>::iterator last, std::size_t at);
  // The next older page into records_ and its items at the list's front;
  // false when none was read (the oldest is in, or the store failed).
  bool ReadOlderPage(int* added = nullptr);
  // The rows a search for text found, into the result list.
  void ShowFound(const std::wstring& text, const std::vector<RecordRow>& found);

  std::wstring peer_id_;
  std::wstring peer_name_;
  RichEdit* searchIn_ = nullptr;
  Button* clean_ = nullptr;
  ConList* recordlist_ = nullptr;
  ListBox* searchList_ = nullptr;
  Label* strName_ = nullptr;
  // Items point into it while they are filled: a list, whose elements
  // never move as older pages come in front.
  std::list<RecordRow> records_;
  RecordPageKey page_key_;
  // The chat's oldest page is in: no older one is asked for.
  bool at_oldest_ = false;
  std::unique_ptr<RecordSearch> search_;
};

}  // namespace ui
