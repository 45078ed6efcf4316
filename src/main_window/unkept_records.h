#pragma once
// Chat records the store could not keep yet (a full disk, a file that
// cannot grow), each with the chat it belongs to, in the order they came,
// and the contacts of new chats it could not keep. The main window shows
// the records with their chat and writes all of it once the store takes
// writes again, a chat's contact before its records. Nothing here is
// stored: what still waits when the client ends is gone, which the agent
// was told when it began to wait.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/session_info.h"
#include "core/user_date_db.h"

namespace ui {

class UnkeptRecords {
 public:
  struct Entry {
    std::wstring chatId;
    RecordRow row;
    // The agent has had it before them: its chat was open when it came,
    // or has been opened since.
    bool seen = false;
    // Its place among the waiting records, given by its first Hold: one
    // held again after a write that was not kept goes back to its place.
    std::uint64_t arrival = 0;
  };
  // False when a record of that id waits already; the first stays.
  bool Hold(Entry entry);
  [[nodiscard]] bool Holds(const std::string& msg_id) const;
  // No record and no contact waits.
  [[nodiscard]] bool Empty() const { return entries_.empty() && contacts_.empty(); }
  // The records that wait.
  [[nodiscard]] std::size_t Size() const { return entries_.size(); }
  // The chat's waiting records, in the order they came.
  [[nodiscard]] std::vector<RecordRow> RowsOf(const std::wstring& chat_id) const;
  void MarkSeen(const std::wstring& chat_id);
  // The record no longer waits (deleted or recalled by the agent).
  void Forget(const std::string& msg_id);
  // The service never acknowledged the message (resend), or its word came
  // late after all: it is written marked for resending, or not.
  // False when no record of that id waits.
  bool SetResend(const std::string& msg_id, bool resend);
  // The customer read the agent's message: it is written read. False when
  // no record of that id waits.
  bool SetRead(const std::string& msg_id);

  // A customer's message (the chat's own side wrote it), which the agent
  // reads and receipts; the agent's own messages are read by the customer.
  [[nodiscard]] static bool IsCustomers(const Entry& entry);
  // The record as it is written: a customer's message unread, which the
  // read road stores as read once the service has its read receipt (when
  // the agent has seen it); the agent's own message keeps the read state
  // the customer's receipt gave it.
  [[nodiscard]] static RecordRow RowToWrite(const Entry& entry);
  // Written now, the record asks for the read receipt of the agent's having
  // seen it.
  [[nodiscard]] static bool OwesReadReceipt(const Entry& entry);
  // How what waits goes into the store; each says whether the store has it
  // now (stored now, or found stored).
  struct Writers {
    std::function<RecordInsert(const SessionInfo& contact)> contact;
    std::function<RecordInsert(const RecordRow& row)> record;
  };
  // Writes the one record, after the waiting contacts; on success it no
  // longer waits and its entry is given back. False when it does not wait
  // or the store refused it or a contact.
  bool WriteOne(const std::string& msg_id, const Writers& writers, Entry* written);
  // What a round wrote: how many contacts, and the records in their order.
  struct Written {
    std::size_t contacts = 0;
    std::vector<Entry> records;
    [[nodiscard]] bool Any() const { return contacts > 0 || !records.empty(); }
  };
  // Writes what waits, the contacts first, each oldest first, until the
  // store refuses one: that and the rest wait on.
  Written WriteAll(const Writers& writers);

  // A new chat's contact the store refused. False when it waits already.
  bool HoldContact(const SessionInfo& contact);
  [[nodiscard]] std::size_t ContactCount() const { return contacts_.size(); }

 private:
  // The waiting record of that id (Hold keeps one per id); null when none.
  RecordRow* Find(const std::string& msg_id);
  // Writes the waiting contacts, oldest first, until the store refuses
  // one; true when none waits any more.
  bool WriteContacts(const Writers& writers);

  std::vector<Entry> entries_;
  std::uint64_t arrivals_ = 0;
  std::vector<SessionInfo> contacts_;
};

}  // namespace ui
