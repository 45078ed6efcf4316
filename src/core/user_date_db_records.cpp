// The chat-record statements of the user database.

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/json_util.h"
#include "core/record_insert.h"
#include "core/user_date_db.h"
#include "core/user_date_db_store.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "user_date_db";

constexpr const char* kRecordStoredSql = "SELECT 1 FROM record WHERE MsgId=? LIMIT 1";
constexpr const char* kContentByMsgIdSql = "SELECT content FROM record WHERE MsgId=?";
constexpr const char* kDeleteRecordSql = "DELETE FROM record WHERE MsgId=?";
// A chat reads newest first; records of the same millisecond count as
// newer the later they were stored (arrived), so that every view, read
// oldest first, shows them in arrival order.
//
// One page of a chat below a key (?3 its stamp, ?4 its rowid), newest
// first. Written as the chat index's two scans (one per direction), each
// begun at the key, merged in page order: the merge stops both after a
// page of rows, so a page far back costs what the first one does (an
// offset walked every entry before it). The agent's chat with itself is
// one direction. The row's rowid comes last, after the table's columns
// (13, timeStamp, is the 13th).
constexpr const char* kRecordPageSql =
    "SELECT *, rowid FROM record WHERE fromId = ?1 AND destId = ?2 AND timeStamp <= ?3 AND (timeStamp < ?3 OR rowid "
    "< ?4) UNION ALL SELECT *, rowid FROM record WHERE fromId = ?2 AND destId = ?1 AND ?1 <> ?2 AND timeStamp <= ?3 "
    "AND (timeStamp < ?3 OR rowid < ?4) ORDER BY 13 DESC, 14 DESC LIMIT ?5";
constexpr int kPageRowidColumn = 13;
constexpr const char* kRecordByMsgIdSql = "SELECT * FROM record WHERE MsgId = ?";
constexpr const char* kUpdateIsResendSql = "UPDATE Record SET isResend = ? WHERE MsgId = ?";
// Only a marked record is written: the acknowledgement of every message
// sent asks, and a row written with its own value would still be written
// (and synced) again.
constexpr const char* kClearIsResendSql = "UPDATE record SET isResend = 0 WHERE MsgId = ? AND isResend <> 0";
constexpr const char* kUpdateIsReadSql = "UPDATE record SET isRead = ? WHERE MsgId = ?";
// Marks one record read unless it is already: a message told read once is
// not told again.
constexpr const char* kMarkUnreadReadSql = "UPDATE record SET isRead = 1 WHERE MsgId = ? AND isRead = 0";
// Only a record that awaits its live copy: one stored live, or read by the
// agent, is never made unread again.
constexpr const char* kMarkAwaitingUnreadSql = "UPDATE record SET isRead = 0 WHERE MsgId = ? AND isRead = 2";
static_assert(kReadAwaitingLiveCopy == 2, "kMarkAwaitingUnreadSql names the value");
// Only a record stored without its content (kind -1: an assignment's
// history keeps no file or voice clip); a record that has its content
// keeps it.
constexpr const char* kFillContentlessRecordSql =
    "UPDATE record SET content = ?, msgType = ? WHERE MsgId = ? AND msgType = -1";
constexpr const char* kUnreadByMsgIdSql = "SELECT 1 FROM record WHERE MsgId = ? AND isRead = 0";
// Through the partial index recordunread (its rows' order is the order
// asked for). "isRead = 0" must stay as it is written there for the index
// to serve.
constexpr const char* kUnreadReceivedSql =
    "SELECT fromId, MsgId FROM record WHERE destId = ?1 AND isRead = 0 AND fromId <> ?1 ORDER BY timeStamp, rowid";
// A session's newest record: like a page, the chat index's two scans (one
// per direction) merged newest first, which stop at the first row, rather
// than every record of the chat gathered and sorted for the one on top.
constexpr const char* kLastRecordSql =
    "SELECT *, rowid FROM record WHERE fromId = ?1 AND destId = ?2 UNION ALL SELECT *, rowid FROM record WHERE "
    "fromId = ?2 AND destId = ?1 AND ?1 <> ?2 ORDER BY 13 DESC, 14 DESC LIMIT 1";

// One row of "SELECT * FROM record", in the table's column order.
RecordRow ReadRecordRow(const ndb::SQLiteStatement& stmt) {
  RecordRow row;
  row.fromId = stmt.ColumnText(0);
  row.fromName = stmt.ColumnText(1);
  row.remake = stmt.ColumnText(2);
  row.destId = stmt.ColumnText(3);
  row.msgType = stmt.ColumnInt(4);
  row.MsgId = stmt.ColumnText(5);
  row.content = stmt.ColumnText(6);
  row.Date = stmt.ColumnText(7);
  row.Time = stmt.ColumnText(8);
  row.isRead = stmt.ColumnInt(9) != 0;
  row.awaitsLiveCopy = stmt.ColumnInt(9) == kReadAwaitingLiveCopy;
  row.isSend = stmt.ColumnInt(10) != 0;
  row.isResend = stmt.ColumnInt(11) != 0;
  row.timeStamp = stmt.ColumnInt64(12);
  return row;
}

// kSqliteRow when a record with the id is stored, kSqliteDone when none is,
// else the failure.
int RecordStored(const ndb::SQLiteDB& db, const std::string& msg_id) {
  ndb::SQLiteStatement stmt(db, kRecordStoredSql, ndb::KeepPrepared());
  stmt.BindText(1, msg_id);
  const int result = stmt.Step();
  if (result != ndb::kSqliteRow && result != ndb::kSqliteDone) {
    QLOG_APP(kLogSource, L"error: lookup of record MsgId: {0}, reason: {1} {2}") << msg_id << result
                                                                                  << db.ErrorMessage();
  }
  return result;
}

// Runs the prepared insert for one row. A constraint failure is a duplicate
// only when the MsgId is there; the other columns cannot break a constraint.
RecordInsert StepInsert(const ndb::SQLiteDB& db, ndb::SQLiteStatement& stmt, const RecordRow& row) {
  BindRecordInsert(stmt, row);
  const int result = stmt.Step();
  if (IsInsertDone(result)) return RecordInsert::kInserted;
  // Read before the lookup below replaces it.
  const std::string reason = db.ErrorMessage();
  // A record kept already is a normal duplicate (a history or a message the
  // service sends again): no error line.
  if (result == ndb::kSqliteConstraint && RecordStored(db, row.MsgId) == ndb::kSqliteRow) {
    return RecordInsert::kDuplicate;
  }
  QLOG_APP(kLogSource, L"error: insert record MsgId: {0}, reason: {1} {2}") << row.MsgId << result << reason;
  return RecordInsert::kFailed;
}

RecordInsert InsertOneRecord(const ndb::SQLiteDB& db, const RecordRow& row) {
  ndb::SQLiteStatement stmt(db, kInsertRecordSql, ndb::KeepPrepared());
  return StepInsert(db, stmt, row);
}

// Stores the rows in one transaction of their own, or under a savepoint of
// the open one when nested, each told as a single insert would be; when the
// end cannot be committed no row is kept and every row that went in is told
// as failed.
std::vector<RecordInsert> InsertRecordGroup(const ndb::SQLiteDB& db, const std::vector<RecordRow>& rows,
                                            bool nested) {
  std::vector<RecordInsert> outcomes(rows.size(), RecordInsert::kFailed);
  // IMMEDIATE takes the write lock at once, so the group cannot fail half
  // way for a lock another connection took meanwhile.
  int result = RunStatement(db, nested ? "SAVEPOINT history" : "BEGIN IMMEDIATE");
  if (result != ndb::kSqliteOk) {
    QLOG_APP(kLogSource, L"error: history of {0} records not stored, begin: {1} {2}")
        << rows.size() << result << db.ErrorMessage();
    return outcomes;
  }
  {
    ndb::SQLiteStatement stmt(db, kInsertRecordSql, ndb::KeepPrepared());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      outcomes[i] = StepInsert(db, stmt, rows[i]);
      stmt.Reset();
    }
  }
  result = RunStatement(db, nested ? "RELEASE history" : "COMMIT");
  if (result != ndb::kSqliteOk) {
    QLOG_APP(kLogSource, L"error: history of {0} records not stored, commit: {1} {2}")
        << rows.size() << result << db.ErrorMessage();
    if (nested) {
      RunStatement(db, "ROLLBACK TO history");
      RunStatement(db, "RELEASE history");
    } else {
      RunStatement(db, "ROLLBACK");
    }
    for (RecordInsert& outcome : outcomes) {
      if (outcome == RecordInsert::kInserted) outcome = RecordInsert::kFailed;
    }
  }
  return outcomes;
}

// The store's reading connection (searches, the read road's look-ups),
// opened only while the store is open: a read after Close neither reads
// the file nor opens it again. Call with the reader's lock held.
bool OpenReader(UserDateDB::Store& store) { return store.readable && store.reader.Open(store.file, store.key); }

}  // namespace

bool UserDateDB::InsertRecord(const RecordRow& row) { return TryInsertRecord(row) == RecordInsert::kInserted; }

RecordInsert UserDateDB::TryInsertRecord(const RecordRow& row) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  const RecordInsert outcome = InsertOneRecord(store->db.db(), row);
  if (outcome == RecordInsert::kInserted && store->write_batch) {
    KeepForRedo(*store, {row.MsgId},
                [row](const ndb::SQLiteDB& db) { return InsertOneRecord(db, row) != RecordInsert::kFailed; });
  }
  return outcome;
}

std::vector<RecordInsert> UserDateDB::InsertRecords(const std::vector<RecordRow>& rows) {
  if (rows.empty()) return {};
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  // Inside an open write batch the rows go in under a savepoint of it, which
  // keeps this call all-or-nothing without a transaction of its own; should
  // the batch not commit, they are stored again as a whole.
  const bool nested = store->write_batch;
  std::vector<RecordInsert> outcomes = InsertRecordGroup(store->db.db(), rows, nested);
  std::vector<std::string> inserted;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (outcomes[i] == RecordInsert::kInserted) inserted.push_back(rows[i].MsgId);
  }
  if (nested && !inserted.empty()) {
    KeepForRedo(*store, std::move(inserted), [rows](const ndb::SQLiteDB& db) {
      const std::vector<RecordInsert> again = InsertRecordGroup(db, rows, false);
      return std::find(again.begin(), again.end(), RecordInsert::kFailed) == again.end();
    });
  }
  return outcomes;
}

bool UserDateDB::BeginWriteBatch() {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  if (store->write_batch) return false;
  const ndb::SQLiteDB& db = store->db.db();
  const int result = RunStatement(db, "BEGIN IMMEDIATE");
  if (result != ndb::kSqliteOk) {
    QLOG_APP(kLogSource, L"write batch not begun: {0} {1}") << result << db.ErrorMessage();
    return false;
  }
  store->write_batch = true;
  store->batch_open = true;
  return true;
}

bool UserDateDB::EndWriteBatch(std::vector<std::string>* not_kept) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  if (!store->write_batch) return false;
  store->write_batch = false;
  store->batch_open = false;
  store->batch_ended.notify_all();
  const std::vector<BatchedWrite> writes = std::move(store->batch_writes);
  store->batch_writes.clear();
  const ndb::SQLiteDB& db = store->db.db();
  const int result = RunStatement(db, "COMMIT");
  if (result == ndb::kSqliteOk) return true;
  QLOG_ERR(kLogSource, L"write batch of {0} writes not committed, each is made again: {1} {2}")
      << writes.size() << result << db.ErrorMessage();
  // The library may have rolled back already (a full disk does); then this
  // fails harmlessly and the writes made since stand alone, found stored
  // when made again.
  RunStatement(db, "ROLLBACK");
  std::size_t lost = 0;
  for (const BatchedWrite& write : writes) {
    if (write.redo(db)) continue;
    lost += write.records.size();
    if (not_kept) not_kept->insert(not_kept->end(), write.records.begin(), write.records.end());
  }
  if (lost > 0) QLOG_ERR(kLogSource, L"{0} records of a write batch are not stored") << lost;
  return false;
}

bool UserDateDB::HasRecord(const std::string& msg_id) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  return RecordStored(store->db.db(), msg_id) == ndb::kSqliteRow;
}

bool UserDateDB::GetrecordContentByMsgID(const std::string& msg_id, std::string& content) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  ndb::SQLiteStatement stmt(store->db.db(), kContentByMsgIdSql);
  stmt.BindText(1, msg_id);
  const int result = stmt.Step();
  if (result != ndb::kSqliteRow) {
    QLOG_APP(kLogSource, L"Error: GetrecordContentByMsgID for MsgId={0}, code={1}") << msg_id << result;
    return false;
  }
  content = stmt.ColumnText(0);
  return true;
}

bool UserDateDB::DeleterecordByMsgId(const std::string& msg_id) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  ndb::SQLiteStatement stmt(store->db.db(), kDeleteRecordSql);
  stmt.BindText(1, msg_id);
  const int result = stmt.Step();
  if (!IsWriteDone(result)) {
    QLOG_APP(kLogSource, L"Error: DeleterecordByMsgId failed for MsgId={0}, code={1}") << msg_id << result;
    return false;
  }
  return true;
}

int UserDateDB::SelectRecordPage(const std::wstring& peer_id, std::vector<RecordRow>& rows, RecordPageKey& key) {
  auto store = Shared();
  const std::string peer = nbase::UTF16ToUTF8(peer_id);
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  const std::string& agent_id = store->agent_id;
  // Reading changes nothing, so the mark before the statement is the mark
  // its page was read at.
  const std::uint64_t mark = store->db.db().ChangeMark();
  if (const RecordPageMemo::Page* kept = store->pages.Find(agent_id, peer, key, mark)) {
    rows.insert(rows.begin(), kept->rows.begin(), kept->rows.end());
    key = kept->next;
    return ndb::kSqliteOk;
  }
  ndb::SQLiteStatement stmt(store->db.db(), kRecordPageSql, ndb::KeepPrepared());
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"SQL准备失败: {0} - {1}") << store->db.db().ErrorMessage() << kRecordPageSql;
    return stmt.prepare_result();
  }
  stmt.BindText(1, peer);
  stmt.BindText(2, agent_id);
  stmt.BindInt64(3, key.timeStamp);
  stmt.BindInt64(4, key.rowid);
  stmt.BindInt(5, kRecordPageSize);
  std::vector<RecordRow> page;
  page.reserve(kRecordPageSize);
  RecordPageKey oldest = key;
  int result = ndb::kSqliteOk;
  while ((result = stmt.Step()) == ndb::kSqliteRow) {
    page.push_back(ReadRecordRow(stmt));
    oldest.timeStamp = page.back().timeStamp;
    oldest.rowid = stmt.ColumnInt64(kPageRowidColumn);
  }
  if (result != ndb::kSqliteDone) {
    QLOG_APP(kLogSource, L"查询执行失败: {0} - ChatID={1}") << store->db.db().ErrorMessage() << peer;
    return result;
  }
  // The query gives the newest first; the list shows the oldest first.
  std::reverse(page.begin(), page.end());
  rows.insert(rows.begin(), page.begin(), page.end());
  store->pages.Keep({agent_id, peer, key, oldest, std::move(page)}, mark);
  key = oldest;
  return ndb::kSqliteOk;
}

bool UserDateDB::GetRecordByMsgId(const std::wstring& msg_id) {
  RecordRow row;
  if (!SelectRecordByMsgId(msg_id, row)) {
    QLOG_APP(kLogSource, L"未找到消息记录 MsgId={0}") << msg_id;
    return false;
  }
  return true;
}

bool UserDateDB::SelectRecordByMsgId(const std::wstring& msg_id, RecordRow& row) {
  auto store = Shared();
  const std::string id = nbase::UTF16ToUTF8(msg_id);
  int result = ndb::kSqliteOk;
  {
    std::lock_guard<std::recursive_mutex> guard(store->db.lock());
    ndb::SQLiteStatement stmt(store->db.db(), kRecordByMsgIdSql);
    if (!stmt.IsValid()) {
      QLOG_APP(kLogSource, L"SQL准备失败: {0} - {1}") << store->db.db().ErrorMessage() << kRecordByMsgIdSql;
      return false;
    }
    stmt.BindText(1, id);
    result = stmt.Step();
    if (result == ndb::kSqliteRow) {
      row = ReadRecordRow(stmt);
      result = ndb::kSqliteOk;
    } else {
      QLOG_APP(kLogSource, L"Error: MsgId={0} 查询失败, 错误码={1}") << id << result;
    }
  }
  LogSql(kRecordByMsgIdSql, {id}, result);
  return result == ndb::kSqliteOk;
}

namespace {

bool StepUpdateIsResend(const ndb::SQLiteDB& db, const std::string& msg_id, bool resend) {
  ndb::SQLiteStatement stmt(db, kUpdateIsResendSql);
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"UpdateIsResend not prepared for MsgId={0}: {1}") << msg_id << db.ErrorMessage();
    return false;
  }
  stmt.BindInt(1, resend ? 1 : 0);
  stmt.BindText(2, msg_id);
  const int result = stmt.Step();
  if (result != ndb::kSqliteDone) {
    QLOG_APP(kLogSource, L"UpdateIsResend failed for MsgId={0}, code={1}: {2}")
        << msg_id << result << db.ErrorMessage();
    return false;
  }
  return true;
}

bool StepClearIsResend(const ndb::SQLiteDB& db, const std::string& msg_id) {
  ndb::SQLiteStatement stmt(db, kClearIsResendSql, ndb::KeepPrepared());
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"ClearIsResend not prepared for MsgId={0}: {1}") << msg_id << db.ErrorMessage();
    return false;
  }
  stmt.BindText(1, msg_id);
  const int result = stmt.Step();
  if (result != ndb::kSqliteDone) {
    QLOG_APP(kLogSource, L"ClearIsResend failed for MsgId={0}, code={1}: {2}") << msg_id << result
                                                                                << db.ErrorMessage();
    return false;
  }
  return true;
}

bool StepUpdateIsRead(const ndb::SQLiteDB& db, int flag, const std::string& id) {
  ndb::SQLiteStatement stmt(db, kUpdateIsReadSql, ndb::KeepPrepared());
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"SQL prepare error: {0} - {1}") << stmt.prepare_result() << kUpdateIsReadSql;
    return false;
  }
  stmt.BindInt(1, flag);
  stmt.BindText(2, id);
  const int result = stmt.Step();
  char trace[256];
  std::snprintf(trace, sizeof(trace), "[UpdateIsRead] [%s] params: %d,'%s' return:%d\n", kUpdateIsReadSql, flag,
                id.c_str(), result);
  TraceSql(trace);
  if (result != ndb::kSqliteDone) {
    QLOG_APP(kLogSource, L"SQL execute error: {0} - MsgId={1} value={2}") << result << id << flag;
    return false;
  }
  return true;
}

// marked, when given, tells whether the record awaited its live copy.
bool StepMarkAwaitingUnread(const ndb::SQLiteDB& db, const std::string& msg_id, bool* marked) {
  ndb::SQLiteStatement stmt(db, kMarkAwaitingUnreadSql, ndb::KeepPrepared());
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"SQL prepare error: {0} - {1}") << stmt.prepare_result() << kMarkAwaitingUnreadSql;
    return false;
  }
  stmt.BindText(1, msg_id);
  const int result = stmt.Step();
  if (result != ndb::kSqliteDone) {
    QLOG_APP(kLogSource, L"error: record MsgId: {0} not made unread, reason: {1} {2}") << msg_id << result
                                                                                       << db.ErrorMessage();
    return false;
  }
  if (marked) *marked = db.Changes() > 0;
  return true;
}

// filled, when given, tells whether the record took the content.
bool StepFillContentlessRecord(const ndb::SQLiteDB& db, const std::string& msg_id, const std::string& content,
                               int msg_type, bool* filled) {
  ndb::SQLiteStatement stmt(db, kFillContentlessRecordSql, ndb::KeepPrepared());
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"SQL prepare error: {0} - {1}") << stmt.prepare_result() << kFillContentlessRecordSql;
    return false;
  }
  stmt.BindText(1, content);
  stmt.BindInt(2, msg_type);
  stmt.BindText(3, msg_id);
  const int result = stmt.Step();
  if (result != ndb::kSqliteDone) {
    QLOG_APP(kLogSource, L"error: record MsgId: {0} not filled, reason: {1} {2}") << msg_id << result
                                                                                 << db.ErrorMessage();
    return false;
  }
  if (filled) *filled = db.Changes() > 0;
  return true;
}

}  // namespace

bool UserDateDB::UpdateIsResend(const std::string& msg_id, bool resend) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  if (!StepUpdateIsResend(store->db.db(), msg_id, resend)) return false;
  if (store->write_batch) {
    KeepForRedo(*store, {}, [msg_id, resend](const ndb::SQLiteDB& db) {
      return StepUpdateIsResend(db, msg_id, resend);
    });
  }
  return true;
}

bool UserDateDB::ClearIsResend(const std::string& msg_id) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  if (!StepClearIsResend(store->db.db(), msg_id)) return false;
  // Made again should the batch not commit: the mark would come back with
  // the chat's next page.
  KeepForRedo(*store, {}, [msg_id](const ndb::SQLiteDB& db) { return StepClearIsResend(db, msg_id); });
  return true;
}

bool UserDateDB::UpdateIsRead(int value, const std::wstring& msg_id) {
  auto store = Shared();
  const std::string id = nbase::UTF16ToUTF8(msg_id);
  const int flag = value != 0 ? 1 : 0;
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  if (!StepUpdateIsRead(store->db.db(), flag, id)) return false;
  if (store->write_batch) {
    KeepForRedo(*store, {}, [flag, id](const ndb::SQLiteDB& db) { return StepUpdateIsRead(db, flag, id); });
  }
  return true;
}

bool UserDateDB::MarkAwaitingUnread(const std::string& msg_id) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  bool marked = false;
  if (!StepMarkAwaitingUnread(store->db.db(), msg_id, &marked) || !marked) return false;
  // Made again should the batch not commit: the record would await a live
  // copy that came already.
  KeepForRedo(*store, {}, [msg_id](const ndb::SQLiteDB& db) { return StepMarkAwaitingUnread(db, msg_id, nullptr); });
  return true;
}

bool UserDateDB::FillContentlessRecord(const std::string& msg_id, const std::string& content, int msg_type,
                                       bool* filled) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  bool changed = false;
  if (!StepFillContentlessRecord(store->db.db(), msg_id, content, msg_type, &changed)) return false;
  if (filled) *filled = changed;
  // Made again should the batch not commit; a record it still cannot fill
  // is told not kept.
  if (changed) {
    KeepForRedo(*store, {msg_id}, [msg_id, content, msg_type](const ndb::SQLiteDB& db) {
      return StepFillContentlessRecord(db, msg_id, content, msg_type, nullptr);
    });
  }
  return true;
}

std::vector<std::string> UserDateDB::MarkRecordsRead(const std::vector<std::string>& msg_ids,
                                                     const ReadCommitGate& gate) {
  std::vector<std::string> marked;
  if (msg_ids.empty()) return marked;
  auto store = Shared();
  std::unique_lock<std::recursive_mutex> guard(store->db.lock());
  store->batch_ended.wait(guard, [&store] { return !store->write_batch; });
  const ndb::SQLiteDB& db = store->db.db();
  int result = RunStatement(db, "BEGIN IMMEDIATE");
  if (result != ndb::kSqliteOk) {
    QLOG_APP(kLogSource, L"read state of {0} records not stored, begin: {1} {2}")
        << msg_ids.size() << result << db.ErrorMessage();
    return marked;
  }
  {
    ndb::SQLiteStatement stmt(db, kMarkUnreadReadSql, ndb::KeepPrepared());
    for (const std::string& id : msg_ids) {
      stmt.BindText(1, id);
      result = stmt.Step();
      if (result != ndb::kSqliteDone) break;
      // A message whose record was never stored has nothing to mark.
      if (db.Changes() > 0) marked.push_back(id);
      stmt.Reset();
    }
  }
  bool committed = false;
  if (result == ndb::kSqliteDone) {
    auto commit = [&db, &result, &committed] {
      result = RunStatement(db, "COMMIT");
      committed = result == ndb::kSqliteOk;
      return committed;
    };
    if (gate) {
      gate(marked, commit);
    } else {
      commit();
    }
  }
  if (!committed) {
    // A gate that did not commit leaves the result of the last statement.
    if (result != ndb::kSqliteDone) {
      QLOG_APP(kLogSource, L"read state of {0} records not stored: {1} {2}")
          << msg_ids.size() << result << db.ErrorMessage();
    }
    RunStatement(db, "ROLLBACK");
    marked.clear();
  }
  TraceSql("[MarkRecordsRead] " + std::to_string(marked.size()) + " of " + std::to_string(msg_ids.size()) +
           " return:" + std::to_string(result));
  return marked;
}

std::vector<std::string> UserDateDB::UnreadAmong(const std::vector<std::string>& msg_ids) {
  std::vector<std::string> unread;
  if (msg_ids.empty()) return unread;
  auto store = Shared();
  if (store->batch_open.load()) {
    // What an open batch wrote is not kept until it commits: the records
    // are looked for once it has. A batch that opens after this look
    // stays out of the reader's sight, as anything not committed does.
    std::unique_lock<std::recursive_mutex> guard(store->db.lock());
    store->batch_ended.wait(guard, [&store] { return !store->write_batch; });
  }
  // Through the reading connection, so that the commits of read marks on
  // the file's own connection go on meanwhile; in one read transaction,
  // whose pages are read once for all the look-ups.
  std::lock_guard<std::recursive_mutex> guard(store->reader.lock());
  if (!OpenReader(*store)) return unread;
  const ndb::SQLiteDB& db = store->reader.db();
  if (RunStatement(db, "BEGIN") != ndb::kSqliteOk) {
    QLOG_APP(kLogSource, L"unread records among {0} not looked for: {1}") << msg_ids.size() << db.ErrorMessage();
    return unread;
  }
  {
    ndb::SQLiteStatement stmt(db, kUnreadByMsgIdSql, ndb::KeepPrepared());
    std::unordered_set<std::string> found;
    for (const std::string& id : msg_ids) {
      if (found.count(id) > 0) continue;
      stmt.BindText(1, id);
      const int result = stmt.Step();
      if (result == ndb::kSqliteRow) {
        unread.push_back(id);
        found.insert(id);
      } else if (result != ndb::kSqliteDone) {
        QLOG_APP(kLogSource, L"unread records among {0} not found: {1} {2}") << msg_ids.size() << result
                                                                              << db.ErrorMessage();
        unread.clear();
        break;
      }
      stmt.Reset();
    }
  }
  RunStatement(db, "COMMIT");
  return unread;
}

const char* UserDateDB::UnreadReceivedSql() { return kUnreadReceivedSql; }

const char* UserDateDB::LastRecordSql() { return kLastRecordSql; }

int UserDateDB::SelectUnreadReceived(std::vector<UnreadRecord>& records) {
  records.clear();
  auto store = Shared();
  const std::string agent_id = AgentId();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  const ndb::SQLiteDB& db = store->db.db();
  ndb::SQLiteStatement stmt(db, kUnreadReceivedSql);
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"SQL准备失败: {0} - {1}") << db.ErrorMessage() << kUnreadReceivedSql;
    return stmt.prepare_result();
  }
  stmt.BindText(1, agent_id);
  int result = ndb::kSqliteOk;
  while ((result = stmt.Step()) == ndb::kSqliteRow) records.push_back({stmt.ColumnText(0), stmt.ColumnText(1)});
  if (result != ndb::kSqliteDone) {
    QLOG_APP(kLogSource, L"查询执行失败: {0} - unread records") << db.ErrorMessage();
    records.clear();
    return result;
  }
  return ndb::kSqliteOk;
}

int UserDateDB::SelectLastData(const SessionInfo& session, RecordRow& row) {
  auto store = Shared();
  const std::string agent_id = AgentId();
  const std::string peer = nbase::UTF16ToUTF8(session.Id);
  int result = ndb::kSqliteOk;
  {
    std::lock_guard<std::recursive_mutex> guard(store->db.lock());
    ndb::SQLiteStatement stmt(store->db.db(), kLastRecordSql, ndb::KeepPrepared());
    if (!stmt.IsValid()) {
      QLOG_APP(kLogSource, L"SQL准备失败: {0} - {1}") << store->db.db().ErrorMessage() << kLastRecordSql;
      return stmt.prepare_result();
    }
    stmt.BindText(1, peer);
    stmt.BindText(2, agent_id);
    const int step = stmt.Step();
    if (step == ndb::kSqliteRow) {
      row = ReadRecordRow(stmt);
      QLOG_APP(kLogSource, L"成功查询到最新记录: MsgId={0}") << row.MsgId;
    } else if (step == ndb::kSqliteDone) {
      QLOG_APP(kLogSource, L"未找到相关记录: chatId={0} isGroup={1}") << peer;
    } else {
      QLOG_APP(kLogSource, L"查询执行失败: {0}") << store->db.db().ErrorMessage();
      result = step;
    }
  }
  LogSql("SelectLastData", {"Single", peer, agent_id}, result);
  return result;
}

namespace {

// The chat's texts whose content holds the pattern, and every file and order
// card, whose JSON fields are matched after reading (the JSON may escape
// what the agent typed). Newest first, through the chat index.
constexpr const char* kSearchRecordsSql =
    "SELECT * FROM record WHERE rowid IN (SELECT r FROM (SELECT timeStamp AS t, rowid AS r, msgType AS k, content AS c "
    "FROM record WHERE fromId = ?1 AND destId = ?2 UNION ALL SELECT timeStamp, rowid, msgType, content FROM record "
    "WHERE fromId = ?2 AND destId = ?1 AND ?1 <> ?2) WHERE (k = 0 AND c LIKE ?3 ESCAPE '\\') OR k IN (5, 8)) "
    "ORDER BY timeStamp DESC, rowid DESC";

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// As LIKE '%text%' matches: Latin letters in either case, the rest exactly.
bool ContainsFolded(const std::string& haystack, const std::string& needle) {
  if (needle.empty()) return true;
  auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                        [](char a, char b) { return Folded(a) == Folded(b); });
  return it != haystack.end();
}

bool JsonFieldsHold(const std::string& content, std::initializer_list<const char*> keys, const std::string& text) {
  boost::property_tree::ptree tree;
  if (!ParseJson(content, &tree)) return false;
  for (const char* key : keys) {
    if (ContainsFolded(tree.get<std::string>(key, ""), text)) return true;
  }
  return false;
}

}  // namespace

std::string LikeContainsPattern(const std::string& text) {
  std::string pattern = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "%";
}

int UserDateDB::SearchRecords(const std::wstring& peer_id, const std::wstring& text, std::vector<RecordRow>& rows,
                              int limit, const std::function<bool()>& cancelled) {
  rows.clear();
  const std::string needle = nbase::UTF16ToUTF8(text);
  if (needle.empty() || limit <= 0) return ndb::kSqliteOk;
  auto store = Shared();
  const std::string peer = nbase::UTF16ToUTF8(peer_id);
  const std::string agent_id = AgentId();
  std::lock_guard<std::recursive_mutex> guard(store->reader.lock());
  if (!OpenReader(*store)) return ndb::kSqliteMisuse;
  const ndb::SQLiteDB& db = store->reader.db();
  ndb::SQLiteStatement stmt(db, kSearchRecordsSql);
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"SQL准备失败: {0} - {1}") << db.ErrorMessage() << kSearchRecordsSql;
    return stmt.prepare_result();
  }
  stmt.BindText(1, peer);
  stmt.BindText(2, agent_id);
  stmt.BindText(3, LikeContainsPattern(needle));
  ndb::CancelWatch watch(db, [&store, &cancelled] { return !store->readable || (cancelled && cancelled()); });
  int result = ndb::kSqliteOk;
  while (static_cast<int>(rows.size()) < limit && (result = stmt.Step()) == ndb::kSqliteRow) {
    RecordRow row = ReadRecordRow(stmt);
    bool hit = row.msgType == 0;
    if (row.msgType == 5) hit = JsonFieldsHold(row.content, {"fileName"}, needle);
    if (row.msgType == 8) hit = JsonFieldsHold(row.content, {"orderNo", "goodTitle"}, needle);
    if (hit) rows.push_back(std::move(row));
  }
  if (result != ndb::kSqliteOk && result != ndb::kSqliteRow && result != ndb::kSqliteDone) {
    // A search given up is no failure of the file.
    if (result != ndb::kSqliteInterrupt) {
      QLOG_APP(kLogSource, L"查询执行失败: {0} - ChatID={1}") << db.ErrorMessage() << peer;
    }
    rows.clear();
    return result;
  }
  return ndb::kSqliteOk;
}

}  // namespace ui
