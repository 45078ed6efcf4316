#pragma once
// A row of the search results "searchList", with the matched part of the
// matched field highlighted.

#include <string>

#include "core/list_item_user_data.h"
#include "framework/ui/label_markup.h"
#include "framework/ui/list_container_element.h"
#include "main_window/search_entry.h"

namespace ui {

// What matched, which decides the texts of a search row.
enum SearchMatchKind {
  kMatchRemark = 0,             // name: the highlighted remark
  kMatchNicknameByRemark = 1,   // name: the remark; below: the highlighted nickname
  kMatchNickname = 2,           // name: the highlighted nickname
  kMatchAccountByNickname = 3,  // name: the nickname; below: the highlighted account
  kMatchAccountByRemark = 4,    // name: the remark; below: the highlighted account
};

class SearchListListItemUI : public ListContainerElement, public ListItemUserData {
 public:
  // Builds "res\SearchListItem.xml" into the row.
  SearchListListItemUI();

  // Any kind but 0 to 4 leaves the texts as the template has them.
  void InitFromSearchEntry(SearchEntry entry, int kind);
};

// Label markup for a search row: the text with mobile numbers masked, the
// part from start of length characters coloured. Out-of-range positions
// give the masked text without colour.
std::wstring HighlightMatch(const std::wstring& text, int start, int length);

}  // namespace ui
