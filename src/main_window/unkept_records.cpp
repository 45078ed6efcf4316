/*
 * Holds chat records and new chats' contacts that the store refused, in memory only, and writes
 * them back through caller-supplied writer callbacks. Hold keeps records sorted by an arrival
 * counter, so one taken back after a failed write returns to its old place; lookups by message id
 * are linear scans. WriteOne and WriteAll both write the waiting contacts first and stop at the
 * first refusal, leaving that item and everything after it waiting. RowToWrite and OwesReadReceipt
 * choose the read state that is written and whether a receipt is owed, by whether the chat's own
 * id wrote the row.
 */
#include "main_window/unkept_records.h"

#include <algorithm>
#include <utility>

#include "framework/base/string_util.h"

namespace ui {

namespace {

// Only kFailed counts as not written; every other outcome (stored now or found stored) lets the
// item stop waiting.
bool IsWritten(RecordInsert outcome) { return outcome != RecordInsert::kFailed; }

}  // namespace

bool UnkeptRecords::Hold(Entry entry) {
  if (Holds(entry.row.MsgId)) return false;
  // Zero marks a first Hold, which takes the next counter value starting at 1; a nonzero arrival
  // is an entry given back by WriteOne and keeps it.
  if (entry.arrival == 0) entry.arrival = ++arrivals_;
  // upper_bound finds the first entry that arrived later, so the vector stays sorted: with
  // arrivals 1 and 3 waiting, a re-held 2 goes between them.
  const auto place = std::upper_bound(entries_.begin(), entries_.end(), entry.arrival,
                                      [](std::uint64_t arrival, const Entry& e) { return arrival < e.arrival; });
  entries_.insert(place, std::move(entry));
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

RecordRow* UnkeptRecords::Find(const std::string& msg_id) {
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.row.MsgId == msg_id; });
  return found == entries_.end() ? nullptr : &found->row;
}

bool UnkeptRecords::SetResend(const std::string& msg_id, bool resend) {
  RecordRow* row = Find(msg_id);
  if (row) row->isResend = resend;
  return row != nullptr;
}

bool UnkeptRecords::SetRead(const std::string& msg_id) {
  RecordRow* row = Find(msg_id);
  if (row) row->isRead = true;
  return row != nullptr;
}

// The row's sender id is UTF-8 and the chat id is wide, so the chat id is converted before
// comparing.
bool UnkeptRecords::IsCustomers(const Entry& entry) { return entry.row.fromId == nbase::UTF16ToUTF8(entry.chatId); }

RecordRow UnkeptRecords::RowToWrite(const Entry& entry) {
  RecordRow row = entry.row;
  // Only customers' rows are changed; the agent's own rows keep isRead as SetRead left it.
  if (IsCustomers(entry)) row.isRead = false;
  return row;
}

bool UnkeptRecords::OwesReadReceipt(const Entry& entry) { return entry.seen && IsCustomers(entry); }

bool UnkeptRecords::WriteContacts(const Writers& writers) {
  // Contacts are tried in order until one is refused; only the written prefix is erased, so the
  // refused contact and all after it still wait.
  auto next = contacts_.begin();
  while (next != contacts_.end() && IsWritten(writers.contact(*next))) ++next;
  contacts_.erase(contacts_.begin(), next);
  return contacts_.empty();
}

bool UnkeptRecords::WriteOne(const std::string& msg_id, const Writers& writers, Entry* written) {
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.row.MsgId == msg_id; });
  // The short-circuit order means no record is tried while a contact is still refused, and a
  // missing id writes no contacts.
  if (found == entries_.end() || !WriteContacts(writers) || !IsWritten(writers.record(RowToWrite(*found)))) {
    return false;
  }
  *written = std::move(*found);
  // The moved-from entry is erased, so written must point at a valid Entry whenever this path is
  // reached.
  entries_.erase(found);
  return true;
}

UnkeptRecords::Written UnkeptRecords::WriteAll(const Writers& writers) {
  Written written;
  const std::size_t contacts = contacts_.size();
  // A chat whose records are stored has its row; and a store that refuses
  // a contact refuses records as well.
  const bool contacts_in = WriteContacts(writers);
  // The number written is the drop in size: three waiting and a refusal at the third leaves one,
  // so contacts is 2.
  written.contacts = contacts - contacts_.size();
  if (!contacts_in) return written;
  auto next = entries_.begin();
  // A store that refuses one record refuses the next as well: one refusal
  // ends the round.
  while (next != entries_.end() && IsWritten(writers.record(RowToWrite(*next)))) ++next;
  // The written prefix is moved out in order before being erased, so the refused record heads the
  // list for the next round.
  written.records.assign(std::make_move_iterator(entries_.begin()), std::make_move_iterator(next));
  entries_.erase(entries_.begin(), next);
  return written;
}

bool UnkeptRecords::HoldContact(const SessionInfo& contact) {
  auto same = [&](const SessionInfo& waiting) { return waiting.Id == contact.Id; };
  // Contacts count as the same by Id alone; the first one held stays.
  if (std::any_of(contacts_.begin(), contacts_.end(), same)) return false;
  contacts_.push_back(contact);
  return true;
}

}  // namespace ui
