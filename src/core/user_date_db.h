#pragma once
// The per-account user database: the agent's contacts, chat records,
// automatic-reply rules and to-do items, in one encrypted file per account.
//
// Every object opened on one file shares that file's connection, lock and
// agent id, so the process-wide Instance() and the object the sign-in keeps
// for the session reach the same rows through one connection: writes from
// the acknowledgement thread and the user-interface thread are serialised
// by the lock instead of racing for the file.

#include <filesystem>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/user_info.h"
#include "core/session_info.h"

namespace ui {

// How storing one chat record ended: a record whose MsgId is stored already
// is a duplicate, which callers drop quietly; anything else that kept the row
// out of the file is a failure they must not take for a duplicate.
enum class RecordInsert { kInserted, kDuplicate, kFailed };

// The LIKE pattern that finds text anywhere, its "%", "_" and backslash
// taken literally (with ESCAPE backslash).
std::string LikeContainsPattern(const std::string& text);

class UserDateDB {
 public:
  // The file of the account signed in now (its userKey), with the key from
  // the service settings. Instance() moves to this file as well.
  UserDateDB();
  UserDateDB(std::filesystem::path file, std::string key);
  virtual ~UserDateDB();
  UserDateDB(const UserDateDB&) = delete;
  UserDateDB& operator=(const UserDateDB&) = delete;

  // The process-wide object on the file of the account signed in now; after
  // a sign-in of another account it moves to that account's file. It lives
  // until the process ends, so late callers (threads finishing at exit) find
  // it closed rather than destroyed.
  static UserDateDB& Instance();

  // True at once when open; otherwise opens the file and runs the schema.
  bool Open();
  // True from an Open that read the file and made every table, until Close.
  [[nodiscard]] bool IsOpen() const;
  // Closes the file for every object sharing it; statements afterwards fail
  // cleanly with a log line and kSqliteMisuse (21) or false.
  void Close();
  std::string dbPath() const;
  // The signed-in agent whose contacts and chats the statements read; the
  // id is copied, so call it once userId is known.
  void SetUserInfo(const UserInfo* user_info);
  void SetAgentId(const std::wstring& user_id);

  static const std::vector<std::string>& Schema();

  // Contacts and the agent's own login row.
  bool InsertLoginData(const LoginData& row);
  bool InsertContact(const SessionInfo& session);
  // The same insert, telling a contact stored already (kDuplicate, not
  // logged) from one the store refused.
  [[nodiscard]] RecordInsert TryInsertContact(const SessionInfo& session);
  // 0 on success, else the result code.
  int InsertContactFromHistory(const SessionInfo& session);
  // Fills contacts (emptied first); 0 or the result code.
  int SelectContacts(std::vector<SessionInfo>& contacts);
  // Sets one of the contact's flag columns (IsAllChat, IsTop, IsChat,
  // IsSilence, IsReceive, Role, isTwoWay, isBlack); any other name is
  // refused with kSqliteError. 0 on success, else the result code.
  int UpdateContact(const std::wstring& contact_id, const std::wstring& column, int value);
  // 0 and value set when found, 101 when there is no such contact.
  int GetIsTwoWay(const std::wstring& contact_id, int& value);
  // Sets IsChat of every other contact: 1 when assigned to this agent and
  // the last record it sent or received is from today, all in one
  // transaction. flags, when given, gets the value stored for each contact
  // (nothing when the transaction was not committed). A write batch open on
  // the file is waited for: call it off the thread that opens batches.
  // Every id that exchanged records with the agent and has no contact row
  // gets one first, in the same transaction, as a customer's first message
  // makes it; restored, when given, gets those rows. 0 or the result code.
  int RefreshChatFlags(std::vector<ChatFlag>* flags = nullptr, std::vector<SessionInfo>* restored = nullptr);
  // The statements RefreshChatFlags runs per chat (the newest record of each
  // sender and receiver, and the name a chat without its row gets), for
  // their plans.
  static std::vector<std::string> NewestRecordWalkSql();

  // Chat records.
  // True only when the row was stored.
  bool InsertRecord(const RecordRow& row);
  [[nodiscard]] RecordInsert TryInsertRecord(const RecordRow& row);
  // Stores the rows in one transaction, in order, each told as
  // TryInsertRecord tells it. When the transaction cannot be committed no
  // row is kept and every row that went in is told as failed.
  std::vector<RecordInsert> InsertRecords(const std::vector<RecordRow>& rows);
  // True when a record with this MsgId is stored; false also when the file
  // cannot be read (logged), so a caller then goes on and the insert tells.
  bool HasRecord(const std::string& msg_id);
  // Gathers the writes that follow on this file into one transaction until
  // EndWriteBatch, so a burst of received messages costs one commit rather
  // than one each. False (every write then stands alone) when a batch is
  // open already or the transaction cannot begin.
  bool BeginWriteBatch();
  // Commits the batch; false when nothing was open or the commit failed. A
  // batch that cannot be committed is rolled back, and the writes of the
  // receiving road made in it (chat records, contacts, read and resend
  // marks) are made again one by one, in order, a history stored in the
  // batch again as a whole. not_kept, when given, gets the MsgIds of the
  // records that still are not stored.
  bool EndWriteBatch(std::vector<std::string>* not_kept = nullptr);
  bool GetrecordContentByMsgID(const std::string& msg_id, std::string& content);
  bool DeleterecordByMsgId(const std::string& msg_id);
  // Records in a page of SelectRecordPage; a page holding fewer is the
  // chat's oldest.
  static constexpr int kRecordPageSize = 10;
  // Puts the next 10 older records of the chat with peer_id below key in
  // front of rows, oldest first, and moves key below the oldest of them. A
  // page costs the same however far back it is, and one of the last few
  // read costs a copy of its records while nothing has been written
  // through this file's connection since (another process's commits to
  // the file show in such a page once this one writes, or opens the file
  // again). 0 or the result code (rows and key unchanged then).
  int SelectRecordPage(const std::wstring& peer_id, std::vector<RecordRow>& rows, RecordPageKey& key);
  // The chat with peer_id searched for text, newest first, at most limit
  // records: texts by their content, files by "fileName", order cards by
  // "orderNo" and "goodTitle"; Latin letters match in either case, and "%"
  // and "_" are plain characters. 0 or the result code (rows empty then).
  // cancelled, when given, is asked now and then from the calling thread;
  // true gives the search up (kSqliteInterrupt), as does Close. Searches
  // hold no lock that the other statements take.
  int SearchRecords(const std::wstring& peer_id, const std::wstring& text, std::vector<RecordRow>& rows,
                    int limit = 200, const std::function<bool()>& cancelled = {});
  bool GetRecordByMsgId(const std::wstring& msg_id);
  bool SelectRecordByMsgId(const std::wstring& msg_id, RecordRow& row);
  bool UpdateIsResend(const std::string& msg_id, bool resend);
  // Takes the record's resend mark back: the service has the message after
  // all. A record without the mark (nearly every acknowledged message) is
  // not written. False only when the statement failed (logged).
  bool ClearIsResend(const std::string& msg_id);
  bool UpdateIsRead(int value, const std::wstring& msg_id);
  // Makes the record unread when it awaits its live copy
  // (RecordRow::awaitsLiveCopy): the copy came, or the agent sees it in its
  // chat. True when it did; false when no record of that id awaits one
  // (none is stored, it was stored live, or it is read), or the statement
  // failed (logged).
  bool MarkAwaitingUnread(const std::string& msg_id);
  // Gives a record stored without its content (kind -1, as an assignment's
  // history stores a file or a voice clip) the content and kind its live
  // copy brings; a record that has its content is not touched. filled, when
  // given, tells whether it took them. False only when the statement failed
  // (logged).
  bool FillContentlessRecord(const std::string& msg_id, const std::string& content, int msg_type,
                             bool* filled = nullptr);
  // Decides whether a transaction of MarkRecordsRead is committed, with the
  // records marked and nothing committed yet: it is handed the ids marked,
  // in order, and the commit (true once committed), which it runs or not.
  // Whatever the gate holds while it commits (a lock) keeps others from
  // seeing the records read before the gate has done what goes with them.
  // It runs holding the store's lock.
  using ReadCommitGate =
      std::function<void(const std::vector<std::string>& marked, const std::function<bool()>& commit)>;
  // Marks the records of these MsgIds that are not read yet read, in one
  // transaction of its own, and answers, once it is committed, the ids of
  // the records it marked, in order; none when it was not committed (it
  // failed, or the gate did not commit it). A write batch open on the file
  // is waited for, not joined, so the answer is always committed: call it
  // off the thread that opens batches.
  std::vector<std::string> MarkRecordsRead(const std::vector<std::string>& msg_ids,
                                           const ReadCommitGate& gate = ReadCommitGate());
  // Of these MsgIds, those whose records are stored and not read yet, in
  // the order given, each once; empty on a failure (logged) or once the
  // store is closed. A write batch open on the file is waited for, as by
  // MarkRecordsRead: its records are not kept until it commits. Looked up
  // through the store's reading connection, so that a commit on the
  // file's own connection goes on meanwhile.
  std::vector<std::string> UnreadAmong(const std::vector<std::string>& msg_ids);
  // The messages others sent the agent that it has not read yet, in the
  // order they arrived, through one query on the unread index. 0 or the
  // result code (records empty then).
  int SelectUnreadReceived(std::vector<UnreadRecord>& records);
  // That query's statement, for its plan.
  static const char* UnreadReceivedSql();
  // The session's newest record into row; 0 also when there is none (row
  // untouched), else the result code.
  int SelectLastData(const SessionInfo& session, RecordRow& row);
  // That query's statement, for its plan.
  static const char* LastRecordSql();

  // Automatic-reply rules and to-do items.
  bool InsertAutoReply(const AutoReplyRow& rule);
  bool UpdateAutoReply(const AutoReplyRow& rule);
  bool DeleteAutoReply(int id);
  // Fills rules (emptied first); on a failure the list is empty again.
  bool SelectAutoReplies(std::vector<AutoReplyRow>& rules);
  // Equal versions, taken before two reads, mean the rules did not change
  // in between: writes through the objects on this file are counted, and
  // other connections' commits show in the file's data version. A statement
  // run by hand on this connection is not seen. Not valid when the data
  // version cannot be read: a reader then reads again.
  struct RulesVersion {
    std::uint64_t writes = 0;
    std::int64_t data_version = -1;
    bool valid = false;
    bool operator==(const RulesVersion& o) const {
      return valid && o.valid && writes == o.writes && data_version == o.data_version;
    }
  };
  RulesVersion AutoRepliesVersion() const;
  bool InsertToDo(const ToDoItem& item);
  bool DeleteToDo(const std::wstring& fid, int id);
  bool UpdateToDo(const std::wstring& fid, const std::wstring& text, int id);
  // Fills items (emptied first) in table order; 0 when read, also when the
  // customer has none, else the result code (items empty then), so that a
  // failed read is never taken for a customer without items.
  int SelectToDos(const std::wstring& fid, std::vector<ToDoItem>& items);
  bool GetToDoText(const std::wstring& fid, int id, std::wstring& text);

  struct Store;

 private:
  // The store this object serves its statements through; replaced only by
  // Retarget, so callers on other threads take their own reference.
  std::shared_ptr<Store> Shared() const { return std::atomic_load(&store_); }
  std::string AgentId() const;
  // Writes the statement, its parameters and result to the SQL trace; a
  // failure also goes to the log.
  void LogSql(const std::string& sql, const std::vector<std::string>& params, int result) const;
  // Moves this object to the store of another file (a later sign-in).
  void Retarget(std::shared_ptr<Store> store);

  std::shared_ptr<Store> store_;
};

}  // namespace ui
