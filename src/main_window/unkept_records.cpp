#include "main_window/unkept_records.h"

#include <algorithm>
#include <utility>

#include "framework/base/string_util.h"

namespace ui {

namespace {

bool IsWritten(RecordInsert outcome) { return outcome != RecordInsert::kFailed; }

}  // namespace

bool UnkeptRecords::Hold(Entry entry) {
  if (Holds(entry.row.MsgId)) return false;
  entries_.push_back(std::move(entry));
  return true;
}

bool UnkeptRecords::Holds(const std::string& msg_id) const {
  return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.row.MsgId == msg_id; });
}

std::vector<RecordRow> UnkeptRecords::RowsOf(const std::wstring& chat_id) const {
  std::vector<RecordRow> rows;
  for (const Entry& entry : entries_) {
    if (entry.chatId == chat_id) rows.push_back(entry.row);
  }
  return rows;
}

void UnkeptRecords::MarkSeen(const std::wstring& chat_id) {
  for (Entry& entry : entries_) {
    if (entry.chatId == chat_id) entry.seen = true;
  }
}

void UnkeptRecords::Forget(const std::string& msg_id) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.row.MsgId == msg_id; }),
                 entries_.end());
}

void UnkeptRecords::MarkResend(const std::string& msg_id) {
  for (Entry& entry : entries_) {
    if (entry.row.MsgId == msg_id) entry.row.isResend = true;
  }
}

RecordRow UnkeptRecords::RowToWrite(const Entry& entry) {
  RecordRow row = entry.row;
  if (entry.seen && row.fromId == nbase::UTF16ToUTF8(entry.chatId)) row.isRead = true;
  return row;
}

bool UnkeptRecords::WriteOne(const std::string& msg_id, const Insert& insert, Entry* written) {
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.row.MsgId == msg_id; });
  if (found == entries_.end() || !IsWritten(insert(RowToWrite(*found)))) return false;
  *written = std::move(*found);
  entries_.erase(found);
  return true;
}

std::vector<UnkeptRecords::Entry> UnkeptRecords::WriteAll(const Insert& insert) {
  std::vector<Entry> written;
  auto next = entries_.begin();
  // A store that refuses one record refuses the next as well: one refusal
  // ends the round.
  while (next != entries_.end() && IsWritten(insert(RowToWrite(*next)))) ++next;
  written.assign(std::make_move_iterator(entries_.begin()), std::make_move_iterator(next));
  entries_.erase(entries_.begin(), next);
  return written;
}

}  // namespace ui
