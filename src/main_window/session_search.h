#pragma once
// The session search over the main window's search index: which sessions a
// typed text finds, how (the match kind of a result row), and where the
// match lies in the name the row shows.

#include <string>
#include <vector>

#include "main_window/search_entry.h"

namespace ui {

struct SessionSearchHit {
  SearchEntry entry;  // a copy, with the match's start and length
  int kind = 0;       // SearchMatchKind: 0, 1 or 2
};

// Empty for an empty text and for the placeholder "搜索". The remark and
// nickname are matched as typed; their pinyin forms with the typed a-z in
// capitals. A match in a pinyin form is placed on the characters of the
// name whose syllables or initials it touches.
std::vector<SessionSearchHit> SearchSessionIndex(const std::vector<SearchEntry>& index, const std::wstring& typed);

// The characters [start, start + length) of name whose pinyin pieces hold
// the piece text's [pos, pos + length); pieces are the name's characters'
// pieces in order (PinyinTable::PinyinPieces or InitialPieces).
void PlaceOnName(const std::vector<std::string>& pieces, int pos, int length, int* start, int* count);

}  // namespace ui
