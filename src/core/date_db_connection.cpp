#include "core/date_db_connection.h"

#include <openssl/rand.h>

#include <system_error>

#include "framework/base/logger.h"

namespace ui {

namespace {

// Every chat message is its own transaction, as the message handlers store
// them one by one. A write-ahead log with "NORMAL" syncing writes each one
// with a single append and syncs only at checkpoints: a crash of the client
// loses nothing, a power cut at most the last few messages.
constexpr const char* kJournalPragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;";
// Reads the first page, which is where the cipher finds out whether the key
// fits the file.
constexpr const char* kKeyCheck = "SELECT count(*) FROM sqlite_master;";

// The cipher keys derived in this process, one per file and pass phrase:
// the derivation costs tens of milliseconds, and the login database is
// opened by more than one object. Kept in memory only and never logged.
class DerivedKeys {
 public:
  // What to hand the cipher for file: the raw key for its salt, derived at
  // most once while the file keeps that salt. A new (missing or empty) file
  // gets a fresh random salt, the same for every connection that opens it
  // before it is written.
  std::string For(const std::filesystem::path& file, const std::string& passphrase) {
    const std::filesystem::path name = file.lexically_normal();
    std::string salt;
    if (ReadSalt(file, salt) == Salt::kUnreadable) {
      // Not a file of ours: the cipher will say so.
      return passphrase;
    }
    std::lock_guard<std::mutex> guard(lock_);
    for (const Entry& entry : entries_) {
      if (entry.file == name && entry.passphrase == passphrase && (salt.empty() || entry.salt == salt)) {
        return entry.raw_key;
      }
    }
    if (salt.empty()) {
      unsigned char random[ndb::kCipherSaltBytes];
      if (RAND_bytes(random, sizeof random) != 1) {
        return passphrase;
      }
      salt.assign(reinterpret_cast<const char*>(random), sizeof random);
    }
    std::string raw_key = ndb::DeriveRawKey(passphrase, salt);
    if (raw_key.empty()) {
      return passphrase;
    }
    ++derivations_;
    entries_.push_back({name, passphrase, salt, raw_key});
    return raw_key;
  }

  std::size_t derivations() {
    std::lock_guard<std::mutex> guard(lock_);
    return derivations_;
  }

 private:
  enum class Salt { kNewFile, kRead, kUnreadable };
  struct Entry {
    std::filesystem::path file;
    std::string passphrase;
    std::string salt;
    std::string raw_key;
  };

  static Salt ReadSalt(const std::filesystem::path& file, std::string& salt) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
      return Salt::kNewFile;
    }
    const auto size = std::filesystem::file_size(file, error);
    if (error) {
      return Salt::kUnreadable;
    }
    if (size == 0) {
      return Salt::kNewFile;
    }
    if (!ndb::ReadFileSalt(file.string(), salt)) {
      salt.clear();
      return Salt::kUnreadable;
    }
    return Salt::kRead;
  }

  std::mutex lock_;
  std::vector<Entry> entries_;
  std::size_t derivations_ = 0;
};

// Never destroyed: connections may still open while the process exits.
DerivedKeys& Keys() {
  static auto* keys = new DerivedKeys;
  return *keys;
}

}  // namespace

std::size_t DateDbConnection::KeyDerivations() { return Keys().derivations(); }

DateDbConnection::DateDbConnection(std::string log_source, std::vector<std::string> schema)
    : log_source_(std::move(log_source)), schema_(std::move(schema)), checkpointer_(log_source_) {}

bool DateDbConnection::Open(const std::filesystem::path& file, const std::string& key) {
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (ready_ && db_.IsValid() && path_ == file) {
      return true;
    }
  }
  // Derived outside the connection's lock, which statements from other
  // threads take, so they fail at once instead of waiting for it.
  const std::string cipher_key = key.empty() ? key : Keys().For(file, key);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A connection whose key or schema failed is opened afresh rather than
  // reported as open.
  if (ready_ && db_.IsValid() && path_ == file) {
    return true;
  }
  ready_ = false;
  path_ = file;
  checkpointer_.Stop();
  if (!db_.Open(file.string(), cipher_key)) {
    QLOG_APP(log_source_, L"cannot open database {0}") << file.string();
    return false;
  }
  // The contents are encrypted, but the file need not be readable by
  // anybody else either; the write-ahead log inherits this mode.
  std::error_code ignored;
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::replace, ignored);

  const int check = db_.Exec(kKeyCheck);
  if (check != ndb::kSqliteOk) {
    // The connection stays open: statements then fail at preparation and
    // report it, as for any file that cannot be read.
    QLOG_APP(log_source_, L"cannot read database {0}: wrong key or not a database (code {1}: {2})")
        << file.string() << check << db_.ErrorMessage();
    return false;
  }
  // The limit holds whichever connection starts the log afresh: mostly
  // the checkpoint thread, this one when there is none.
  if (db_.Exec(kJournalPragmas) != ndb::kSqliteOk || WalCheckpointer::LimitLog(db_) != ndb::kSqliteOk) {
    QLOG_APP(log_source_, L"database {0} keeps its journal mode: {1}") << file.string() << db_.ErrorMessage();
  }
  checkpointer_.Target(file, cipher_key);
  db_.SetWalCommitHook([this](int frames) {
    // Without a thread for it, the commit checkpoints as the library would.
    if (frames >= WalCheckpointer::kFrames && !checkpointer_.Request()) db_.CheckpointPassive();
  });

  int combined = 0;
  for (const std::string& statement : schema_) {
    const int result = db_.Exec(statement);
    if (result != ndb::kSqliteOk) {
      QLOG_APP(log_source_, L"schema statement failed on {0}: {1}") << file.string() << db_.ErrorMessage();
    }
    combined |= result;
  }
  ready_ = combined == 0;
  return ready_;
}

void DateDbConnection::Close() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  ready_ = false;
  checkpointer_.Stop();
  db_.Close();
}

bool DateDbConnection::IsOpen() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return ready_ && db_.IsValid();
}

std::filesystem::path DateDbConnection::path() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return path_;
}

}  // namespace ui
