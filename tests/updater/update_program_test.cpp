// The Update program as the client starts it: it asks for the version,
// ends the running client, updates the installation and starts the new
// client.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "framework/base/sanitizer_slowdown.h"
#include "peer/peer_update_host.h"
#include "platform/process.h"
#include "updater/zip_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace updater_test;

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  pid_t pid = ::fork();
  if (pid == 0) {
    for (const auto& e : env) ::putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// Exit status, or -1 when it did not end in time (it is killed then).
int WaitExit(pid_t pid, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < end) {
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    if (r < 0) return 0;  // already reaped
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// Waits until pid stops itself (SIGSTOP). False when it ended or the limit passed.
bool WaitStopped(pid_t pid, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG | WUNTRACED);
    if (r == pid) return WIFSTOPPED(status);
    if (r < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return done();
}

void EndAll(const fs::path& program) {
  for (int pid : platform::FindProcessesByExecutable(program)) platform::EndProcess(pid, std::chrono::seconds(2));
}

class UpdateProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::path built = fs::path(ORV_INSTALL_TREE) / "Update";
    if (!fs::exists(built)) GTEST_SKIP() << "Update is not built";
    root_ = MakeTempFolder("program");
    install_ = root_ / "install";
    fs::create_directories(install_);
    fs::copy_file(built, install_ / "Update");
    fs::copy(fs::path(ORV_INSTALL_TREE) / "resources", install_ / "resources", fs::copy_options::recursive);
    marker_ = root_ / "new-client-started";
    ASSERT_TRUE(host_.Start());
    WriteTextFile(install_ / "resources/themes/default/SysFile/config.ini",
                  "[config]\ncode=11\n[Service]\nservice_host=127.0.0.1\nrest_port=" + std::to_string(host_.port()) +
                      "\nupdate_host=127.0.0.1\nupdate_port=" + std::to_string(host_.port()) + "\n");
    peer::UpdateResource version;
    version.content_type = "application/json";
    version.body = R"({"code":1,"data":{"info":"{\"code\":\"12\",\"content\":\"new things\"}"}})";
    host_.SetResource("/lumora/mall/kefu/verCheck", version);
  }
  void TearDown() override {
    host_.Stop();
    if (!root_.empty()) fs::remove_all(root_);
  }

  std::vector<std::string> Environment() const {
    return {"XDG_DATA_HOME=" + (root_ / "xdg").string(), "ORV_UPDATE_NO_PAUSE=1", "ORV_HEADLESS=1"};
  }
  int RunUpdate() {
    pid_t pid = Spawn({(install_ / "Update").string()}, Environment());
    return WaitExit(pid, std::chrono::seconds(60));
  }
  void AnswerVersion(const std::string& code) {
    peer::UpdateResource version;
    version.content_type = "application/json";
    version.body = R"({"code":1,"data":{"info":"{\"code\":\")" + code + R"(\",\"content\":\"new things\"}"}})";
    host_.SetResource("/lumora/mall/kefu/verCheck", version);
  }
  // The installation without what the programs write there themselves
  // (their logs and settings).
  std::vector<TreeEntry> InstalledFiles() const {
    std::vector<TreeEntry> result;
    for (TreeEntry& e : SnapshotTree(install_)) {
      if (e.path.rfind("resources/themes", 0) != 0) result.push_back(std::move(e));
    }
    return result;
  }

  fs::path root_, install_, marker_;
  peer::PeerUpdateHost host_;
};

TEST_F(UpdateProgramTest, EndsTheClientUpdatesAndStartsTheNewClient) {
  // The running client is a copy of sleep: ending it is visible.
  fs::copy_file("/bin/sleep", install_ / "Orvanta");
  pid_t client = Spawn({(install_ / "Orvanta").string(), "60"}, {});
  ASSERT_GT(client, 0);
  for (int i = 0; i < 100; ++i) {
    std::error_code ec;
    if (fs::read_symlink("/proc/" + std::to_string(client) + "/exe", ec) == install_ / "Orvanta") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  fs::path zip = root_ / "u.zip";
  ASSERT_TRUE(WriteZip(zip, {{"Orvanta", "#!/bin/sh\necho started > '" + marker_.string() + "'\n", 0100755},
                             {"resources/new.txt", "added"}}));
  host_.SetUpdateList("[updateFilesList]\nuFile1=Orvanta\n[newFilesList]\nnFile1=resources\\new.txt\n");
  host_.SetArchive(ReadFile(zip));

  EXPECT_EQ(RunUpdate(), 0);
  EXPECT_NE(WaitExit(client, std::chrono::seconds(10)), -1) << "the old client was ended";
  EXPECT_EQ(ReadFile(install_ / "resources/new.txt"), "added");
  for (int i = 0; i < 250 && !fs::exists(marker_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ReadFile(marker_), "started\n");
  EXPECT_FALSE(fs::exists(root_ / "xdg/LumoraZel/All Users/UpData")) << "downloads are cleaned up";
  // The program set the transfer libraries up before its threads ran.
  std::string log;
  for (const auto& entry : fs::directory_iterator(install_ / "resources/themes/default/SysFile/Log")) {
    log += ReadFile(entry.path());
  }
  EXPECT_NE(log.find("update"), std::string::npos) << "the program logs";
  EXPECT_EQ(log.find("before the transfer libraries were set up"), std::string::npos);
}

// The client closes before it starts Update; when Update then applies
// nothing it must not leave the agent without a client.
TEST_F(UpdateProgramTest, NothingToUpdateLeavesAClientRunning) {
  enum class Client { kNone, kRunning, kClosing };
  struct Case {
    const char* label;
    std::string version_reply;  // empty: the service's port is closed
    int version_status;
    Client client;
    bool client_started;
  } cases[] = {
      {"equal versions", R"({"code":1,"data":{"info":"{\"code\":\"11\"}"}})", 200, Client::kNone, true},
      {"check refused", "Internal error", 500, Client::kNone, true},
      {"service down", "", 0, Client::kNone, true},
      {"equal versions, a client runs", R"({"code":1,"data":{"info":"{\"code\":\"11\"}"}})", 200,
       Client::kRunning, false},
      {"equal versions, the client still closing", R"({"code":1,"data":{"info":"{\"code\":\"11\"}"}})", 200,
       Client::kClosing, true},
  };
  // A client on its way out may take seconds to end on a loaded machine
  // (its own threads, its databases, a sanitizer's leak check): longer than
  // the start of Update and its version check take.
  constexpr const char* kClosingSeconds = "8";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove(marker_);
    host_.Clear();
    int rest_port = host_.port();
    if (c.version_reply.empty()) {
      peer::PeerUpdateHost closed;
      ASSERT_TRUE(closed.Start());
      rest_port = closed.port();
    } else {
      peer::UpdateResource version;
      version.status = c.version_status;
      version.content_type = "application/json";
      version.body = c.version_reply;
      host_.SetResource("/lumora/mall/kefu/verCheck", version);
    }
    WriteTextFile(install_ / "resources/themes/default/SysFile/config.ini",
                  "[config]\ncode=11\n[Service]\nrest_port=" + std::to_string(rest_port) +
                      "\nupdate_port=" + std::to_string(host_.port()) + "\n");
    pid_t client = -1;
    fs::path program = install_ / "Orvanta";
    if (c.client != Client::kNone) {
      // A copy of sleep stands for the client; the file is then replaced by
      // one that would leave the marker if Update started it.
      fs::copy_file("/bin/sleep", program, fs::copy_options::overwrite_existing);
      client = Spawn({program.string(), c.client == Client::kRunning ? "90" : kClosingSeconds}, {});
      ASSERT_TRUE(WaitFor([&] { return !platform::FindProcessesByExecutable(program).empty(); },
                          std::chrono::seconds(5)));
      fs::remove(program);
    }
    WriteTextFile(program, "#!/bin/sh\necho started > '" + marker_.string() + "'\n", 0755);

    EXPECT_EQ(RunUpdate(), 0);
    EXPECT_EQ(host_.CountRequests(peer::PeerUpdateHost::kListPath), 0u) << "nothing was updated";
    if (c.client_started) {
      EXPECT_TRUE(WaitFor([&] { return fs::exists(marker_); }, std::chrono::seconds(60 * nbase::kSanitizerSlowdown)))
          << "a client was started";
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      EXPECT_FALSE(fs::exists(marker_)) << "no second client";
      int status = 0;
      EXPECT_EQ(::waitpid(client, &status, WNOHANG), 0) << "the running client keeps running";
    }
    if (client > 0) {
      ::kill(client, SIGKILL);
      ::waitpid(client, nullptr, 0);
    }
  }
}

// Update ended (SIGKILL) between two moves of the installation's files: the
// next start of Update, or of the client, first puts back every file as it
// was, before it does anything else.
TEST_F(UpdateProgramTest, UpdateEndedBetweenTwoMovesIsUndoneByTheNextStart) {
  enum class Next { kUpdate, kClient };
  struct Case {
    const char* label;
    int stop_after_moves;
    Next next;
  } cases[] = {
      // The moves: the new file in, then two old files out and their new
      // ones in, then the deleted file out.
      {"after the first move, next Update", 1, Next::kUpdate},
      {"between an old file's backup and its new copy, next Update", 2, Next::kUpdate},
      {"after the last move, next Update", 6, Next::kUpdate},
      {"in the middle, next client", 3, Next::kClient},
  };
  fs::path zip = root_ / "u.zip";
  ASSERT_TRUE(WriteZip(zip, {{"resources/a.txt", "new a"},
                             {"lib/one.so", "new one", 0100755},
                             {"plugins/deep/new.so", "plugin", 0100755}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    host_.Clear();
    host_.SetUpdateList(
        "[newFilesList]\nnFile1=plugins\\deep\\new.so\n"
        "[updateFilesList]\nuFile1=resources/a.txt\nuFile2=lib/one.so\n"
        "[deleteFilesList]\ndFile1=old.dll\n");
    host_.SetArchive(ReadFile(zip));
    fs::remove_all(root_ / "xdg");
    fs::remove(marker_);
    AnswerVersion("12");
    WriteTextFile(install_ / "resources/a.txt", "old a");
    WriteTextFile(install_ / "lib/one.so", "old one", 0755);
    WriteTextFile(install_ / "old.dll", "old dll", 0600);
    if (c.next == Next::kClient) {
      fs::copy_file(fs::path(ORV_INSTALL_TREE) / "Orvanta", install_ / "Orvanta", fs::copy_options::overwrite_existing);
    } else {
      WriteTextFile(install_ / "Orvanta", "#!/bin/sh\necho started > '" + marker_.string() + "'\n", 0755);
    }
    auto before = InstalledFiles();

    auto env = Environment();
    env.push_back("ORV_UPDATE_STOP_AFTER_MOVES=" + std::to_string(c.stop_after_moves));
    pid_t update = Spawn({(install_ / "Update").string()}, env);
    ASSERT_TRUE(WaitStopped(update, std::chrono::seconds(60))) << "Update reached the moves";
    ::kill(update, SIGKILL);
    ::waitpid(update, nullptr, 0);
    ASSERT_NE(InstalledFiles(), before) << "the installation is half new";

    if (c.next == Next::kUpdate) {
      // The service now answers the installed code: nothing to update.
      AnswerVersion("11");
      EXPECT_EQ(RunUpdate(), 0);
      EXPECT_EQ(InstalledFiles(), before);
    } else {
      pid_t client = Spawn({(install_ / "Orvanta").string()}, Environment());
      EXPECT_TRUE(WaitFor([&] { return InstalledFiles() == before; }, std::chrono::seconds(20)));
      EXPECT_EQ(InstalledFiles(), before);
      ::kill(client, SIGKILL);
      ::waitpid(client, nullptr, 0);
    }
    EndAll(install_ / "Orvanta");
    EXPECT_EQ(host_.CountRequests(peer::PeerUpdateHost::kArchivePath), 1u) << "no second update ran";
    if (HasFailure()) break;
  }
}

}  // namespace
