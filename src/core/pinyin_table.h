#pragma once
// Mandarin readings of the CJK unified ideographs U+4E00..U+9FA5, for
// searching Chinese names by typed Latin letters.

#include <string>
#include <vector>

class PinyinTable {
 public:
  // The table in AppContext, made on first use (user-interface thread).
  static PinyinTable* Instance();

  PinyinTable();

  // Each ideograph becomes its syllable, run together without separators;
  // any other character is copied.
  std::string ToPinyin(const std::string& utf8) const;
  // ASCII letters and digits are kept, each ideograph becomes its upper-case
  // initial, everything else is dropped.
  std::string ToInitials(const std::string& utf8) const;
  // What each character of the text becomes in ToPinyin (or ToInitials),
  // one piece per character in order, empty where it is dropped: a match
  // in a pinyin form names the characters it came from.
  std::vector<std::string> PinyinPieces(const std::string& utf8) const;
  std::vector<std::string> InitialPieces(const std::string& utf8) const;

  static constexpr unsigned kFirst = 0x4E00;
  static constexpr unsigned kCount = 20902;  // up to U+9FA5

 private:
  std::vector<std::string> syllables_;
  std::string initials_;
};
