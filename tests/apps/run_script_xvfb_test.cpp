// scripts/run as a new user runs it without a display: it starts the local
// service host and the client under Xvfb, then cleans up after itself: its
// working folder (the host's certificate authority, media and output) goes,
// and the installation's settings are again what they were before the run.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The sanitizer reports in output, each from its first line to the line
// that ends a race detector's report (or the end).
std::vector<std::string> SanitizerReports(const std::string& output) {
  std::vector<std::string> reports;
  for (const char* marker :
       {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "WARNING: ThreadSanitizer", "runtime error:"}) {
    for (std::size_t at = output.find(marker); at != std::string::npos; at = output.find(marker, at + 1)) {
      const std::size_t end = output.find("==================", at);
      std::string report = output.substr(at, end == std::string::npos ? std::string::npos : end - at);
#if defined(__SANITIZE_THREAD__)
      // GStreamer's threads (the client's chime) are not checked under the
      // race detector, as in the media tests: it cannot follow how they
      // hand buffers and locks to each other.
      if (report.find("libgst") != std::string::npos || report.find("liborv_media_gst") != std::string::npos) {
        continue;
      }
#endif
      reports.push_back(std::move(report));
    }
  }
  return reports;
}

TEST(RunScriptTest, LeavesNoWorkingFolderAndTheInstallationsSettingsAsItFoundThem) {
  const fs::path build = fs::path(ORV_INSTALL_TREE).parent_path();
  const fs::path config = fs::path(ORV_INSTALL_TREE) / "resources/themes/default/SysFile/config.ini";
  ASSERT_TRUE(fs::is_regular_file(config));
  const std::string settings_before = ReadBytes(config);
  const fs::file_time_type changed_before = fs::last_write_time(config);

  const fs::path scratch = build / "tests" / "apps" / "run-script";
  fs::remove_all(scratch);
  fs::create_directories(scratch / "tmp");
  fs::create_directories(scratch / "data");
  // No display: the script runs its own Xvfb, signs in and takes its
  // pictures. Its client gets a data folder of its own.
  std::vector<std::string> argv = {"env",
                                         "-u",
                                         "DISPLAY",
                                         "-u",
                                         "ORV_HEADLESS",
                                         "TMPDIR=" + (scratch / "tmp").string(),
                                         "XDG_DATA_HOME=" + (scratch / "data").string(),
                                         "ORV_BUILD_DIR=" + build.string(),
                                         "ORV_RUN_PREBUILT=1",
                                         "bash",
                                         (fs::path(ORV_SOURCE_DIR) / "scripts" / "run").string()};
#if defined(__SANITIZE_THREAD__)
  // The client's reports come back in the script's output, where those of
  // GStreamer's threads are set aside, rather than into the files the test
  // runner fails every report of.
  const char* options = std::getenv("TSAN_OPTIONS");
  argv.insert(argv.end() - 2, std::string("TSAN_OPTIONS=") + (options ? options : "") + ":log_path=stderr");
#endif
  platform::ProcessResult run = platform::RunProcess(argv, std::chrono::minutes(4));
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The script passes on what its programs write and not how they end: in
  // a sanitizer build, a report of the client's shows only here.
  const std::vector<std::string> reports = SanitizerReports(run.output);
  EXPECT_TRUE(reports.empty()) << reports.size() << " reports, the first:\n" << (reports.empty() ? "" : reports[0]);
  EXPECT_NE(run.output.find("Screenshot of the sign-in window"), std::string::npos) << run.output;

  // Only the script's own folder counts: the sound server's client may
  // leave its runtime folder there when the session names none.
  for (const fs::directory_entry& left : fs::directory_iterator(scratch / "tmp")) {
    EXPECT_NE(left.path().filename().string().rfind("orvanta-run.", 0), 0u) << "left behind: " << left.path();
  }
  EXPECT_EQ(ReadBytes(config), settings_before);
  EXPECT_EQ(fs::last_write_time(config), changed_before);
  fs::remove_all(scratch);
}

}  // namespace
