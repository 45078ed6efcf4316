#include "main_window/search_list_list_item_ui.h"

#include "core/text_util.h"
#include "main_window/session_row.h"

namespace ui {

namespace {

constexpr const wchar_t* kSearchRowDataId = L"searchList";
constexpr const wchar_t* kHighlightOpen = L"<c style=\"color:#0000FF;\">";
constexpr const wchar_t* kHighlightClose = L"</c>";
constexpr const wchar_t* kNicknamePrefix = L"昵称: ";
constexpr const wchar_t* kAccountPrefix = L"Lumora号: ";

}  // namespace

std::wstring EscapeLabelText(const std::wstring& text) {
  // The kit's markup knows no entities, but a "<" alone inside a colourless
  // run is shown as it is and can no longer begin a tag.
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'<') {
      out += L"<c><</c>";
    } else {
      out += c;
    }
  }
  return out;
}

std::wstring HighlightMatch(const std::wstring& text, int start, int length) {
  std::wstring masked = MaskMobile(text);
  const int size = static_cast<int>(masked.size());
  if (masked.empty() || start < 0 || length <= 0 || start >= size) return EscapeLabelText(masked);
  if (length > size - start) length = size - start;
  return EscapeLabelText(masked.substr(0, start)) + kHighlightOpen + EscapeLabelText(masked.substr(start, length)) +
         kHighlightClose + EscapeLabelText(masked.substr(start + length));
}

SearchListListItemUI::SearchListListItemUI() { BuildRowTemplate(this, L"res\\SearchListItem.xml"); }

void SearchListListItemUI::InitFromSearchEntry(SearchEntry entry, int kind) {
  SetName(entry.Id);
  SetDataID(kSearchRowDataId);
  Control* preview = FindSubControl(kRowPreview);
  Control* picture = FindSubControl(kRowPicture);
  Control* name = FindSubControl(kRowName);
  Control* time = FindSubControl(kRowTime);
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
  if (known) {
    if (name) name->SetText(name_text);
    if (preview) preview->SetText(preview_text);
  }
  if (picture) picture->SetBkImage(RowHeadImage(entry.headPath));
  if (time) time->SetVisible(false);
}

}  // namespace ui
