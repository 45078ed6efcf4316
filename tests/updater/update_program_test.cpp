// The Update program as the client starts it: it asks for the version,
// ends the running client, updates the installation and starts the new
// client.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "peer/peer_update_host.h"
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

  int RunUpdate() {
    pid_t pid = Spawn({(install_ / "Update").string()},
                      {"XDG_DATA_HOME=" + (root_ / "xdg").string(), "ORV_UPDATE_NO_PAUSE=1", "ORV_HEADLESS=1"});
    return WaitExit(pid, std::chrono::seconds(60));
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
}

TEST_F(UpdateProgramTest, EqualVersionsDoNothing) {
  WriteTextFile(install_ / "resources/themes/default/SysFile/config.ini",
                "[config]\ncode=12\n[Service]\nrest_port=" + std::to_string(host_.port()) + "\n");
  EXPECT_EQ(RunUpdate(), 0);
  EXPECT_EQ(host_.CountRequests("/lumora/mall/kefu/verCheck"), 1u);
  EXPECT_EQ(host_.CountRequests(peer::PeerUpdateHost::kListPath), 0u);
}

}  // namespace
