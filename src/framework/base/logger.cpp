/*
 * Implements the process-wide logger, whose single instance guards its path, level and size limit
 * with one mutex. A LogLine collects streamed values as wide strings, converting UTF-8 input, and
 * its destructor fills the pattern with Format and hands the text to Write. Write drops lines
 * above the level, builds a record, and appends it to the file or to stderr when no file is set or
 * it cannot be opened. OpenDayLogFile names a file after the local date, creates it if missing and
 * points the instance at it.
 */
#include "framework/base/logger.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>

#include "framework/base/string_util.h"
#include "framework/base/time_stamp.h"

namespace nbase {
namespace {

const char* LevelName(LogLevel level) {
  switch (level) {
    case LV_ERR: return "LV_ERR";
    case LV_WAR: return "LV_WAR";
    case LV_APP: return "LV_APP";
    case LV_PRO: return "LV_PRO";
  }
  // Reached only for a value outside the four enumerators, such as an integer cast to LogLevel.
  return "LV_???";
}

// A null file yields an empty name; either slash splits, so "src/a/b.cpp" gives "b.cpp".
std::string BaseName(const char* file) {
  std::string f = file ? file : "";
  auto slash = f.find_last_of("/\\");
  return slash == std::string::npos ? f : f.substr(slash + 1);
}

}  // namespace

Logger& Logger::Instance() {
  static Logger* logger = new Logger();  // Lives until exit: other statics may log while destroyed.
  return *logger;
}

void Logger::SetLogFile(const std::filesystem::path& file) {
  std::lock_guard<std::mutex> guard(lock_);
  file_ = file;
}

std::filesystem::path Logger::GetLogFile() const {
  std::lock_guard<std::mutex> guard(lock_);
  return file_;
}

void Logger::SetLogLevel(LogLevel level) {
  std::lock_guard<std::mutex> guard(lock_);
  level_ = level;
}

LogLevel Logger::GetLogLevel() const {
  std::lock_guard<std::mutex> guard(lock_);
  return level_;
}

void Logger::SetMaxFileSize(std::uintmax_t bytes) {
  std::lock_guard<std::mutex> guard(lock_);
  max_size_ = bytes;
}

std::wstring Logger::Format(const std::wstring& pattern, const std::vector<std::wstring>& values) {
  std::wstring out;
  out.reserve(pattern.size());
  std::size_t i = 0;
  while (i < pattern.size()) {
    if (pattern[i] == L'{') {
      std::size_t close = pattern.find(L'}', i + 1);
      // A placeholder needs one to three characters between the braces: "{12}" has close - i = 3
      // and is filled, while "{1234}" stays literal. A non-numeric or out-of-range index copies
      // the brace and scans on from the next character, so "a{1}" with one value stays "a{1}".
      if (close != std::wstring::npos && close > i + 1 && close - i <= 4) {
        std::wstring digits = pattern.substr(i + 1, close - i - 1);
        bool numeric = digits.find_first_not_of(L"0123456789") == std::wstring::npos;
        if (numeric) {
          std::size_t index = std::stoul(digits);
          if (index < values.size()) {
            out += values[index];
            i = close + 1;
            continue;
          }
        }
      }
    }
    out.push_back(pattern[i]);
    ++i;
  }
  return out;
}

void Logger::Write(LogLevel level, const char* file, int line, const std::string& source,
                   const std::wstring& text) {
  std::lock_guard<std::mutex> guard(lock_);
  // Levels rise from LV_ERR = 0 to LV_PRO = 3, so at the default LV_APP only LV_PRO lines are
  // dropped.
  if (level > level_) return;
  std::string record = LocalTimeStamp() + " [" + LevelName(level) + "] " + BaseName(file) + ":" + std::to_string(line) +
                       " " + source + ": " + UTF16ToUTF8(text) + "\n";
  if (file_.empty()) {
    std::fputs(record.c_str(), stderr);
    return;
  }
  std::error_code ec;
  auto size = std::filesystem::file_size(file_, ec);
  // With the size unknown (for example, no file yet) there is no rollover; a failed rename is
  // ignored and the record is appended to the same file.
  if (!ec && size + record.size() > max_size_) {
    auto old = file_;
    old += ".old";
    std::filesystem::rename(file_, old, ec);
  }
  std::ofstream out(file_, std::ios::app | std::ios::binary);
  if (!out) {
    std::fputs(record.c_str(), stderr);
    return;
  }
  out << record;
}

std::string DayLogFileName(const std::tm& local_date) {
  char buf[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d.old", local_date.tm_year + 1900, local_date.tm_mon + 1,
                local_date.tm_mday);
  return buf;
}

DayLogResult OpenDayLogFile(const std::filesystem::path& folder, LogLevel level) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  DayLogResult result;
  result.file = folder / DayLogFileName(tm);
  std::error_code ec;
  // If the existence check itself fails, ec is set and the result is false, so creation is
  // attempted.
  if (std::filesystem::exists(result.file, ec)) {
    result.status = DayLogFile::kExisted;
  } else {
    std::ofstream create(result.file, std::ios::app | std::ios::binary);
    result.status = create ? DayLogFile::kCreated : DayLogFile::kFailed;
  }
  Logger& logger = Logger::Instance();
  logger.SetLogFile(result.file);
  logger.SetLogLevel(level);
  return result;
}

LogLine::~LogLine() {
  // Runs when the LogLine temporary from QLOG ends, after every streamed value has been added.
  Logger::Instance().Write(level_, file_, line_, source_, Logger::Format(pattern_, values_));
}

LogLine& LogLine::operator<<(const std::wstring& value) {
  values_.push_back(value);
  return *this;
}

LogLine& LogLine::operator<<(const wchar_t* value) {
  values_.push_back(value ? value : L"");
  return *this;
}

LogLine& LogLine::operator<<(const std::string& utf8) {
  values_.push_back(UTF8ToUTF16(utf8));
  return *this;
}

LogLine& LogLine::operator<<(const char* utf8) {
  values_.push_back(UTF8ToUTF16(utf8 ? utf8 : ""));
  return *this;
}

}  // namespace nbase
