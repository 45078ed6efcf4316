#include "core/user_date_db.h"

#include <map>
#include <mutex>

#include "core/global_settings.h"
#include "core/login_date_db.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "core/user_date_db_store.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/trace.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "user_date_db";
constexpr const char* kFileSuffix = kUserDatabaseSuffix;

// Set once Instance() has made its object; objects made for a later
// sign-in move it to their file.
std::atomic<UserDateDB*> g_instance{nullptr};

std::filesystem::path AccountFile() { return GetAllUsersDir() / (GlobalSettings::Instance().userKey + kFileSuffix); }

// Closes the process-wide object's file at exit without freeing the object,
// so a thread still writing then gets a clean failure.
struct CloseAtExit {
  ~CloseAtExit() {
    if (UserDateDB* instance = g_instance.load()) {
      instance->Close();
    }
  }
};

}  // namespace

UserDateDB::Store::Store(std::filesystem::path file_path, std::string file_key)
    : db(kLogSource, UserDateDB::Schema()),
      reader(kLogSource, {}),
      file(std::move(file_path)),
      key(std::move(file_key)) {}

std::shared_ptr<UserDateDB::Store> AcquireUserStore(const std::filesystem::path& file, const std::string& key) {
  // Never destroyed: objects may still be released by threads ending at exit.
  static auto* lock = new std::mutex;
  static auto* stores = new std::map<std::filesystem::path, std::weak_ptr<UserDateDB::Store>>;
  std::lock_guard<std::mutex> guard(*lock);
  const std::filesystem::path normal = file.lexically_normal();
  if (auto store = (*stores)[normal].lock()) {
    return store;
  }
  auto store = std::make_shared<UserDateDB::Store>(file, key);
  (*stores)[normal] = store;
  return store;
}

void TraceSql(const std::string& text) {
  if (nbase::TraceSink::Instance().IsEnabled()) {
    nbase::Trace(text);
  }
}

const std::vector<std::string>& UserDateDB::Schema() {
  static const std::vector<std::string> schema = [] {
    std::vector<std::string> list = LoginDateDB::Schema();
    list.push_back(
        "CREATE TABLE IF NOT EXISTS ContactInfo(OwnerId TEXT NOT NULL,Id TEXT PRIMARY KEY,Remarks TEXT,IsAllChat INT "
        "NOT NULL,IsTop INT NOT NULL,IsChat INT NOT NULL,IsSilence INT NOT NULL,IsReceive INT NOT NULL,Role INT NOT "
        "NULL,isTwoWay INT NOT NULL,isBlack INT NOT NULL,headPath TEXT NOT NULL)");
    list.push_back(
        "CREATE TABLE IF NOT EXISTS record(fromId TEXT NOT NULL,fromName TEXT NOT NULL,remake TEXT,destId TEXT NOT "
        "NULL,msgType INT NOT NULL,MsgId TEXT PRIMARY KEY NOT NULL,content TEXT NOT NULL,Date TEXT NOT NULL,Time TEXT "
        "NOT NULL,isRead INT NOT NULL,isSend INT NOT NULL,isResend INT NOT NULL,timeStamp INTEGER NOT NULL)");
    list.push_back(
        "CREATE TABLE IF NOT EXISTS keywords(id INT PRIMARY KEY NOT NULL,keyword TEXT NOT NULL,tips TEXT NOT "
        "NULL,flag INT NOT NULL)");
    list.push_back(
        "CREATE TABLE IF NOT EXISTS autoreply(id INT PRIMARY KEY NOT NULL,keyword TEXT NOT NULL,reply TEXT NOT NULL)");
    list.push_back(
        "CREATE TABLE IF NOT EXISTS todo(fid TEXT NOT NULL, id INTEGER NOT NULL, todoitem TEXT NOT NULL, "
        "created_time DATETIME DEFAULT CURRENT_TIMESTAMP, PRIMARY KEY (fid, id))");
    // Our own: a chat's records in paging order (by time stamp, records of
    // one millisecond in the order they were stored), read backwards from a
    // page's key, so a page reads its chat's entries and nothing else.
    // Files made without it gain it when opened; files made with the
    // former newest-first index, whose order within a millisecond ran the
    // other way, lose that one, which nothing reads any more.
    list.push_back("DROP INDEX IF EXISTS recordchatindex");
    list.push_back("CREATE INDEX IF NOT EXISTS recordchatorder ON record(fromId, destId, timeStamp)");
    // Our own: the received messages not read yet, which the lists show on
    // their badges at sign-in. Only unread rows are in it, so it stays small
    // however long the chats grow.
    list.push_back("CREATE INDEX IF NOT EXISTS recordunread ON record(destId, timeStamp) WHERE isRead = 0");
    return list;
  }();
  return schema;
}

UserDateDB::UserDateDB(std::filesystem::path file, std::string key) : store_(AcquireUserStore(file, key)) {
  Open();
}

UserDateDB::UserDateDB() : UserDateDB(AccountFile(), ServiceSettings::Instance().user_db_key) {
  UserDateDB* instance = g_instance.load();
  if (instance != nullptr && instance != this) {
    instance->Retarget(Shared());
  }
}

UserDateDB::~UserDateDB() = default;

UserDateDB& UserDateDB::Instance() {
  // Deliberately never deleted: see CloseAtExit.
  static UserDateDB* instance = [] {
    auto* db = new UserDateDB();
    g_instance.store(db);
    return db;
  }();
  static CloseAtExit closer;
  return *instance;
}

bool UserDateDB::Open() {
  auto store = Shared();
  const bool open = store->db.Open(store->file, store->key);
  if (open) store->readable = true;
  return open;
}

bool UserDateDB::IsOpen() const { return Shared()->db.IsOpen(); }

void UserDateDB::Close() {
  // Closing would roll an open batch back: what it holds is kept.
  EndWriteBatch();
  auto store = Shared();
  store->readable = false;
  store->db.Close();
  store->reader.Close();
  // Closing moves the connection's change mark, so no kept page is given
  // again anyway; this lets their records go.
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  store->pages.Clear();
}

std::string UserDateDB::dbPath() const { return Shared()->db.path().string(); }

void UserDateDB::SetUserInfo(const UserInfo* user_info) {
  SetAgentId(user_info != nullptr ? user_info->userId : std::wstring());
}

void UserDateDB::SetAgentId(const std::wstring& user_id) {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  store->agent_id = nbase::UTF16ToUTF8(user_id);
}

std::string UserDateDB::AgentId() const {
  auto store = Shared();
  std::lock_guard<std::recursive_mutex> guard(store->db.lock());
  return store->agent_id;
}

void UserDateDB::Retarget(std::shared_ptr<Store> store) { std::atomic_store(&store_, std::move(store)); }

void UserDateDB::LogSql(const std::string& sql, const std::vector<std::string>& params, int result) const {
  std::string values = "\n[Params] (";
  for (const std::string& param : params) {
    values += "'" + param + "', ";
  }
  values += ")";
  std::string outcome = "\n[Result] " + std::to_string(result);
  if (result != ndb::kSqliteOk && result != ndb::kSqliteDone) {
    std::string message;
    {
      auto store = Shared();
      std::lock_guard<std::recursive_mutex> guard(store->db.lock());
      message = store->db.db().ErrorMessage();
    }
    outcome += " | Error: " + message;
    // The values are customers' ids and texts: the day log gets only the
    // statement and what went wrong.
    QLOG_APP(kLogSource, L"{0}") << "[SQL] " + sql + outcome;
  }
  TraceSql("[SQL] " + sql + values + outcome);
}

bool UserDateDB::InsertLoginData(const LoginData& row) { return InsertLoginRow(Shared()->db, row); }

}  // namespace ui
