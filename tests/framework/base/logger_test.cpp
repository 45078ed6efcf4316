/*
 * Checks the process-wide logger: how Logger::Format fills placeholders, the layout of lines
 * written by the QLOG macros, filtering by level, moving the file aside at one megabyte, keeping
 * lines whole when several threads write, and the dated day files. LoggerTest gives each test an
 * empty folder named by process id and test name, points the logger at today.log in it at LV_APP,
 * and in TearDown restores an empty file, LV_APP and a one-megabyte limit so that no setting
 * carries over to the next test. ReadLines splits a written file into its lines for the checks.
 */
#include "framework/base/logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "framework/base/string_util.h"

namespace nbase {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> ReadLines(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("orv_logger_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Emptied first, so lines left by an earlier run with the same process id and test name cannot
    // be counted.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    file_ = folder_ / "today.log";
    Logger::Instance().SetLogFile(file_);
    Logger::Instance().SetLogLevel(LV_APP);
  }
  void TearDown() override {
    Logger::Instance().SetLogFile({});
    Logger::Instance().SetLogLevel(LV_APP);
    Logger::Instance().SetMaxFileSize(1024 * 1024);
    fs::remove_all(folder_);
  }
  fs::path folder_;
  fs::path file_;
};

TEST(LoggerFormat, PlaceholdersAreFilledInOrderAndLeftWhenNoValueIsGiven) {
  struct Case {
    const char* name;
    std::wstring pattern;
    std::vector<std::wstring> values;
    std::wstring expected;
  };
  // Eleven values, v0 to v10, so that {10} has a value to take.
  std::vector<std::wstring> eleven;
  for (int i = 0; i <= 10; ++i) eleven.push_back(L"v" + std::to_wstring(i));
  const Case cases[] = {
      {"in order", L"open {0} failed: {1}", {L"a.db", L"busy"}, L"open a.db failed: busy"},
      {"by number, not by position", L"{1}-{0}-{1}", {L"x", L"y"}, L"y-x-y"},
      {"no values at all", L"Http Client: {0} {1}", {}, L"Http Client: {0} {1}"},
      {"fewer values than placeholders", L"无效响应格式!! {0}{1}", {L"体"}, L"无效响应格式!! 体{1}"},
      {"two digits with enough values", L"[{10}]", eleven, L"[v10]"},
      {"two digits without a value", L"[{10}]", {L"a", L"b"}, L"[{10}]"},
      {"not placeholders", L"{} {x} {0 {-1} }{", {L"a"}, L"{} {x} {0 {-1} }{"},
      {"values are not expanded again", L"{0}", {L"{1}", L"z"}, L"{1}"},
      {"more values than placeholders", L"only {0}", {L"a", L"b"}, L"only a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Logger::Format(c.pattern, c.values), c.expected);
  }
}

TEST_F(LoggerTest, LineCarriesDateTimeLevelSourceFileLineAndSourceName) {
  // Must stay on the line directly above the QLOG_APP call, because the regex below captures the
  // source line number written into the log and compares it with this.
  const int line = __LINE__ + 1;
  QLOG_APP("login_form_ui", L"version {0} from {1}") << 7 << std::string("主机");
  auto lines = ReadLines(file_);
  ASSERT_EQ(lines.size(), 1u);
  std::regex shape(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} \[LV_APP\] logger_test\.cpp:(\d+) )"
                   R"(login_form_ui: version 7 from 主机$)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, shape)) << lines[0];
  EXPECT_EQ(m[1].str(), std::to_string(line));
}

TEST_F(LoggerTest, LevelFilterDropsLinesAboveTheLevel) {
  struct Case {
    LogLevel level;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {LV_ERR, {"LV_ERR"}},
      {LV_WAR, {"LV_ERR", "LV_WAR"}},
      {LV_APP, {"LV_ERR", "LV_WAR", "LV_APP"}},
      {LV_PRO, {"LV_ERR", "LV_WAR", "LV_APP", "LV_PRO"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.level));
    // Each level starts from a missing file, so the lines read back are only the ones written in
    // this round.
    fs::remove(file_);
    Logger::Instance().SetLogLevel(c.level);
    QLOG_ERR("t", L"e");
    QLOG_WAR("t", L"w");
    QLOG_APP("t", L"a");
    QLOG_PRO("t", L"p");
    std::vector<std::string> kept;
    for (const auto& line : ReadLines(file_)) {
      // The level is the text between the first '[' and the first ']', for example "LV_WAR" in
      // "... [LV_WAR] logger_test.cpp:634 t: w".
      auto open = line.find('[');
      kept.push_back(line.substr(open + 1, line.find(']') - open - 1));
    }
    EXPECT_EQ(kept, c.kept);
  }
}

TEST_F(LoggerTest, FileMovesAsideAtOneMegabyte) {
  const std::wstring payload(1000, L'x');
  std::uintmax_t written = 0;
  int lines = 0;
  // Counts only the 1000-character payloads, so the bytes written are more than this and the
  // one-megabyte limit is passed.
  while (written < 1024 * 1024 + 50 * 1000) {
    QLOG_APP("roll", L"{0} {1}") << lines++ << payload;
    written += 1000;
  }
  fs::path old = file_;
  old += ".old";
  ASSERT_TRUE(fs::exists(old));
  EXPECT_LE(fs::file_size(old), 1024u * 1024u);
  EXPECT_LE(fs::file_size(file_), 1024u * 1024u);
  // Nothing lost across the move: the two files hold every line once.
  auto first = ReadLines(old);
  auto second = ReadLines(file_);
  EXPECT_EQ(static_cast<int>(first.size() + second.size()), lines);
  EXPECT_NE(second.front().find("roll: " + std::to_string(first.size()) + " "), std::string::npos);
}

TEST_F(LoggerTest, LinesFromSeveralThreadsStayWhole) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) QLOG_APP("mt", L"thread {0} line {1} end") << t << i;
    });
  }
  for (auto& t : threads) t.join();
  auto lines = ReadLines(file_);
  // 4 threads times 200 lines gives 800 lines, and each must match the full pattern on its own, so
  // no line was split or merged with another.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
  std::regex whole(R"(.* mt: thread \d line \d+ end$)");
  for (const auto& line : lines) ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

TEST_F(LoggerTest, DayFileIsNamedByDateAndCreatedOnce) {
  std::tm date{};
  // std::tm counts years from 1900 and months from zero, so these fields give 5 January 2026.
  date.tm_year = 2026 - 1900;
  date.tm_mon = 0;
  date.tm_mday = 5;
  EXPECT_EQ(DayLogFileName(date), "2026-01-05.old");

  DayLogResult first = OpenDayLogFile(folder_, LV_APP);
  EXPECT_EQ(first.status, DayLogFile::kCreated);
  EXPECT_EQ(first.file.parent_path(), folder_);
  EXPECT_TRUE(std::regex_match(first.file.filename().string(), std::regex(R"(\d{4}-\d{2}-\d{2}\.old)")));
  EXPECT_TRUE(fs::exists(first.file));
  EXPECT_EQ(Logger::Instance().GetLogFile(), first.file);

  QLOG_APP("login_form_ui", L"kept");
  DayLogResult second = OpenDayLogFile(folder_, LV_WAR);
  EXPECT_EQ(second.status, DayLogFile::kExisted);
  // The line written after the first open must still be there after the second open.
  EXPECT_EQ(ReadLines(second.file).size(), 1u) << "an existing day file is appended to, not emptied";
  EXPECT_EQ(Logger::Instance().GetLogLevel(), LV_WAR);

  // A folder that is not there: reported, and the logger is set up all the same.
  DayLogResult missing = OpenDayLogFile(folder_ / "no" / "such", LV_APP);
  EXPECT_EQ(missing.status, DayLogFile::kFailed);
  // Even with kFailed the logger is pointed at the path it could not create, and the next log call
  // must still return normally.
  EXPECT_EQ(Logger::Instance().GetLogFile(), missing.file);
  QLOG_APP("t", L"goes to stderr instead, without failing");
}

}  // namespace
}  // namespace nbase
