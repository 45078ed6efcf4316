/*
 * Maps Chinese characters to pinyin syllables or initial letters, using tables from the included
 * data and one object kept in AppContext. The constructor splits the space-separated syllable text
 * into a vector indexed by code point minus kFirst. It also joins the initials rows into one
 * string that uses the same index. Each lookup splits the UTF-8 input into characters and turns
 * each one into a piece; the To functions join the pieces.
 */
#include "core/pinyin_table.h"

#include <cstdint>

#include "core/app_context.h"
#include "core/text_util.h"

namespace {
#include "core/pinyin_data.inc"
}  // namespace

PinyinTable* PinyinTable::Instance() {
  AppContext& context = AppContext::Instance();
  // Created on the first call and stored in AppContext, so later calls return the same object.
  if (!context.pinyinTable) context.pinyinTable = new PinyinTable();
  return context.pinyinTable;
}

PinyinTable::PinyinTable() {
  syllables_.reserve(kCount);
  std::string text(kPinyinSyllables);
  std::size_t start = 0;
  // The "<=" lets the piece after the last space be pushed. Two adjacent spaces give an empty
  // syllable, which keeps later indexes aligned.
  while (start <= text.size()) {
    std::size_t blank = text.find(' ', start);
    if (blank == std::string::npos) blank = text.size();
    syllables_.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  for (const char* row : kPinyinInitials) initials_ += row;
}

namespace {

std::string Joined(const std::vector<std::string>& pieces) {
  std::string result;
  for (const std::string& piece : pieces) result += piece;
  return result;
}

}  // namespace

std::vector<std::string> PinyinTable::PinyinPieces(const std::string& utf8) const {
  std::vector<std::string> pieces;
  std::vector<uint32_t> code;
  for (const std::string& c : SplitUtf8Chars(utf8)) {
    Utf8ToCodePoints(c, code);
    if (code.empty()) continue;  // a sequence cut short at the end
    // The unsigned subtraction wraps for code points below kFirst, so the ">= kFirst" test is
    // needed beside the bound. Characters outside the table pass through unchanged.
    uint32_t index = code[0] - kFirst;
    if (code[0] >= kFirst && index < kCount && index < syllables_.size()) {
      pieces.push_back(syllables_[index]);
    } else {
      pieces.push_back(c);
    }
  }
  return pieces;
}

std::vector<std::string> PinyinTable::InitialPieces(const std::string& utf8) const {
  std::vector<std::string> pieces;
  std::vector<uint32_t> code;
  for (const std::string& c : SplitUtf8Chars(utf8)) {
    Utf8ToCodePoints(c, code);
    if (code.empty()) continue;
    // Only the low 16 bits are tested, so a code point above 0xFFFF is judged by those bits. ASCII
    // letters and digits are kept and table characters become one letter. Anything else becomes an
    // empty piece, so ToInitials drops it.
    uint32_t low = code[0] & 0xFFFF;
    if ((low >= 'a' && low <= 'z') || (low >= 'A' && low <= 'Z') || (low >= '0' && low <= '9')) {
      pieces.push_back(c);
    } else if (low >= kFirst && low - kFirst < kCount && low - kFirst < initials_.size()) {
      pieces.emplace_back(1, initials_[low - kFirst]);
    } else {
      pieces.emplace_back();
    }
  }
  return pieces;
}

std::string PinyinTable::ToPinyin(const std::string& utf8) const {
  // An empty table gives empty pinyin rather than echoing the input; ToInitials has no such check.
  if (syllables_.empty()) return std::string();
  return Joined(PinyinPieces(utf8));
}

std::string PinyinTable::ToInitials(const std::string& utf8) const { return Joined(InitialPieces(utf8)); }
