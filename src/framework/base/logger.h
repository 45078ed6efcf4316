#pragma once
// The daily log file. Lines carry date, time, source file and line, level
// and a source name; "{0}", "{1}"... are filled in order by the values
// streamed into the line, and placeholders without a value stay literal.

#include <ctime>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace nbase {

enum LogLevel { LV_ERR = 0, LV_WAR = 1, LV_APP = 2, LV_PRO = 3 };

class Logger {
 public:
  static Logger& Instance();

  // The file grows until it passes the size limit; it then moves to
  // "<name>.old" (replacing an older one) and a new file starts.
  void SetLogFile(const std::filesystem::path& file);
  std::filesystem::path GetLogFile() const;
  // Lines above this level are dropped. LV_APP by default.
  void SetLogLevel(LogLevel level);
  LogLevel GetLogLevel() const;
  void SetMaxFileSize(std::uintmax_t bytes);

  void Write(LogLevel level, const char* file, int line, const std::string& source,
             const std::wstring& text);

  // Fills "{0}".."{n}" with values in order; a placeholder without a value
  // stays as it is.
  static std::wstring Format(const std::wstring& pattern, const std::vector<std::wstring>& values);

 private:
  Logger() = default;
  mutable std::mutex lock_;
  std::filesystem::path file_;
  LogLevel level_ = LV_APP;
  std::uintmax_t max_size_ = 1024 * 1024;
};

enum class DayLogFile { kExisted, kCreated, kFailed };

struct DayLogResult {
  std::filesystem::path file;
  DayLogFile status = DayLogFile::kFailed;
};

// The day's log file name for a local date: "2026-12-12.old".
std::string DayLogFileName(const std::tm& local_date);
// Points the logger at today's file in folder (created empty when missing)
// with the given level. The logger is pointed at it even when it cannot be
// created; the result says which case it was. The folder is not created.
DayLogResult OpenDayLogFile(const std::filesystem::path& folder, LogLevel level = LV_APP);

// One log line; written when it goes out of scope.
class LogLine {
 public:
  LogLine(LogLevel level, const char* file, int line, std::string source, std::wstring pattern)
      : level_(level), file_(file), line_(line), source_(std::move(source)), pattern_(std::move(pattern)) {}
  LogLine(const LogLine&) = delete;
  LogLine& operator=(const LogLine&) = delete;
  ~LogLine();

  LogLine& operator<<(const std::wstring& value);
  LogLine& operator<<(const wchar_t* value);
  LogLine& operator<<(const std::string& utf8);
  LogLine& operator<<(const char* utf8);
  template <typename T>
  LogLine& operator<<(const T& value) {
    std::wostringstream out;
    out << value;
    values_.push_back(out.str());
    return *this;
  }

 private:
  LogLevel level_;
  const char* file_;
  int line_;
  std::string source_;
  std::wstring pattern_;
  std::vector<std::wstring> values_;
};

}  // namespace nbase

// QLOG(nbase::LV_APP, "user_date_db", L"open {0} failed: {1}") << path << reason;
#define QLOG(level, source, pattern) ::nbase::LogLine((level), __FILE__, __LINE__, (source), (pattern))
#define QLOG_ERR(source, pattern) QLOG(::nbase::LV_ERR, source, pattern)
#define QLOG_WAR(source, pattern) QLOG(::nbase::LV_WAR, source, pattern)
#define QLOG_APP(source, pattern) QLOG(::nbase::LV_APP, source, pattern)
#define QLOG_PRO(source, pattern) QLOG(::nbase::LV_PRO, source, pattern)
