/*
 * Runs the chat-history window for one peer: a paged list of stored records and, while searching,
 * a list of matching records. Records are read from the user database one page at a time, newest
 * page first; each older page is put at the front of records_ and of the list, and reading stops
 * once a page comes back shorter than the page size. Typing starts a search on a RecordSearch
 * worker, which reports back through a weak callback to ShowFound. Clicking a result resets the
 * search on a later task and scrolls the history to that record, reading older pages until it
 * appears.
 */
#include "chat_content/record_form.h"

#include <algorithm>

#include "chat_content/con_list.h"
#include "chat_content/record_item.h"
#include "chat_content/record_search.h"
#include "chat_content/rich_edit_objects.h"
#include "core/app_context.h"
#include "core/json_util.h"
#include "core/time_util.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/scroll_bar.h"
#include "framework/ui/window_builder.h"
#include "platform/media_command_sender.h"

namespace ui {

namespace {

// The search box's placeholder; IsPlaceholder treats it like an empty box, so it is never searched
// for.
constexpr wchar_t kPlaceholder[] = L"搜索";
constexpr DWORD kWindowStyle = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
constexpr DWORD kWindowExStyle = WS_EX_WINDOWEDGE;
// Scroll-bar width and the pixels one wheel line scrolls, applied to both lists.
constexpr int kBarWidth = 5;
constexpr int kLineSize = 32;
// The colour of a match, as the session search shows its matches.
constexpr wchar_t kMatchColor[] = L"#FF0000FF";

bool IsPlaceholder(const std::wstring& text) { return text.empty() || text == kPlaceholder; }

// What a found record shows in the result list: the text, or the file's
// name, or the order's number and goods.
std::wstring FoundText(const RecordRow& row) {
  std::wstring text;
  // Type 0 is plain text; types 5 and 8 keep JSON content whose fileName, or orderNo and goodTitle
  // joined by a space, is shown. Other types, and content that does not parse, show nothing. Line
  // breaks become spaces.
  if (row.msgType == 0) {
    text = nbase::UTF8ToUTF16(row.content);
  } else {
    boost::property_tree::ptree tree;
    if (ParseJson(row.content, &tree)) {
      if (row.msgType == 5) text = nbase::UTF8ToUTF16(tree.get<std::string>("fileName", ""));
      if (row.msgType == 8) {
        text = nbase::UTF8ToUTF16(tree.get<std::string>("orderNo", "") + " " + tree.get<std::string>("goodTitle", ""));
      }
    }
  }
  std::replace(text.begin(), text.end(), L'\r', L' ');
  std::replace(text.begin(), text.end(), L'\n', L' ');
  return text;
}

wchar_t FoldedChar(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// Where the search text starts in the shown text, Latin letters in either
// case as the search matched them; -1 when it is not there.
int FindFolded(const std::wstring& shown, const std::wstring& text) {
  // Only ASCII A-Z fold, and other letters must match exactly: searching "abc" in "xABCx" gives 1.
  auto it = std::search(shown.begin(), shown.end(), text.begin(), text.end(),
                        [](wchar_t a, wchar_t b) { return FoldedChar(a) == FoldedChar(b); });
  return it == shown.end() ? -1 : static_cast<int>(it - shown.begin());
}

// The found record's text into its row's box, faces of a text as the chat
// shows them, and the search text's first match coloured.
void ShowFoundText(RichEdit* box, const RecordRow& row, const std::wstring& text) {
  const std::wstring words = FoundText(row);
  box->SetText(L"");
  std::vector<std::size_t> positions;
  if (row.msgType == 0) {
    // InsertTextWithEmoji fills positions, which are then indexed by character offsets in words.
    InsertTextWithEmoji(box, words, &positions);
  } else {
    box->SetText(words);
    // Non-text rows hold plain text, so character i sits at position i; positions has one more
    // entry than the text, for the end.
    for (std::size_t i = 0; i <= words.size(); ++i) positions.push_back(i);
  }
  const int start = FindFolded(words, text);
  if (start < 0) return;
  const std::size_t end = std::min(words.size(), static_cast<std::size_t>(start) + text.size());
  const RichEditDocument& doc = box->GetDocument();
  // Positions are turned into UTF-16 offsets of the box's document before the run is coloured.
  box->SetRunColor(doc.Utf16FromPosition(positions[start]), doc.Utf16FromPosition(positions[end]), kMatchColor);
}

}  // namespace

// Returns null when the window cannot be created; otherwise the window is centred, shown with
// ShowModalFake against owner, and returned.
RecordForm* RecordForm::Open(HWND owner, const std::wstring& peer_id, const std::wstring& peer_name) {
  auto* form = new RecordForm(peer_id, peer_name);
  // A window that failed to build has destroyed itself; the kit frees it.
  if (!form->Create(owner, kTitle, kWindowStyle, kWindowExStyle, true)) return nullptr;
  form->CenterWindow();
  form->ShowModalFake(owner);
  return form;
}

RecordForm::RecordForm(std::wstring peer_id, std::wstring peer_name)
    : peer_id_(std::move(peer_id)), peer_name_(std::move(peer_name)) {
  // The worker searches through the process-wide store, which outlives a
  // search that is still stopping when the window has gone.
  search_ = std::make_unique<RecordSearch>(
      RecordSearch::StoreSearch(peer_id_),
      ToWeakCallback([this](const std::wstring& text, const std::vector<RecordRow>& found) { ShowFound(text, found); }));
}

RecordForm::~RecordForm() = default;

Control* RecordForm::CreateControl(const std::wstring& class_name) {
  // The skin's ConList elements are made here; other classes are left to the builder.
  if (class_name == L"ConList") return new ConList;
  return nullptr;
}

void RecordForm::InitWindow() {
  // Every event that bubbles to the root goes to OnEvent, which reacts to focus changes and to
  // clicks in the result list. Any control may be absent from the skin, so each is checked before
  // use.
  GetRoot()->AttachBubbledEvent(kEventAll, ToWeakCallback([this](EventArgs* args) { return OnEvent(args); }));
  searchIn_ = dynamic_cast<RichEdit*>(FindControl(L"searchIn"));
  if (searchIn_) {
    searchIn_->AttachTextChange(ToWeakCallback([this](EventArgs* args) { return OnSearchTextChange(args); }));
    searchIn_->AttachSetFocus(ToWeakCallback([this](EventArgs* args) { return OnSearchFocus(args); }));
  }
  clean_ = dynamic_cast<Button*>(FindControl(L"clean"));
  if (clean_) {
    clean_->SetNoFocus();
    clean_->AttachClick(ToWeakCallback([this](EventArgs* args) { return ResetSearch(args); }));
  }
  recordlist_ = dynamic_cast<ConList*>(FindControl(L"recordlist"));
  searchList_ = dynamic_cast<ListBox*>(FindControl(L"searchList"));
  strName_ = dynamic_cast<Label*>(FindControl(L"strName"));
  // Both lists get the same narrow scroll bar and wheel line size.
  for (ScrollableBox* list : {static_cast<ScrollableBox*>(recordlist_), static_cast<ScrollableBox*>(searchList_)}) {
    StyleListScrollBar(list, kBarWidth);
    if (ScrollBar* bar = list ? list->GetVerticalScrollBar() : nullptr) {
      bar->SetAttribute(L"linesize", std::to_wstring(kLineSize));
    }
  }
  if (strName_) strName_->SetText(peer_name_);
  // The history starts shown and the result list hidden; the first page is read last, once the
  // list has been found.
  if (recordlist_) recordlist_->SetVisible(true);
  if (searchList_) searchList_->SetVisible(false);
  LoadRecords();
}

LRESULT RecordForm::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // When MCI playback ends successfully (1) or fails (8), the process-wide "voice" device is
  // closed.
  if (msg == MM_MCINOTIFY && (wparam == 1 || wparam == 8)) platform::SendMediaCommand(L"close voice");
  // Before the list scrolls: a turn that only brings the list to its top
  // reads nothing.
  if (msg == WM_MOUSEWHEEL) PageBackOnWheel(wparam, lparam);
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

void RecordForm::LoadRecords() {
  // Starts over from the newest page: the page key and the end mark are reset and the rows
  // dropped. After the first page, the layout is applied at once so the scroll range is known, and
  // the view moves to the bottom, where the newest records are.
  page_key_ = RecordPageKey();
  at_oldest_ = false;
  records_.clear();
  if (!recordlist_ || !ReadOlderPage()) return;
  recordlist_->ReApplyPos();
  recordlist_->SetScrollPos(CSize(recordlist_->GetScrollPos().cx, recordlist_->GetScrollRange().cy));
}

void RecordForm::PageBackOnWheel(WPARAM wparam, LPARAM lparam) {
  // The wheel delta is the signed high word of wparam; lparam holds screen coordinates, turned
  // into client ones for the list's test.
  const CPoint pt = ScreenToClient(CPoint(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)));
  if (!recordlist_ || !recordlist_->WheelsPastTop(pt, static_cast<short>(HIWORD(wparam)))) return;
  // A page of notices alone shows nothing; the one above it is read too,
  // so that every turn at the top shows older records while there are any.
  int added = 0;
  bool read = true;
  while (added == 0 && read) read = ReadOlderPage(&added);
  // The count of items just added at the front is passed on so the list can keep its view relative
  // to them.
  recordlist_->KeepViewBelowFront(static_cast<std::size_t>(added));
}

bool RecordForm::ReadOlderPage(int* added) {
  UserDateDB* db = AppContext::Instance().userDateDB;
  std::vector<RecordRow> page;
  // A non-zero result from SelectRecordPage counts as failure, as does having reached the oldest
  // page.
  if (at_oldest_ || !db || !recordlist_ || db->SelectRecordPage(peer_id_, page, page_key_) != 0) return false;
  // A page shorter than kRecordPageSize marks the oldest end: with a page size of 20, a page of 7
  // rows is still added, and later calls read nothing. The call returns true when rows were read,
  // even if every row was skipped.
  at_oldest_ = page.size() < static_cast<std::size_t>(UserDateDB::kRecordPageSize);
  if (page.empty()) return false;
  // Rows go to the front of records_ in page order and into the list from position 0 on, ahead of
  // those already shown.
  auto first = records_.insert(records_.begin(), page.begin(), page.end());
  const int count = AddItems(first, std::next(first, static_cast<long>(page.size())), 0);
  if (added) *added = count;
  return true;
}

int RecordForm::AddItems(std::list<RecordRow>::iterator first, std::list<RecordRow>::iterator last, std::size_t at) {
  int added = 0;
  for (auto it = first; it != last; ++it) {
    const RecordRow& row = *it;
    // Types 101 and 102 and empty content are skipped, as are rows with no item kind and rows the
    // list refuses; kept items go in one after another from `at`.
    if (row.msgType == 101 || row.msgType == 102 || row.content.empty()) continue;
    RecordItem* item = RecordListItemUI(row).TakeItem();
    if (!item) continue;
    if (!recordlist_->AddAt(item, at + added)) {
      delete item;
      continue;
    }
    ++added;
    // Each item is added to the list before InitControl and FillFromRecord, and its time label is
    // always shown.
    item->InitControl();
    item->FillFromRecord(row);
    if (Label* time = item->msg_time()) {
      time->SetText(FormatTimeLabel(row.timeStamp, false));
      time->SetVisible(true);
    }
  }
  return added;
}

bool RecordForm::OnEvent(EventArgs* args) {
  if (!args || !args->pSender) return true;
  Control* sender = args->pSender;
  if (args->Type == kEventSetFocus) {
    const std::wstring name = sender->GetName();
    // Focus moving to the controls named strName, sfa or minbtn ends a search.
    if (name == L"strName" || name == L"sfa" || name == L"minbtn") ResetSearch(args);
    return true;
  }
  if (args->Type == kEventClick && searchList_) {
    // The found row clicked, whichever of its controls took the click.
    Control* row = sender;
    while (row && row->GetParent() && row->GetParent() != searchList_) row = row->GetParent();
    if (row && row->GetParent() == searchList_) {
      // The rows go with the search; the click still runs inside one.
      const std::wstring msg_id = row->GetName();
      nbase::ThreadManager::PostTask(nbase::kThreadUI, ToWeakCallback([this, msg_id]() {
        ResetSearch(nullptr);
        ShowRecord(msg_id);
      }));
    }
  }
  return true;
}

bool RecordForm::OnSearchFocus(EventArgs*) {
  if (!searchIn_) return true;
  // Entering the box clears the placeholder, swaps the history for an empty result list and shows
  // the clean button.
  if (IsPlaceholder(searchIn_->GetText())) searchIn_->SetText(L"");
  SetFocus(searchIn_);
  if (recordlist_) recordlist_->SetVisible(false);
  if (searchList_) {
    searchList_->RemoveAll();
    searchList_->SetVisible(true);
  }
  if (clean_) clean_->SetVisible(true);
  return true;
}

bool RecordForm::OnSearchTextChange(EventArgs*) {
  if (!searchIn_ || !searchList_) return true;
  const std::wstring text = searchIn_->GetText();
  // Whatever an earlier text would still show is dropped.
  search_->Cancel();
  if (text.empty()) return true;
  searchList_->RemoveAll();
  searchList_->SetVisible(true);
  if (!IsPlaceholder(text)) search_->Search(text);
  return true;
}

bool RecordForm::ResetSearch(EventArgs*) {
  // The worker is cancelled first, so no late result fills the list being hidden. Focus is dropped
  // so that the next entry into the box runs OnSearchFocus again.
  search_->Cancel();
  if (searchIn_) searchIn_->SetText(kPlaceholder);
  if (recordlist_) recordlist_->SetVisible(true);
  if (searchList_) {
    searchList_->RemoveAll();
    searchList_->SetVisible(false);
  }
  SetFocus(nullptr);
  if (clean_) clean_->SetVisible(false);
  return true;
}

void RecordForm::ShowFound(const std::wstring& text, const std::vector<RecordRow>& found) {
  for (const RecordRow& row : found) {
    auto* item = new ListContainerElement;
    // One row per found record; a row that fails to build stops the rest. The row's name is the
    // message id that a click reads back.
    if (!WindowBuilder::FillBox(item, ThemeSkinPath(L"session", L"record_search_item.xml"))) {
      delete item;
      return;
    }
    item->SetName(nbase::UTF8ToUTF16(row.MsgId));
    searchList_->Add(item);
    if (auto* name = dynamic_cast<Label*>(item->FindSubControl(L"sender_name"))) {
      name->SetText(nbase::UTF8ToUTF16(row.fromName));
    }
    if (auto* time = dynamic_cast<Label*>(item->FindSubControl(L"msg_time"))) {
      time->SetText(FormatTimeLabel(row.timeStamp, false));
    }
    if (auto* shown = dynamic_cast<RichEdit*>(item->FindSubControl(L"found_text"))) {
      ShowFoundText(shown, row, text);
    }
  }
}

bool RecordForm::ShowRecord(const std::wstring& msg_id) {
  if (!recordlist_) return false;
  Control* item = nullptr;
  // Reads older pages until the record's item exists, and fails once the oldest page is reached or
  // a read fails.
  while (!(item = recordlist_->FindSubControl(msg_id))) {
    if (!ReadOlderPage()) return false;
  }
  // Layout is updated so positions are current; the list then scrolls by the item's offset from
  // its padded top, putting the item at the top of the view. E.g. item top 900, list top 100,
  // padding 10 and scroll 0 give scroll 790.
  UpdateLayout();
  const int top = recordlist_->GetPos().top + recordlist_->GetPadding().top;
  recordlist_->SetScrollPos(
      CSize(recordlist_->GetScrollPos().cx, recordlist_->GetScrollPos().cy + item->GetPos().top - top));
  return true;
}

}  // namespace ui
