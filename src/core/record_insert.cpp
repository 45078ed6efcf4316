/*
 * Binds one RecordRow to the thirteen parameters of kInsertRecordSql, in that statement's column
 * order; the caller supplies the prepared statement, then steps it.
 */
#include "core/record_insert.h"

namespace ui {

void BindRecordInsert(ndb::SQLiteStatement& stmt, const RecordRow& row) {
  stmt.BindText(1, row.fromId);
  stmt.BindText(2, row.fromName);
  stmt.BindText(3, row.remake);
  stmt.BindText(4, row.destId);
  stmt.BindInt(5, row.msgType);
  stmt.BindText(6, row.MsgId);
  stmt.BindText(7, row.content);
  stmt.BindText(8, row.Date);
  stmt.BindText(9, row.Time);
  // A read row is stored as kReadAwaitingLiveCopy (2) while it awaits its live copy, otherwise as
  // 1; an unread row is 0 whatever awaitsLiveCopy says.
  stmt.BindInt(10, !row.isRead ? 0 : row.awaitsLiveCopy ? kReadAwaitingLiveCopy : 1);
  stmt.BindInt(11, row.isSend ? 1 : 0);
  stmt.BindInt(12, row.isResend ? 1 : 0);
  stmt.BindInt64(13, row.timeStamp);
}

}  // namespace ui
