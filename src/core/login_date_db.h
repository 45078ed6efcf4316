#pragma once
// The login database: one row per account that signed in on this machine,
// shared by every account, for the sign-in window's list of saved accounts.

#include <filesystem>
#include <string>
#include <vector>

#include "core/date_db_connection.h"
#include "core/records.h"

namespace ui {

class LoginDateDB {
 public:
  // The machine's login database in the all-users folder, with the key from
  // the service settings.
  LoginDateDB();
  LoginDateDB(std::filesystem::path file, std::string key);
  virtual ~LoginDateDB();
  LoginDateDB(const LoginDateDB&) = delete;
  LoginDateDB& operator=(const LoginDateDB&) = delete;

  static LoginDateDB& Instance();

  // True at once when open; otherwise opens the file and runs the schema.
  bool Open();
  // Statements after this fail cleanly.
  void Close();
  std::string dbPath() const { return db_.path().string(); }

  // Stores the row; a row for a known uid is updated in its place.
  bool InsertLoginData(const LoginData& row);
  std::vector<LoginData> SelectAllLoginData();
  bool SelectLatestByUsername(const std::string& username, LoginData& out);
  bool UpdateLoginData(const std::string& uid, const LoginData& row);
  void DeleteByUsername(const std::string& username);
  bool SelectByUid(const std::string& uid, LoginData& out);

  // The row the sign-in sequence fills and passes to SelectByUid and
  // InsertLoginData.
  LoginData currentLogin;

  // The schema statements of the login table, which the user database
  // carries as well.
  static const std::vector<std::string>& Schema();

 private:
  std::filesystem::path file_;
  std::string key_;
  DateDbConnection db_;
};

// The login-row statements shared by the login database and the user
// database (which keeps the agent's own row). Both take the connection's
// lock and log under its source name.
bool InsertLoginRow(const DateDbConnection& db, const LoginData& row);
bool UpdateLoginRow(const DateDbConnection& db, const std::string& uid, const LoginData& row);

}  // namespace ui
