#pragma once
// The user database's insert of one chat record: the statement and how a row
// binds to it. A benchmark's plain-SQLite baseline inserts through the same
// two, so that it weighs the same work.

#include "core/records.h"
#include "core/sqlite_db.h"

namespace ui {

inline constexpr const char* kInsertRecordSql =
    "INSERT INTO record(fromId, fromName, remake, destId, msgType, MsgId, content, Date, Time, isRead, isSend, "
    "isResend, timeStamp) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";

// Binds every column of kInsertRecordSql from the row.
void BindRecordInsert(ndb::SQLiteStatement& stmt, const RecordRow& row);

}  // namespace ui
