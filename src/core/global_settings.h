#pragma once
// The current sign-in's names, shared with the databases.

#include <string>

class GlobalSettings {
 public:
  // Created on first use; lives until exit.
  static GlobalSettings& Instance();

  // Stores the name with A-Z lower-cased; nothing else changes.
  void SetLoginName(const std::string& name);

  std::string loginName;
  // As the sign-in sequence passes it; never logged.
  std::string password;
  // Upper-case hexadecimal MD5 of the UTF-8 user id; names the user
  // database file.
  std::string userKey;

 private:
  GlobalSettings() = default;
};
