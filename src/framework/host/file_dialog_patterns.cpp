/*
 * Splits a Windows filter list on ";", trims spaces from each piece and rewrites each ASCII letter
 * as a two-letter bracket class, so that GTK's case-sensitive glob matches either case. For
 * example, " *.Bmp ;;*.jpg" gives "*.[Bb][mM][pP]" and "*.[jJ][pP][gG]".
 */
#include "framework/host/file_dialog_patterns.h"

namespace host {

std::vector<std::string> CaseFreePatterns(const std::string& list) {
  std::vector<std::string> patterns;
  std::size_t start = 0;
  // The "<=" lets the piece after the last ";" be read, or the whole list when it has no ";"; a
  // trailing ";" yields an empty piece, which is dropped.
  while (start <= list.size()) {
    std::size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string piece = list.substr(start, end - start);
    while (!piece.empty() && piece.front() == ' ') piece.erase(piece.begin());
    while (!piece.empty() && piece.back() == ' ') piece.pop_back();
    if (!piece.empty()) {
      std::string pattern;
      for (char c : piece) {
        const bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
        if (lower || upper) {
          const char other = static_cast<char>(lower ? c - 'a' + 'A' : c - 'A' + 'a');
          pattern += '[';
          pattern += c;
          pattern += other;
          pattern += ']';
        } else {
          pattern += c;
        }
      }
      patterns.push_back(pattern);
    }
    start = end + 1;
  }
  return patterns;
}

}  // namespace host
