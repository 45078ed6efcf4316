/*
 * Fills a search result row from a SearchEntry. The match kind picks which field goes in the name
 * label and which goes, with a prefix, in the preview label. Only the matched field gets highlight
 * markup, and the others are escaped plainly. The picture comes from the entry's head path, and
 * the time label is hidden.
 */
#include "main_window/search_list_list_item_ui.h"

#include "core/text_util.h"
#include "main_window/session_row.h"

namespace ui {

namespace {

constexpr const wchar_t* kSearchRowDataId = L"searchList";
constexpr const wchar_t* kNicknamePrefix = L"昵称: ";
constexpr const wchar_t* kAccountPrefix = L"Lumora号: ";

}  // namespace

std::wstring HighlightMatch(const std::wstring& text, int start, int length) {
  // Masking comes first, so start and length are applied to the masked text.
  return HighlightLabelText(MaskMobile(text), start, length);
}

SearchListListItemUI::SearchListListItemUI() { BuildRowTemplate(this, L"res\\SearchListItem.xml"); }

void SearchListListItemUI::InitFromSearchEntry(SearchEntry entry, int kind) {
  SetName(entry.Id);
  SetDataID(kSearchRowDataId);
  Control* preview = FindSubControl(kRowPreview);
  Control* picture = FindSubControl(kRowPicture);
  Control* name = FindSubControl(kRowName);
  Control* time = FindSubControl(kRowTime);
  // The entry's one match range is applied to whichever field the kind highlights.
  auto highlighted = [&entry](const std::wstring& field) {
    return HighlightMatch(field, entry.matchStart, entry.matchLength);
  };
  std::wstring name_text, preview_text;
  bool known = true;
  switch (kind) {
    case kMatchRemark:
      name_text = highlighted(entry.remark);
      break;
    case kMatchNicknameByRemark:
      name_text = EscapeLabelText(entry.remark);
      preview_text = kNicknamePrefix + highlighted(entry.nickname);
      break;
    case kMatchNickname:
      name_text = highlighted(entry.nickname);
      break;
    case kMatchAccountByNickname:
      name_text = EscapeLabelText(entry.nickname);
      preview_text = kAccountPrefix + highlighted(entry.account);
      break;
    case kMatchAccountByRemark:
      name_text = EscapeLabelText(entry.remark);
      preview_text = kAccountPrefix + highlighted(entry.account);
      break;
    default:
      known = false;
  }
  // An unknown kind leaves both labels as the template built them, but the picture and time are
  // still set.
  if (known) {
    if (name) name->SetText(name_text);
    if (preview) preview->SetText(preview_text);
  }
  if (picture) picture->SetBkImage(RowHeadImage(entry.headPath));
  if (time) time->SetVisible(false);
}

}  // namespace ui
