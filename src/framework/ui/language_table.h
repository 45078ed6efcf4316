#pragma once
// Texts by string id from the language file ("[section]" lines, then
// "id=text" lines, UTF-8). Ids are looked up in every section.

#include <filesystem>
#include <map>
#include <string>

namespace ui {

class LanguageTable {
 public:
  static LanguageTable* GetInstance();

  bool LoadFile(const std::filesystem::path& file);
  bool LoadText(const std::string& utf8);
  void Clear() { strings_.clear(); }
  // The text of an id; the id itself when it is unknown, so a missing
  // string shows as its id rather than as nothing.
  std::wstring GetStringViaID(const std::wstring& id) const;
  bool HasString(const std::wstring& id) const { return strings_.count(id) != 0; }

 private:
  std::map<std::wstring, std::wstring> strings_;
};

}  // namespace ui
