// The contact statements of the user database.

#include <array>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <set>
#include <unordered_map>

#include "core/user_date_db.h"
#include "core/user_date_db_store.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "user_date_db";

constexpr const char* kInsertContactSql =
    "INSERT INTO ContactInfo(OwnerId, Id, Remarks, IsAllChat, IsTop, IsChat, IsSilence, IsReceive, Role, isTwoWay, "
    "isBlack, headPath) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";
constexpr const char* kSelectContactsSql =
    "SELECT Id, Remarks, IsAllChat, IsTop, IsChat, IsSilence, IsReceive, Role, isTwoWay, IsBlack, headPath FROM "
    "ContactInfo WHERE OwnerId = ?";
constexpr const char* kGetIsTwoWaySql = "SELECT isTwoWay FROM ContactInfo WHERE Id = ?";
// The newest record of each pair of sender and receiver, taken down the
// chat index (sender, receiver, time) pair by pair from its end: first the
// last entry of all, then within a sender the next lower receiver, then the
// next lower sender. Each step is one search of the index whose first entry
// is that pair's newest record, so the walk costs one search per pair, that
// is about two per customer, however many records the chats hold. Every
// record counts for both its sender and its receiver, whoever the other
// side is.
constexpr const char* kTopPairSql =
    "SELECT fromId, destId, timeStamp FROM record WHERE fromId = (SELECT max(fromId) FROM record) ORDER BY fromId "
    "DESC, destId DESC, timeStamp DESC LIMIT 1";
constexpr const char* kPairBelowSenderSql =
    "SELECT fromId, destId, timeStamp FROM record WHERE fromId < ?1 ORDER BY fromId DESC, destId DESC, timeStamp "
    "DESC LIMIT 1";
constexpr const char* kPairBelowReceiverSql =
    "SELECT fromId, destId, timeStamp FROM record WHERE fromId = ?1 AND destId < ?2 ORDER BY fromId DESC, destId "
    "DESC, timeStamp DESC LIMIT 1";
constexpr const char* kContactsToFlagSql = "SELECT Id, isTwoWay FROM ContactInfo WHERE Id != ?";
// The name a customer last wrote to the agent under: one search of the chat
// index from its end.
constexpr const char* kSenderNameSql =
    "SELECT fromName FROM record WHERE fromId = ?1 AND destId = ?2 ORDER BY timeStamp DESC LIMIT 1";
constexpr const char* kUpdateIsChatSql = "UPDATE ContactInfo SET IsChat = ? WHERE Id = ?";

// The only columns UpdateContact may set; the name goes into the SQL text,
// so it must never come from anywhere else.
constexpr std::array<const wchar_t*, 8> kContactFlagColumns = {
    L"IsAllChat", L"IsTop", L"IsChat", L"IsSilence", L"IsReceive", L"Role", L"isTwoWay", L"isBlack"};

const wchar_t* FindFlagColumn(const std::wstring& column) {
  for (const wchar_t* name : kContactFlagColumns) {
    if (nbase::AsciiEqualsIgnoreCase(column, std::wstring(name))) {
      return name;
    }
  }
  return nullptr;
}

// Prepares, binds and steps the contact insert; the step's code, or the
// preparation's when prepared comes back false.
int StepInsertContact(const ndb::SQLiteDB& db, const std::string& agent_id, const SessionInfo& session,
                      bool& prepared) {
  ndb::SQLiteStatement stmt(db, kInsertContactSql);
  prepared = stmt.IsValid();
  if (!prepared) {
    return stmt.prepare_result();
  }
  stmt.BindText(1, agent_id);
  stmt.BindText(2, nbase::UTF16ToUTF8(session.Id));
  stmt.BindText(3, nbase::UTF16ToUTF8(session.remark));
  stmt.BindInt(4, session.IsAllChat ? 1 : 0);
  stmt.BindInt(5, session.IsTop ? 1 : 0);
  stmt.BindInt(6, session.IsChat ? 1 : 0);
  stmt.BindInt(7, session.IsSilence ? 1 : 0);
  stmt.BindInt(8, session.IsReceive ? 1 : 0);
  stmt.BindInt(9, session.Role);
  stmt.BindInt(10, session.isTwoWay);
  stmt.BindInt(11, session.IsBlack ? 1 : 0);
  stmt.BindText(12, nbase::UTF16ToUTF8(session.headPath));
  return stmt.Step();
}

// Inside an open write batch, keeps a contact that went in to be stored
// again should the batch not commit; one stored meanwhile counts as there.
void KeepContactForRedo(UserDateDB::Store& store, const std::string& agent_id, const SessionInfo& session) {
  if (!store.write_batch) return;
  KeepForRedo(store, {}, [agent_id, session](const ndb::SQLiteDB& db) {
    bool prepared = false;
    const int result = StepInsertContact(db, agent_id, session, prepared);
    return IsInsertDone(result) || result == ndb::kSqliteConstraint;
  });
}

// Inserts the contact, to be made again should an open write batch not
// commit; the step's code, or the preparation's.
int InsertContactRow(UserDateDB::Store& store, const std::string& agent_id, const SessionInfo& session) {
  bool prepared = false;
  const int result = StepInsertContact(store.db.db(), agent_id, session, prepared);
  if (IsInsertDone(result)) KeepContactForRedo(store, agent_id, session);
  return result;
}

void LogContactNotStored(const std::string& agent_id, const SessionInfo& session, int result) {
  QLOG_APP(kLogSource, L"error: insert ContactInfo data for OwnerId: {0}, Id: {1}, reason: {2}")
      << agent_id << session.Id << result;
}

bool SameLocalDay(std::time_t a, std::time_t b) {
  std::tm day_a{};
  std::tm day_b{};
  localtime_r(&a, &day_a);
  localtime_r(&b, &day_b);
  return day_a.tm_year == day_b.tm_year && day_a.tm_mon == day_b.tm_mon && day_a.tm_mday == day_b.tm_mday;
}

// Puts into newest the time stamp of the newest record each id sent or
// received, and into partners every id that exchanged records with the
// agent, walking the pairs as their statements above say. 0 when walked,
// else the failing step's or preparation's code (prepared tells which).
int WalkNewestRecords(const ndb::SQLiteDB& db, const std::string& agent_id,
                      std::unordered_map<std::string, std::int64_t>& newest, std::set<std::string>& partners,
                      bool& prepared) {
  ndb::SQLiteStatement top(db, kTopPairSql);
  ndb::SQLiteStatement below_receiver(db, kPairBelowReceiverSql);
  ndb::SQLiteStatement below_sender(db, kPairBelowSenderSql);
  prepared = false;
  for (const ndb::SQLiteStatement* stmt : {&top, &below_receiver, &below_sender}) {
    if (!stmt->IsValid()) return stmt->prepare_result();
  }
  prepared = true;
  std::string from;
  std::string dest;
  auto take = [&](const ndb::SQLiteStatement& pair) {
    from = pair.ColumnText(0);
    dest = pair.ColumnText(1);
    const std::int64_t stamp = pair.ColumnInt64(2);
    if (from == agent_id && dest != agent_id) partners.insert(dest);
    if (dest == agent_id && from != agent_id) partners.insert(from);
    for (const std::string* id : {&from, &dest}) {
      auto [kept, added] = newest.emplace(*id, stamp);
      if (!added && stamp > kept->second) kept->second = stamp;
    }
  };
  int result = top.Step();
  if (result == ndb::kSqliteRow) take(top);
  while (result == ndb::kSqliteRow) {
    below_receiver.Reset();
    below_receiver.BindText(1, from);
    below_receiver.BindText(2, dest);
    result = below_receiver.Step();
    if (result == ndb::kSqliteRow) {
      take(below_receiver);
      continue;
    }
    if (result != ndb::kSqliteDone) break;
    below_sender.Reset();
    below_sender.BindText(1, from);
    result = below_sender.Step();
    if (result == ndb::kSqliteRow) take(below_sender);
  }
  return result == ndb::kSqliteDone ? ndb::kSqliteOk : result;
}

// The row a chat whose records are stored without one gets, as a
// customer's first message makes it: named as the customer last wrote to
// the agent (its id when it never did), assigned and listed.
SessionInfo RestoredContact(const ndb::SQLiteDB& db, const std::string& id, const std::string& agent_id) {
  ndb::SQLiteStatement name(db, kSenderNameSql);
  name.BindText(1, id);
  name.BindText(2, agent_id);
  std::string named = name.Step() == ndb::kSqliteRow ? name.ColumnText(0) : std::string();
  if (named.empty()) named = id;
  SessionInfo session;
  session.Id = nbase::UTF8ToUTF16(id);
  session.nickname = session.remark = nbase::UTF8ToUTF16(named);
  session.IsAllChat = true;
  session.isTwoWay = 1;
  return session;
}

}  // namespace

bool UserDateDB::InsertContact(const SessionInfo& session) {
  auto store = Shared();
  const std::string agent_id = AgentId();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  const int result = InsertContactRow(*store, agent_id, session);
  if (IsInsertDone(result)) return true;
  LogContactNotStored(agent_id, session, result);
  return false;
}

RecordInsert UserDateDB::TryInsertContact(const SessionInfo& session) {
  auto store = Shared();
  const std::string agent_id = AgentId();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  const int result = InsertContactRow(*store, agent_id, session);
  if (IsInsertDone(result)) return RecordInsert::kInserted;
  // Every column that cannot be NULL is bound: a constraint that fails is
  // the key, a contact of that id stored already. That is no error.
  if (result == ndb::kSqliteConstraint) return RecordInsert::kDuplicate;
  LogContactNotStored(agent_id, session, result);
  return RecordInsert::kFailed;
}

int UserDateDB::InsertContactFromHistory(const SessionInfo& session) {
  auto store = Shared();
  const std::string agent_id = AgentId();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  bool prepared = false;
  const int result = StepInsertContact(store->db.db(), agent_id, session, prepared);
  if (!prepared) {
    QLOG_APP(kLogSource, L"准备联系人插入失败: {0}") << store->db.db().ErrorMessage();
    return result;
  }
  if (result == ndb::kSqliteDone) KeepContactForRedo(*store, agent_id, session);
  return result == ndb::kSqliteDone ? ndb::kSqliteOk : result;
}

int UserDateDB::SelectContacts(std::vector<SessionInfo>& contacts) {
  contacts.clear();
  auto store = Shared();
  const std::string agent_id = AgentId();
  int result = ndb::kSqliteOk;
  {
    std::lock_guard<std::recursive_mutex> guard(store->db.lock());
    ndb::SQLiteStatement stmt(store->db.db(), kSelectContactsSql);
    if (!stmt.IsValid()) {
      QLOG_APP(kLogSource, L"SQL准备失败: {0} - {1}") << store->db.db().ErrorMessage() << kSelectContactsSql;
      return stmt.prepare_result();
    }
    result = stmt.BindText(1, agent_id);
    if (result != ndb::kSqliteOk) {
      QLOG_APP(kLogSource, L"参数绑定失败: {0} - OwnerID={1}") << store->db.db().ErrorMessage() << agent_id;
      return result;
    }
    while ((result = stmt.Step()) == ndb::kSqliteRow) {
      SessionInfo session;
      session.Id = nbase::UTF8ToUTF16(stmt.ColumnText(0));
      session.remark = nbase::UTF8ToUTF16(stmt.ColumnText(1));
      session.IsAllChat = stmt.ColumnInt(2) != 0;
      session.IsTop = stmt.ColumnInt(3) != 0;
      session.IsChat = stmt.ColumnInt(4) != 0;
      session.IsSilence = stmt.ColumnInt(5) != 0;
      session.IsReceive = stmt.ColumnInt(6) != 0;
      session.Role = stmt.ColumnInt(7);
      session.isTwoWay = stmt.ColumnInt(8);
      session.IsBlack = stmt.ColumnInt(9) != 0;
      const std::string head_path = stmt.ColumnText(10);
      session.headPath = nbase::UTF8ToUTF16(head_path);
      TraceSql(head_path);
      contacts.push_back(std::move(session));
    }
    if (result != ndb::kSqliteDone) {
      QLOG_APP(kLogSource, L"查询执行失败: {0} - OwnerID={1}") << store->db.db().ErrorMessage() << agent_id;
    } else {
      QLOG_APP(kLogSource, L"成功返回 {0} 条记录") << contacts.size();
    }
  }
  LogSql(kSelectContactsSql, {agent_id}, result);
  return result == ndb::kSqliteDone ? ndb::kSqliteOk : result;
}

int UserDateDB::UpdateContact(const std::wstring& contact_id, const std::wstring& column, int value) {
  const wchar_t* flag_column = FindFlagColumn(column);
  if (flag_column == nullptr) {
    QLOG_APP(kLogSource, L"UpdateContact refused column {0}: not a contact flag") << column;
    return ndb::kSqliteError;
  }
  const std::string sql =
      "UPDATE ContactInfo SET " + nbase::UTF16ToUTF8(flag_column) + " = ? WHERE OwnerId = ? AND Id = ?";
  auto store = Shared();
  const std::string agent_id = AgentId();
  const std::string id = nbase::UTF16ToUTF8(contact_id);
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  ndb::SQLiteStatement stmt(store->db.db(), sql);
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"SQL准备失败: {0} - {1}") << store->db.db().ErrorMessage() << sql;
    return stmt.prepare_result();
  }
  stmt.BindInt(1, value);
  stmt.BindText(2, agent_id);
  stmt.BindText(3, id);
  const int result = stmt.Step();
  char trace[512];
  std::snprintf(trace, sizeof(trace), "[UpdateContact] [%s] params: %d,'%s','%s' return:%d\n", sql.c_str(), value,
                agent_id.c_str(), id.c_str(), result);
  TraceSql(trace);
  if (result != ndb::kSqliteDone) {
    QLOG_APP(kLogSource, L"SQL执行失败: {0} - ID={1} key={2} value={3}")
        << store->db.db().ErrorMessage() << id << flag_column << value;
    return result;
  }
  return ndb::kSqliteOk;
}

int UserDateDB::GetIsTwoWay(const std::wstring& contact_id, int& value) {
  auto store = Shared();
  const std::string id = nbase::UTF16ToUTF8(contact_id);
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  ndb::SQLiteStatement stmt(store->db.db(), kGetIsTwoWaySql);
  if (!stmt.IsValid()) {
    QLOG_APP(kLogSource, L"SQL准备失败: {0} - {1}") << store->db.db().ErrorMessage() << kGetIsTwoWaySql;
    return stmt.prepare_result();
  }
  stmt.BindText(1, id);
  const int result = stmt.Step();
  if (result == ndb::kSqliteRow) {
    value = stmt.ColumnInt(0);
    QLOG_APP(kLogSource, L"成功查询记录 [ID={0}] IsChat={1}") << id << value;
    return ndb::kSqliteOk;
  }
  if (result == ndb::kSqliteDone) {
    QLOG_APP(kLogSource, L"未找到记录 [ID={0}]") << id;
    return ndb::kSqliteDone;
  }
  QLOG_APP(kLogSource, L"查询执行失败: {0} - ID={1}") << store->db.db().ErrorMessage() << id;
  return result;
}

std::vector<std::string> UserDateDB::NewestRecordWalkSql() {
  return {kTopPairSql, kPairBelowReceiverSql, kPairBelowSenderSql, kSenderNameSql};
}

int UserDateDB::RefreshChatFlags(std::vector<ChatFlag>* flags, std::vector<SessionInfo>* restored) {
  if (flags) flags->clear();
  if (restored) restored->clear();
  struct LastTime {
    std::string id;
    std::int64_t last_time_ms = 0;
    int two_way = 0;
  };
  auto store = Shared();
  const std::string agent_id = AgentId();
  std::unique_lock<std::recursive_mutex> guard(store->db.lock());
  // The updates go in one transaction of their own: a write batch open on
  // the file is waited for, never joined.
  store->batch_ended.wait(guard, [&store] { return !store->write_batch; });
  const ndb::SQLiteDB& db = store->db.db();
  std::vector<LastTime> contacts;
  // Chats whose records are stored without a contact row (a fault of an
  // earlier version left them so), with their newest record's stamp.
  std::vector<std::pair<std::string, std::int64_t>> rowless;
  {
    std::unordered_map<std::string, std::int64_t> newest;
    std::set<std::string> partners;
    bool prepared = false;
    int result = WalkNewestRecords(db, agent_id, newest, partners, prepared);
    ndb::SQLiteStatement query(db, kContactsToFlagSql);
    if (!prepared || !query.IsValid()) {
      QLOG_APP(kLogSource, L"查询联系人最后消息时间失败: {0}") << db.ErrorMessage();
      return prepared ? query.prepare_result() : result;
    }
    if (result == ndb::kSqliteOk) {
      query.BindText(1, agent_id);
      while ((result = query.Step()) == ndb::kSqliteRow) {
        std::string id = query.ColumnText(0);
        partners.erase(id);
        auto found = newest.find(id);
        contacts.push_back({std::move(id), found == newest.end() ? 0 : found->second, query.ColumnInt(1)});
      }
    }
    if (result != ndb::kSqliteDone) {
      QLOG_APP(kLogSource, L"遍历联系人最后消息时间失败: {0}") << db.ErrorMessage();
      return result;
    }
    for (const std::string& id : partners) rowless.emplace_back(id, newest[id]);
  }
  ndb::SQLiteStatement update(db, kUpdateIsChatSql);
  if (!update.IsValid()) {
    QLOG_APP(kLogSource, L"准备更新联系人状态失败: {0}") << db.ErrorMessage();
    return update.prepare_result();
  }
  // One commit for all of them, not one per contact. IMMEDIATE takes the
  // write lock at once, so the updates cannot fail halfway for a lock
  // another connection took meanwhile.
  int result = RunStatement(db, "BEGIN IMMEDIATE");
  if (result != ndb::kSqliteOk) {
    QLOG_APP(kLogSource, L"chat flags of {0} contacts not stored, begin: {1} {2}")
        << contacts.size() << result << db.ErrorMessage();
    return result;
  }
  // Calendar days are compared, not two-digit date texts: those repeat
  // around New Year and would mark a year-old chat as today's.
  const std::time_t now = std::time(nullptr);
  auto chat_of_today = [now](int two_way, std::int64_t last_time_ms) {
    const std::time_t last = static_cast<std::time_t>(last_time_ms / 1000);
    return two_way == 1 && last_time_ms != 0 && SameLocalDay(now, last);
  };
  std::vector<ChatFlag> stored;
  stored.reserve(contacts.size() + rowless.size());
  // Every chat whose records are stored has its row. The lock is held
  // since the contacts were read: none of these has one by now.
  std::vector<SessionInfo> made;
  result = ndb::kSqliteDone;
  for (const auto& [id, last_time_ms] : rowless) {
    SessionInfo session = RestoredContact(db, id, agent_id);
    session.IsChat = chat_of_today(session.isTwoWay, last_time_ms);
    bool prepared = false;
    result = StepInsertContact(db, agent_id, session, prepared);
    if (!IsInsertDone(result)) {
      LogContactNotStored(agent_id, session, result);
      break;
    }
    result = ndb::kSqliteDone;
    stored.push_back({id, session.IsChat});
    made.push_back(std::move(session));
  }
  for (const LastTime& contact : contacts) {
    if (result != ndb::kSqliteDone) break;
    const int is_chat = chat_of_today(contact.two_way, contact.last_time_ms) ? 1 : 0;
    update.Reset();
    update.BindInt(1, is_chat);
    update.BindText(2, contact.id);
    result = update.Step();
    if (result != ndb::kSqliteDone) {
      // A failure may have ended the transaction already: the flags are not
      // written one by one behind it, but all again at the next start.
      QLOG_APP(kLogSource, L"更新联系人{0}状态失败: {1}") << contact.id << db.ErrorMessage();
      break;
    }
    stored.push_back({contact.id, is_chat == 1});
  }
  if (result == ndb::kSqliteDone) result = RunStatement(db, "COMMIT");
  if (result != ndb::kSqliteOk) {
    QLOG_APP(kLogSource, L"chat flags of {0} contacts not stored, commit: {1} {2}")
        << contacts.size() << result << db.ErrorMessage();
    RunStatement(db, "ROLLBACK");
    return result;
  }
  QLOG_APP(kLogSource, L"成功更新{0}个联系人的聊天状态") << stored.size();
  if (!made.empty()) QLOG_APP(kLogSource, L"{0} chats stored without a contact got one") << made.size();
  if (flags) *flags = std::move(stored);
  if (restored) *restored = std::move(made);
  return ndb::kSqliteOk;
}

}  // namespace ui
