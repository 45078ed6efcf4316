/*
 * Searches the session index for a typed text. For each entry, Match tries fields in a fixed
 * priority, and the first one containing the text gives the hit's kind and position. A hit in a
 * pinyin or initials form has a position in that spelled-out text, so PlaceOnName maps it back
 * onto the characters of the name the row highlights.
 */
#include "main_window/session_search.h"

#include "core/pinyin_table.h"
#include "framework/base/string_util.h"
#include "main_window/search_list_list_item_ui.h"

namespace ui {

namespace {

constexpr wchar_t kPlaceholder[] = L"搜索";

std::wstring CapitalLatin(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  }
  return text;
}

// Where the first occurrence starts, or -1.
int Find(const std::wstring& field, const std::wstring& text) {
  // Entries with no remark or no pinyin form have empty fields here, and those never match.
  if (field.empty()) return -1;
  std::size_t at = field.find(text);
  return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

enum class Form { kAsTyped, kInitials, kPinyin };

struct Found {
  int kind = -1;
  int pos = -1;
  Form form = Form::kAsTyped;
  const std::wstring* name = nullptr;  // the field the row highlights
};

Found Match(const SearchEntry& e, const std::wstring& typed, const std::wstring& capital) {
  Found f;
  // The test keeps only the first match, so the order of the calls below sets the priority. With a
  // remark present, the nickname is tried only as typed, never by its pinyin forms.
  auto test = [&f](const std::wstring& field, const std::wstring& text, int kind, Form form,
                   const std::wstring* name) {
    if (f.kind >= 0) return;
    int pos = Find(field, text);
    if (pos >= 0) f = Found{kind, pos, form, name};
  };
  if (!e.remark.empty()) {
    test(e.remark, typed, kMatchRemark, Form::kAsTyped, &e.remark);
    test(e.nickname, typed, kMatchNicknameByRemark, Form::kAsTyped, &e.nickname);
    test(e.remarkInitials, capital, kMatchRemark, Form::kInitials, &e.remark);
    test(e.remarkPinyin, capital, kMatchRemark, Form::kPinyin, &e.remark);
  } else {
    test(e.nickname, typed, kMatchNickname, Form::kAsTyped, &e.nickname);
    test(e.nicknameInitials, capital, kMatchNickname, Form::kInitials, &e.nickname);
    test(e.nicknamePinyin, capital, kMatchNickname, Form::kPinyin, &e.nickname);
  }
  return f;
}

}  // namespace

// Pieces are walked in order, keeping each piece's offset into the joined text. Every piece that
// overlaps [pos, pos + length) extends the span. Example: pieces "ZHANG", "SAN" with pos 3 and
// length 4 cover [3, 7). Piece 0 spans [0, 5) and piece 1 spans [5, 8), so start is 0 and count is
// 2. With no overlap, start stays -1 and count 0.
void PlaceOnName(const std::vector<std::string>& pieces, int pos, int length, int* start, int* count) {
  *start = -1;
  *count = 0;
  int at = 0;  // where the current piece starts in the pinyin text
  int last = -1;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Sizes are in UTF-16 units, so they line up with positions found in the wide strings.
    const int size = static_cast<int>(nbase::UTF8ToUTF16(pieces[i]).size());
    const int end = at + size;
    if (size > 0 && end > pos && at < pos + length) {
      if (*start < 0) *start = static_cast<int>(i);
      last = static_cast<int>(i);
    }
    at = end;
  }
  if (*start >= 0) *count = last - *start + 1;
}

std::vector<SessionSearchHit> SearchSessionIndex(const std::vector<SearchEntry>& index, const std::wstring& typed) {
  std::vector<SessionSearchHit> hits;
  if (typed.empty() || typed == kPlaceholder) return hits;
  const std::wstring capital = CapitalLatin(typed);
  const int length = static_cast<int>(typed.size());
  for (const SearchEntry& entry : index) {
    Found f = Match(entry, typed, capital);
    if (f.kind < 0) continue;
    SessionSearchHit hit{entry, f.kind};
    hit.entry.matchStart = f.pos;
    hit.entry.matchLength = length;
    // The position and length so far are in the pinyin text, not in the name, so they are replaced
    // by character places.
    if (f.form != Form::kAsTyped) {
      const std::string name = nbase::UTF16ToUTF8(*f.name);
      const PinyinTable* table = PinyinTable::Instance();
      PlaceOnName(f.form == Form::kPinyin ? table->PinyinPieces(name) : table->InitialPieces(name), f.pos, length,
                  &hit.entry.matchStart, &hit.entry.matchLength);
    }
    hits.push_back(std::move(hit));
  }
  return hits;
}

}  // namespace ui
