// Every test program links this: a test that changes the build's
// installation folder (the programs with resources/ and res/ beside them)
// fails. Tests use folders of their own; a test that wrote there would
// change what the next test and the client itself find (a whole run once
// left the client without its emoji table).

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Each entry's size and last change, by path.
using Snapshot = std::map<fs::path, std::pair<std::uintmax_t, fs::file_time_type>>;

Snapshot Take(const fs::path& root) {
  Snapshot snapshot;
  std::error_code error;
  for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    const std::uintmax_t size = it->is_regular_file(ignored) ? it->file_size(ignored) : 0;
    snapshot[it->path()] = {size, it->last_write_time(ignored)};
  }
  return snapshot;
}

// The first few entries added, removed or changed.
std::string Differences(const Snapshot& before, const Snapshot& after) {
  std::ostringstream out;
  int shown = 0;
  auto note = [&](const char* what, const fs::path& path) {
    if (shown++ < 5) out << "\n  " << what << " " << path.string();
  };
  for (const auto& [path, entry] : before) {
    auto found = after.find(path);
    if (found == after.end()) note("removed", path);
    else if (found->second != entry) note("changed", path);
  }
  for (const auto& [path, entry] : after) {
    if (before.count(path) == 0) note("added", path);
  }
  return out.str();
}

class InstallationGuard : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override { before_ = Take(ORV_INSTALL_TREE); }
  // Runs before the result is printed, while failures still count for the
  // test.
  void OnTestEnd(const testing::TestInfo&) override {
    const std::string changes = Differences(before_, Take(ORV_INSTALL_TREE));
    if (!changes.empty()) ADD_FAILURE() << "the test wrote into the installation folder " << ORV_INSTALL_TREE << changes;
    before_.clear();
  }

 private:
  Snapshot before_;
};

const bool kRegistered = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new InstallationGuard);
  return true;
}();

}  // namespace
