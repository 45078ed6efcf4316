// The automatic-reply rule and to-do item statements of the user database.

#include "core/user_date_db.h"
#include "core/user_date_db_store.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "user_date_db";

// Plain INSERT with no OR REPLACE clause, unlike kInsertToDoSql, so this statement never
// overwrites an existing row.
constexpr const char* kInsertAutoReplySql = "INSERT INTO autoreply(id, keyword, reply) VALUES (?, ?, ?);";
constexpr const char* kUpdateAutoReplySql = "UPDATE autoreply SET keyword = ?, reply = ? WHERE id = ?";
constexpr const char* kDeleteAutoReplySql = "DELETE FROM autoreply WHERE id = ?";
constexpr const char* kSelectAutoRepliesSql = "SELECT id, keyword, reply FROM autoreply";
constexpr const char* kInsertToDoSql = "INSERT OR REPLACE INTO todo (id, fid, todoitem) VALUES (?, ?, ?)";
// Every to-do statement matches on fid as well as id, so a given id only reaches the items stored
// under the fid passed in.
constexpr const char* kDeleteToDoSql = "DELETE FROM todo WHERE fid=? AND id=?";
constexpr const char* kUpdateToDoSql = "UPDATE todo SET todoitem=? WHERE fid=? AND id=?";
constexpr const char* kSelectToDosSql = "SELECT id, fid, todoitem FROM todo WHERE fid=?";
constexpr const char* kToDoTextSql = "SELECT todoitem FROM todo WHERE fid=? AND id=?";

// Logs the connection's last error message followed by the SQL text whose preparation failed.
void LogPrepareFailure(const DateDbConnection& db, const char* sql) {
  QLOG_APP(kLogSource, L"SQL准备失败: {0} - {1}") << db.db().ErrorMessage() << sql;
}

}  // namespace

// Holds the shared store's recursive connection lock for the whole statement, so writes through
// any object on this file run one at a time.
bool UserDateDB::InsertAutoReply(const AutoReplyRow& rule) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  // Counted whatever the outcome: a reader only reads once more.
  ++store->rule_writes;
  // Placeholders follow the column order id, keyword, reply; both texts go to the database as
  // UTF-8.
  ndb::SQLiteStatement stmt(store->db.db(), kInsertAutoReplySql);
  stmt.BindInt(1, rule.id);
  stmt.BindText(2, nbase::UTF16ToUTF8(rule.keyword));
  stmt.BindText(3, nbase::UTF16ToUTF8(rule.reply));
  const int result = stmt.Step();
  // IsInsertDone accepts done, row or ok; any other step result is logged as the numeric reason
  // and the call returns false.
  if (!IsInsertDone(result)) {
    QLOG_APP(kLogSource, L"error: insert autoreply data for id : {0}, reason : {1}") << rule.id << result;
    return false;
  }
  return true;
}

bool UserDateDB::UpdateAutoReply(const AutoReplyRow& rule) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  // Counted whatever the outcome: a reader only reads once more.
  ++store->rule_writes;
  // Prepared before binding; a statement that failed to prepare is logged with its SQL and nothing
  // is bound.
  ndb::SQLiteStatement stmt(store->db.db(), kUpdateAutoReplySql);
  if (!stmt.IsValid()) {
    LogPrepareFailure(store->db, kUpdateAutoReplySql);
    return false;
  }
  stmt.BindText(1, nbase::UTF16ToUTF8(rule.keyword));
  stmt.BindText(2, nbase::UTF16ToUTF8(rule.reply));
  // id is bound last because its placeholder belongs to the WHERE clause, the third in the
  // statement text.
  stmt.BindInt(3, rule.id);
  // An UPDATE that matches no row still steps to done, so an id with no rule returns true here;
  // the same holds for the delete below.
  if (!IsWriteDone(stmt.Step())) {
    QLOG_APP(kLogSource, L"更新自动回复规则失败 ID={0}: {1}") << rule.id << store->db.db().ErrorMessage();
    return false;
  }
  return true;
}

bool UserDateDB::DeleteAutoReply(int id) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  // Counted whatever the outcome: a reader only reads once more.
  ++store->rule_writes;
  ndb::SQLiteStatement stmt(store->db.db(), kDeleteAutoReplySql);
  if (!stmt.IsValid()) {
    LogPrepareFailure(store->db, kDeleteAutoReplySql);
    return false;
  }
  stmt.BindInt(1, id);
  if (!IsWriteDone(stmt.Step())) {
    QLOG_APP(kLogSource, L"删除自动回复规则失败 ID={0}: {1}") << id << store->db.db().ErrorMessage();
    return false;
  }
  return true;
}

// The output is cleared before anything else, so the caller sees an empty list after any failure,
// including a failed prepare.
bool UserDateDB::SelectAutoReplies(std::vector<AutoReplyRow>& rules) {
  rules.clear();
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  ndb::SQLiteStatement stmt(store->db.db(), kSelectAutoRepliesSql);
  if (!stmt.IsValid()) {
    LogPrepareFailure(store->db, kSelectAutoRepliesSql);
    return false;
  }
  int result = ndb::kSqliteOk;
  // Each row is mapped in column order id, keyword, reply; the loop stops at the first step result
  // that is not a row, and only done counts as a complete read.
  while ((result = stmt.Step()) == ndb::kSqliteRow) {
    rules.push_back({stmt.ColumnInt(0), nbase::UTF8ToUTF16(stmt.ColumnText(1)),
                     nbase::UTF8ToUTF16(stmt.ColumnText(2))});
  }
  if (result != ndb::kSqliteDone) {
    // A partial rule list would answer customers with the wrong rules.
    rules.clear();
    QLOG_APP(kLogSource, L"查询执行失败: {0}") << store->db.db().ErrorMessage();
    return false;
  }
  QLOG_APP(kLogSource, L"成功查询到 {0} 条自动回复规则") << rules.size();
  return true;
}

// Pairs this store's in-process count of rule writes with SQLite's data_version, which changes
// when another connection commits to the file; comparing two results shows whether the rules may
// have changed since the last read.
UserDateDB::RulesVersion UserDateDB::AutoRepliesVersion() const {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  RulesVersion version;
  version.writes = store->rule_writes.load();
  // Asked before every received text is matched: prepared once.
  ndb::SQLiteStatement stmt(store->db.db(), "PRAGMA data_version", ndb::KeepPrepared());
  if (stmt.Step() == ndb::kSqliteRow) {
    version.data_version = stmt.ColumnInt64(0);
    version.valid = true;
  }
  return version;
}

// Does not bump rule_writes, since only autoreply writes are counted; OR REPLACE swaps a
// conflicting row for the new one.
bool UserDateDB::InsertToDo(const ToDoItem& item) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  ndb::SQLiteStatement stmt(store->db.db(), kInsertToDoSql);
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"SQL准备失败: {0}") << store->db.db().ErrorMessage();
    return false;
  }
  stmt.BindInt(1, item.id);
  stmt.BindText(2, nbase::UTF16ToUTF8(item.fid));
  stmt.BindText(3, nbase::UTF16ToUTF8(item.todoitem));
  // Only done counts as success here, and a failed step is not logged.
  return stmt.Step() == ndb::kSqliteDone;
}

bool UserDateDB::DeleteToDo(const std::wstring& fid, int id) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  // A prepare failure returns false without logging, unlike the other statements here.
  ndb::SQLiteStatement stmt(store->db.db(), kDeleteToDoSql);
  if (!stmt.IsValid()) {
    return false;
  }
  stmt.BindText(1, nbase::UTF16ToUTF8(fid));
  stmt.BindInt(2, id);
  return IsWriteDone(stmt.Step());
}

bool UserDateDB::UpdateToDo(const std::wstring& fid, const std::wstring& text, int id) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  ndb::SQLiteStatement stmt(store->db.db(), kUpdateToDoSql);
  if (!stmt.IsValid()) {
    LogPrepareFailure(store->db, kUpdateToDoSql);
    return false;
  }
  stmt.BindText(1, nbase::UTF16ToUTF8(text));
  stmt.BindText(2, nbase::UTF16ToUTF8(fid));
  stmt.BindInt(3, id);
  const int result = stmt.Step();
  if (!IsWriteDone(result)) {
    QLOG_APP(kLogSource, L"更新待办事项失败: ID={0} 错误码={1}") << id << result;
    return false;
  }
  QLOG_APP(kLogSource, L"成功更新待办事项: ID={0}") << id;
  return true;
}

// Returns an SQLite code rather than a bool: kSqliteOk on success, otherwise the prepare or step
// code, with items left empty.
int UserDateDB::SelectToDos(const std::wstring& fid, std::vector<ToDoItem>& items) {
  items.clear();
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  ndb::SQLiteStatement stmt(store->db.db(), kSelectToDosSql);
  if (!stmt.IsValid()) {
    LogPrepareFailure(store->db, kSelectToDosSql);
    // Never returns ok on failure: a statement that is not valid while prepare_result reads ok
    // maps to kSqliteError, and any other prepare code, such as a busy result, is returned as it
    // is.
    return stmt.prepare_result() == ndb::kSqliteOk ? ndb::kSqliteError : stmt.prepare_result();
  }
  stmt.BindText(1, nbase::UTF16ToUTF8(fid));
  int result = ndb::kSqliteOk;
  while ((result = stmt.Step()) == ndb::kSqliteRow) {
    items.push_back(
        {stmt.ColumnInt(0), nbase::UTF8ToUTF16(stmt.ColumnText(1)), nbase::UTF8ToUTF16(stmt.ColumnText(2))});
  }
  // As with the rules, a partial list is dropped and the failing step code is returned.
  if (result != ndb::kSqliteDone) {
    items.clear();
    QLOG_APP(kLogSource, L"查询待办事项失败: {0}") << store->db.db().ErrorMessage();
    return result;
  }
  return ndb::kSqliteOk;
}

// text is written only when a row is found; otherwise it keeps whatever the caller passed in.
bool UserDateDB::GetToDoText(const std::wstring& fid, int id, std::wstring& text) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  ndb::SQLiteStatement stmt(store->db.db(), kToDoTextSql);
  if (!stmt.IsValid()) {
    LogPrepareFailure(store->db, kToDoTextSql);
    return false;
  }
  stmt.BindText(1, nbase::UTF16ToUTF8(fid));
  stmt.BindInt(2, id);
  const int result = stmt.Step();
  // Done here means no item has that fid and id, while any other code is an error; both return
  // false, and the log's code tells them apart.
  if (result != ndb::kSqliteRow) {
    QLOG_APP(kLogSource, L"未找到待办事项或查询失败: ID={0} 错误码={1}") << id << result;
    return false;
  }
  text = nbase::UTF8ToUTF16(stmt.ColumnText(0));
  return true;
}

}  // namespace ui
