/*
 * Reads the ini-like language file into one id-to-text map and answers lookups from it. LoadFile
 * reads the whole file and hands the bytes to LoadText, which drops a UTF-8 byte order mark, skips
 * blank, comment and section lines, and stores each id=text line. GetStringViaID falls back to the
 * id itself.
 */
#include "framework/ui/language_table.h"

#include <fstream>
#include <sstream>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"

namespace ui {

LanguageTable* LanguageTable::GetInstance() {
  static LanguageTable table;
  return &table;
}

bool LanguageTable::LoadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    QLOG_ERR("ui_kit", L"language file missing: {0}") << file.string();
    return false;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return LoadText(buffer.str());
}

bool LanguageTable::LoadText(const std::string& utf8) {
  std::string text = utf8;
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
    text.erase(0, 3);
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string trimmed = nbase::StringTrim(line);
    // Section headers are skipped, so all sections share one map and a later duplicate id
    // overwrites an earlier one.
    if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#' || trimmed[0] == '[') continue;
    std::size_t eq = trimmed.find('=');
    if (eq == std::string::npos) continue;
    std::string key = nbase::StringTrim(trimmed.substr(0, eq));
    std::string value = trimmed.substr(eq + 1);
    // Values keep inner blanks; only the blank after '=' is layout.
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    if (key.empty()) continue;
    strings_[nbase::UTF8ToUTF16(key)] = nbase::UTF8ToUTF16(value);
  }
  // Entries add to those of earlier loads until Clear; a text with no usable line still returns
  // true.
  return true;
}

std::wstring LanguageTable::GetStringViaID(const std::wstring& id) const {
  auto it = strings_.find(id);
  return it == strings_.end() ? id : it->second;
}

}  // namespace ui
