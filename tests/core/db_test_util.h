#pragma once
// Helpers for the local database tests: a private folder per test, a log
// file to read back, and direct reads of a database file.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/records.h"
#include "core/session_info.h"
#include "core/user_date_db.h"

namespace orv_test {

// A fresh folder under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sends the log to a file in folder for as long as it lives.
class LogCapture {
 public:
  explicit LogCapture(const std::filesystem::path& folder);
  ~LogCapture();
  std::string Text() const;

 private:
  std::filesystem::path file_;
};

std::string ReadWholeFile(const std::filesystem::path& file);

// Runs a query that yields one integer on its own connection to the file;
// -1 when the query fails.
std::int64_t QueryInt(const std::filesystem::path& file, const std::string& key, const std::string& sql);

constexpr const char* kUserDbKey = "9e4c1a7f03b86d25f1c0e9a4b7d3268c";
constexpr const wchar_t* kAgentId = L"1001";

// A user database of agent 1001 in a private folder, its log captured.
class UserDbTest : public ::testing::Test {
 protected:
  UserDbTest();
  // A record between from and dest; its MsgId is "m" + number.
  static ui::RecordRow MakeRecord(int number, const std::string& from, const std::string& dest,
                                  std::int64_t time_stamp);
  static ui::SessionInfo MakeContact(const std::wstring& id);
  std::int64_t Count(const std::string& sql) const { return QueryInt(file_, kUserDbKey, sql); }
  // Makes the library itself roll back the transaction under way when a
  // record with MsgId "rollback" is inserted (a trigger set from another
  // connection, as a failure from outside the store would come).
  void EndBatchesOnARollbackRecord() const;

  TempFolder folder_;
  LogCapture log_{folder_.path()};
  std::filesystem::path file_ = folder_.path() / "ABCDEFquser_date_db.db";
  std::unique_ptr<ui::UserDateDB> db_;
};

}  // namespace orv_test
