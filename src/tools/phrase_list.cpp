/*
 * Keeps a list box of phrase rows in step with a phrase file. Load fills the rows from the file,
 * Append, SetAt and RemoveAt edit the rows, and Save rewrites the whole file from Phrases(). Each
 * row is built from the skin's template: its label shows the phrase and its data id holds the same
 * text. Phrases and PhraseAt read the label, not the data id. With a null list_, the edits do
 * nothing and the reads give empty results.
 */
#include "tools/phrase_list.h"

#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "tools/tools_row.h"
#include "tools/tool_window.h"

namespace ui {

namespace {
constexpr const wchar_t* kSaveFailed = L"常用语未能保存，文件仍是修改前的内容。";
}  // namespace

const PhraseList::RowSkin PhraseList::kQuickPhraseRow = {L"auto\\auto_phrases_Item.xml", L"phrases_item",
                                                         L"phrases_set"};
const PhraseList::RowSkin PhraseList::kCommonPhraseRow = {L"res\\CommonPhrasesItem.xml", L"commomn_phrases_item",
                                                          L"commomn_phrases_set"};

// The row is only built here and added to no list; Append is what adds it. A template without the
// label still gives a row, with only its data id set.
ListContainerElement* PhraseList::MakeRow(const RowSkin& skin, const std::wstring& phrase) {
  auto* row = new ListContainerElement;
  BuildToolsRow(row, skin.row_template);
  if (Control* label = row->FindSubControl(skin.label)) label->SetText(phrase);
  row->SetDataID(phrase);
  return row;
}

// The file is made sure of before the list is checked. The Contents status is not looked at, so a
// file that is missing, unreadable or too large leaves the list empty, because Load then gives no
// phrases.
void PhraseList::Load(const PhraseFile& file) {
  file.EnsureExists();
  const PhraseFile::Contents contents = file.Load();
  if (!list_) return;
  list_->RemoveAll();
  for (const auto& phrase : contents.phrases) Append(phrase);
}

// The file gets the labels' texts in list order. A failed save leaves the file as it was and shows
// the notice over owner.
bool PhraseList::Save(const PhraseFile& file, HWND owner) {
  if (file.Save(Phrases())) return true;
  ShowToolNotice(owner, kSaveFailed);
  return false;
}

ListContainerElement* PhraseList::Append(const std::wstring& phrase) {
  if (!list_) return nullptr;
  ListContainerElement* row = MakeRow(skin_, phrase);
  list_->Add(row);
  return row;
}

// A negative index does nothing. Label and data id are set together, as MakeRow sets them, so both
// keep showing the same phrase.
void PhraseList::SetAt(int index, const std::wstring& phrase) {
  Control* row = list_ && index >= 0 ? list_->GetItemAt(static_cast<std::size_t>(index)) : nullptr;
  if (!row) return;
  if (Control* label = static_cast<Box*>(row)->FindSubControl(skin_.label)) label->SetText(phrase);
  row->SetDataID(phrase);
}

void PhraseList::RemoveAt(int index) {
  if (list_ && index >= 0) list_->RemoveAt(static_cast<std::size_t>(index));
}

// Empty for a null list, a negative index, a row that is not a Box, or a row without the label.
std::wstring PhraseList::PhraseAt(int index) const {
  auto* row = list_ && index >= 0 ? dynamic_cast<Box*>(list_->GetItemAt(static_cast<std::size_t>(index))) : nullptr;
  Control* label = row ? row->FindSubControl(skin_.label) : nullptr;
  return label ? label->GetText() : std::wstring();
}

// Rows skipped here are missing from the saved file, so the result can hold fewer phrases than
// GetCount.
std::vector<std::wstring> PhraseList::Phrases() const {
  std::vector<std::wstring> phrases;
  if (!list_) return phrases;
  for (std::size_t i = 0; i < list_->GetCount(); ++i) {
    auto* row = dynamic_cast<Box*>(list_->GetItemAt(i));
    if (Control* label = row ? row->FindSubControl(skin_.label) : nullptr) phrases.push_back(label->GetText());
  }
  return phrases;
}

}  // namespace ui
