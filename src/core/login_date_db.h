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

  // The process-wide object, made and opened on first use; a caller meeting
  // it while another thread makes it waits for that open.
  static LoginDateDB& Instance();
  // Makes and opens the process-wide object; true when it is open. The first
  // open in a process derives the file's key (tens of milliseconds of
  // processor time), so call it on a worker thread and use Instance() on the
  // user-interface thread once it has returned. Any thread, any number of
  // times; once open it returns at once.
  static bool OpenInstance();
  // Whether the process-wide object is made and open; never waits for an
  // open in progress, so the user-interface thread can ask before it calls
  // Instance().
  static bool InstanceOpen();

  // True at once when open; otherwise opens the file and runs the schema.
  bool Open();
  // Statements after this fail cleanly.
  void Close();
  std::string dbPath() const { return db_.path().string(); }
  bool IsOpen() const { return db_.IsOpen(); }

  // Stores the row; a row for a known uid is updated in its place.
  bool InsertLoginData(const LoginData& row);
  std::vector<LoginData> SelectAllLoginData();
  // The account box looks up every text typed into it: a miss is logged
  // only when asked (once per sign-in attempt), not per key.
  enum class MissLog { kWrite, kQuiet };
  bool SelectLatestByUsername(const std::string& username, LoginData& out, MissLog miss_log = MissLog::kWrite);
  static void LogNoRowFor(const std::string& username);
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
