/*
 * Stores and reads rows of the logindata table through a DateDbConnection. It serves either the
 * process-wide login database or, through InsertLoginRow and UpdateLoginRow, any connection that
 * carries the same schema. Each statement is built fresh per call and runs under the connection's
 * recursive lock. Failures are logged and reported as false or an empty list, never thrown. Insert
 * falls back to update when the insert hits a constraint, and both refuse a password that is
 * neither empty nor 32 hex characters.
 */
#include "core/login_date_db.h"

#include <atomic>
#include <cctype>

#include "core/path_util.h"
#include "core/service_settings.h"
#include "framework/base/logger.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "login_date_db";
constexpr const char* kFileName = kLoginDatabaseName;

// Set once Instance() has made (and opened) its object.
std::atomic<LoginDateDB*> g_instance{nullptr};

// Bind positions are 1-based, so uid is 1 and timeStamp 7 here, while ReadLoginData reads the same
// columns of the selects from 0 to 6.
constexpr const char* kInsertSql =
    "INSERT INTO logindata(uid, name, username, password, headpath, mapid,timeStamp) VALUES (?, ?, ?, ?, ?, ?, ?);";
constexpr const char* kSelectAllSql =
    "SELECT uid, name, username, password, headpath, mapid, timeStamp FROM logindata";
// Only uid is the key, so several rows may share a username; the one with the newest timeStamp
// wins.
constexpr const char* kSelectLatestSql =
    "SELECT uid, name, username, password, headpath, mapid, timeStamp FROM logindata WHERE username=? ORDER BY "
    "timeStamp DESC LIMIT 1";
// uid is bound last, at position 7, because it sits in the WHERE clause after the six SET values.
constexpr const char* kUpdateSql =
    "UPDATE logindata SET name=?, username=?, password=?, headpath=?, mapid=?, timeStamp=? WHERE uid=?";
constexpr const char* kDeleteSql = "DELETE FROM logindata WHERE username=?";
constexpr const char* kSelectByUidSql =
    "SELECT uid,name,username,password,headpath,mapid,timeStamp FROM logindata WHERE uid=?";

// Saved accounts keep what the sign-in sends (the digest), never the
// password as typed; an empty value stores no secret either.
bool IsPasswordDigest(const std::string& password) {
  if (password.empty()) {
    return true;
  }
  // Exactly 32 characters, each 0-9, a-f or A-F; case is not checked. The cast to unsigned char
  // below keeps isxdigit defined for bytes above 127.
  if (password.size() != 32) {
    return false;
  }
  for (unsigned char c : password) {
    if (!std::isxdigit(c)) {
      return false;
    }
  }
  return true;
}

LoginData ReadLoginData(const ndb::SQLiteStatement& stmt) {
  LoginData row;
  row.uid = stmt.ColumnText(0);
  row.name = stmt.ColumnText(1);
  row.username = stmt.ColumnText(2);
  row.password = stmt.ColumnText(3);
  row.headpath = stmt.ColumnText(4);
  // mapid is narrowed to 8 bits, so a stored 300 reads back as 44.
  row.mapid = static_cast<std::uint8_t>(stmt.ColumnInt(5));
  row.timeStamp = stmt.ColumnInt64(6);
  return row;
}

// Runs the update of one login row; the step's result code, or the
// preparation's when prepared comes back false.
int StepUpdate(const DateDbConnection& db, const std::string& uid, const LoginData& row, bool& prepared) {
  ndb::SQLiteStatement stmt(db.db(), kUpdateSql);
  prepared = stmt.IsValid();
  if (!prepared) {
    return stmt.prepare_result();
  }
  stmt.BindText(1, row.name);
  stmt.BindText(2, row.username);
  stmt.BindText(3, row.password);
  stmt.BindText(4, row.headpath);
  stmt.BindInt(5, row.mapid);
  stmt.BindInt64(6, row.timeStamp);
  stmt.BindText(7, uid);
  return stmt.Step();
}

}  // namespace

bool InsertLoginRow(const DateDbConnection& db, const LoginData& row) {
  if (!IsPasswordDigest(row.password)) {
    QLOG_APP(db.log_source(), L"error: insert login data for uid : {0}, reason : {1}")
        << row.uid << L"password is not a digest";
    return false;
  }
  std::lock_guard<std::recursive_mutex> guard(db.lock());
  int result = ndb::kSqliteMisuse;
  {
    // The statement lives in its own block, so it is destroyed before the update below prepares
    // another one on the same connection.
    ndb::SQLiteStatement stmt(db.db(), kInsertSql);
    stmt.BindText(1, row.uid);
    stmt.BindText(2, row.name);
    stmt.BindText(3, row.username);
    stmt.BindText(4, row.password);
    stmt.BindText(5, row.headpath);
    stmt.BindInt(6, row.mapid);
    stmt.BindInt64(7, row.timeStamp);
    result = stmt.Step();
  }
  // Done is the normal end of an INSERT; Row and Ok are accepted as well.
  if (result == ndb::kSqliteDone || result == ndb::kSqliteRow || result == ndb::kSqliteOk) {
    return true;
  }
  // A known account signs in again: refresh its row in place.
  if (result == ndb::kSqliteConstraint) {
    bool prepared = false;
    result = StepUpdate(db, row.uid, row, prepared);
    if (result == ndb::kSqliteDone) {
      return true;
    }
  }
  // Logs the insert's code, or the update's code when the update was tried.
  QLOG_APP(db.log_source(), L"error: insert login data for uid : {0}, reason : {1}") << row.uid << result;
  return false;
}

bool UpdateLoginRow(const DateDbConnection& db, const std::string& uid, const LoginData& row) {
  // uid is the WHERE key, so an empty one is refused before the lock is taken.
  if (uid.empty()) {
    QLOG_APP(db.log_source(), L"错误：username参数为空");
    return false;
  }
  if (!IsPasswordDigest(row.password)) {
    QLOG_APP(db.log_source(), L"更新用户数据失败: username={0}, 错误码={1}") << row.name << L"password is not a digest";
    return false;
  }
  std::lock_guard<std::recursive_mutex> guard(db.lock());
  bool prepared = false;
  const int result = StepUpdate(db, uid, row, prepared);
  // A failed prepare is logged with the connection's error text, a failed step with its result
  // code.
  if (!prepared) {
    QLOG_APP(db.log_source(), L"SQL准备失败: {0} - {1}") << db.db().ErrorMessage() << kUpdateSql;
    return false;
  }
  // In SQLite an UPDATE that matches no row still ends in Done, so an unknown uid also returns
  // true.
  if (result != ndb::kSqliteDone) {
    QLOG_APP(db.log_source(), L"更新用户数据失败: username={0}, 错误码={1}") << row.name << result;
    return false;
  }
  QLOG_APP(db.log_source(), L"成功更新用户数据: username={0}") << row.name;
  return true;
}

const std::vector<std::string>& LoginDateDB::Schema() {
  // Built once, on the first call; a function-local static is initialised thread-safely.
  static const std::vector<std::string> schema = {
      "CREATE TABLE IF NOT EXISTS logindata(uid TEXT PRIMARY KEY, name TEXT, username TEXT, password TEXT, "
      "headpath TEXT, mapid INT, timeStamp INTEGER)",
      "CREATE INDEX IF NOT EXISTS logindatauidindex ON logindata(uid)",
  };
  return schema;
}

LoginDateDB::LoginDateDB(std::filesystem::path file, std::string key)
    : file_(std::move(file)), key_(std::move(key)), db_(kLogSource, Schema()) {
  Open();
}

LoginDateDB::LoginDateDB() : LoginDateDB(GetAllUsersDir() / kFileName, ServiceSettings::Instance().login_db_key) {}

LoginDateDB::~LoginDateDB() = default;

LoginDateDB& LoginDateDB::Instance() {
  // Never destroyed: the sign-in window's worker may still be opening it
  // while the process exits.
  static LoginDateDB* instance = [] {
    // The lambda runs once under the static's initialisation guard, so concurrent first callers
    // wait until construction, including its Open, has finished.
    auto* made = new LoginDateDB;
    // Stored only after construction, so InstanceOpen sees null until the object is fully built.
    g_instance.store(made);
    return made;
  }();
  return *instance;
}

bool LoginDateDB::OpenInstance() { return Instance().Open(); }

bool LoginDateDB::InstanceOpen() {
  LoginDateDB* instance = g_instance.load();
  // Reads the atomic instead of calling Instance(), which would block on a construction in
  // progress.
  return instance != nullptr && instance->IsOpen();
}

bool LoginDateDB::Open() { return db_.Open(file_, key_); }

void LoginDateDB::Close() { db_.Close(); }

bool LoginDateDB::InsertLoginData(const LoginData& row) { return InsertLoginRow(db_, row); }

std::vector<LoginData> LoginDateDB::SelectAllLoginData() {
  std::vector<LoginData> rows;
  // The guard is declared before the statement, so the lock is held until after the statement is
  // destroyed.
  std::lock_guard<std::recursive_mutex> guard(db_.lock());
  ndb::SQLiteStatement stmt(db_.db(), kSelectAllSql);
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"SQL准备失败: {0} - 错误: {1}") << kSelectAllSql << db_.db().ErrorMessage();
    return rows;
  }
  int result = ndb::kSqliteOk;
  // Step gives Row for each row and Done at the end. Any other code stops the loop and is logged
  // below, and the rows read so far are still returned.
  while ((result = stmt.Step()) == ndb::kSqliteRow) {
    rows.push_back(ReadLoginData(stmt));
  }
  if (result != ndb::kSqliteDone) {
    QLOG_APP(kLogSource, L"读取登录数据时出错: 错误码={0}") << result;
  }
  // The count is logged even after an error.
  QLOG_APP(kLogSource, L"成功查询到{0}条登录数据") << rows.size();
  return rows;
}

void LoginDateDB::LogNoRowFor(const std::string& username) {
  QLOG_APP(kLogSource, L"未找到用户数据: username={0}") << username;
}

bool LoginDateDB::SelectLatestByUsername(const std::string& username, LoginData& out, MissLog miss_log) {
  if (username.empty()) {
    QLOG_APP(kLogSource, L"错误：username参数为空");
    return false;
  }
  std::lock_guard<std::recursive_mutex> guard(db_.lock());
  ndb::SQLiteStatement stmt(db_.db(), kSelectLatestSql);
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"SQL准备失败: {0} - {1}") << db_.db().ErrorMessage() << kSelectLatestSql;
    return false;
  }
  stmt.BindText(1, username);
  // Both Done (no row) and a step error count as a miss.
  if (stmt.Step() != ndb::kSqliteRow) {
    // kQuiet silences only the miss line; an empty username and a failed prepare are still logged.
    if (miss_log == MissLog::kWrite) LogNoRowFor(username);
    return false;
  }
  out = ReadLoginData(stmt);
  QLOG_APP(kLogSource, L"成功查询用户数据: username={0} -> uid={1}") << username << out.uid;
  return true;
}

bool LoginDateDB::UpdateLoginData(const std::string& uid, const LoginData& row) {
  return UpdateLoginRow(db_, uid, row);
}

void LoginDateDB::DeleteByUsername(const std::string& username) {
  if (username.empty()) {
    QLOG_APP(kLogSource, L"错误：username参数为空，无法删除");
    return;
  }
  std::lock_guard<std::recursive_mutex> guard(db_.lock());
  ndb::SQLiteStatement stmt(db_.db(), kDeleteSql);
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"SQL准备失败: {0} - {1}") << db_.db().ErrorMessage() << kDeleteSql;
    return;
  }
  stmt.BindText(1, username);
  // Removes every row with that username; the caller learns nothing about whether any row matched.
  stmt.Step();
}

bool LoginDateDB::SelectByUid(const std::string& uid, LoginData& out) {
  if (uid.empty()) {
    QLOG_APP(kLogSource, L"错误：UID参数为空");
    return false;
  }
  std::lock_guard<std::recursive_mutex> guard(db_.lock());
  ndb::SQLiteStatement stmt(db_.db(), kSelectByUidSql);
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"SQL准备失败: {0} - {1}") << db_.db().ErrorMessage() << kSelectByUidSql;
    return false;
  }
  stmt.BindText(1, uid);
  const int result = stmt.Step();
  // One log line covers both a missing uid and a failed step; the logged code tells them apart.
  if (result != ndb::kSqliteRow) {
    QLOG_APP(kLogSource, L"未找到用户数据或查询错误: UID={0} 错误码={1}") << uid << result;
    return false;
  }
  out = ReadLoginData(stmt);
  QLOG_APP(kLogSource, L"成功查询用户数据: UID={0} 用户名={1}") << uid << out.username;
  return true;
}

}  // namespace ui
