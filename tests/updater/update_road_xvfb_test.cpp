// The whole road on a real display: the client's update prompt starts
// Update, which ends the client, updates a copy of the installation and
// starts the new client.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "framework/base/sanitizer_slowdown.h"
#include "peer/peer_host.h"
#include "peer/peer_update_host.h"
#include "platform/process.h"
#include "updater/zip_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace updater_test;

// Where the prompt's "updata" button sits in its 420x360 skin.
constexpr int kUpdateButtonX = 340;
constexpr int kUpdateButtonY = 324;
// How long a step may take before the test gives up on it: only a hang
// runs it out, however loaded the machine or slow the build (a sanitizer's
// programs start, draw and end many times slower).
constexpr std::chrono::seconds kHangGuard{60 * nbase::kSanitizerSlowdown};

bool WaitFor(const std::function<bool()>& pred, std::chrono::seconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return pred();
}

std::string RunTool(const std::vector<std::string>& argv) {
  return platform::RunProcess(argv, std::chrono::seconds(10)).output;
}

class UpdateRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    fs::path bin = ORV_INSTALL_TREE;
    if (!fs::exists(bin / "Orvanta") || !fs::exists(bin / "Update")) GTEST_SKIP() << "programs not built";

    root_ = MakeTempFolder("road");
    install_ = root_ / "install";
    fs::create_directories(install_);
    fs::copy_file(bin / "Orvanta", install_ / "Orvanta");
    fs::copy_file(bin / "Update", install_ / "Update");
    fs::copy(bin / "resources", install_ / "resources", fs::copy_options::recursive);
    marker_ = root_ / "new-client-started";

    peer::PeerOptions options;
    options.data_dir = root_ / "peer";
    ASSERT_TRUE(host_.Start(options));
    SetServedCode("12");
    ASSERT_TRUE(WriteZip(root_ / "u.zip", {{"Orvanta", "#!/bin/sh\necho started > '" + marker_.string() + "'\n",
                                             0100755}}));
    host_.update_host().SetUpdateList("[updateFilesList]\nuFile1=Orvanta\n");
    host_.update_host().SetArchive(ReadFile(root_ / "u.zip"));
    WriteTextFile(install_ / "resources/themes/default/SysFile/config.ini",
                  "[config]\ncode=11\n[Service]\nservice_host=127.0.0.1\nrest_port=" +
                      std::to_string(host_.rest_port()) + "\nws_port=" + std::to_string(host_.ws_port()) +
                      "\nmedia_port=" + std::to_string(host_.media_port()) +
                      "\nupdate_host=127.0.0.1\nupdate_port=" + std::to_string(host_.update_port()) +
                      "\nca_file=" + host_.ca_file().string() + "\n");
  }
  void TearDown() override {
    if (client_ > 0) {
      ::kill(client_, SIGKILL);
      ::waitpid(client_, nullptr, 0);
    }
    if (!install_.empty()) {
      // Update may still be closing its window; a client it started runs on.
      for (const char* program : {"Update", "Orvanta"}) {
        for (int pid : platform::FindProcessesByExecutable(install_ / program))
          platform::EndProcess(pid, std::chrono::seconds(2));
      }
    }
    host_.Stop();
    if (!root_.empty()) fs::remove_all(root_);
  }

  void SetServedCode(const std::string& code) {
    peer::PeerVersion version;
    version.code = code;
    version.versions = "2.0.0";
    version.content = "修复 改进";
    host_.state().SetVersion(version);
  }

  void StartClient() {
    client_ = ::fork();
    if (client_ == 0) {
      ::unsetenv("ORV_HEADLESS");
      ::setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
      ::setenv("ORV_UPDATE_NO_PAUSE", "1", 1);
      ::execl((install_ / "Orvanta").c_str(), (install_ / "Orvanta").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(client_, 0);
  }

  // Finds the client's update prompt and clicks 立即更新 until the client
  // goes away. True when it did.
  bool ClickUpdateInPrompt() {
    std::string prompt;
    if (!WaitFor(
            [&] {
              prompt = RunTool({"xdotool", "search", "--name", "升级提示"});
              return !prompt.empty();
            },
            kHangGuard)) {
      ADD_FAILURE() << "the client shows its update prompt";
      return false;
    }
    prompt = prompt.substr(0, prompt.find('\n'));
    // Without a window manager the prompt may sit under the sign-in window,
    // and on a busy machine it may not be drawn yet when first found: click
    // again until the client goes away.
    int status = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
      RunTool({"xdotool", "windowraise", prompt});
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      RunTool({"xdotool", "mousemove", "--window", prompt, std::to_string(kUpdateButtonX),
               std::to_string(kUpdateButtonY)});
      RunTool({"xdotool", "click", "1"});
      if (WaitFor([&] { return ::waitpid(client_, &status, WNOHANG) != 0; },
                  std::chrono::seconds(5 * nbase::kSanitizerSlowdown))) {
        client_ = -1;
        return true;
      }
    }
    return false;
  }

  fs::path root_, install_, marker_;
  peer::PeerHost host_;
  pid_t client_ = -1;
};

TEST_F(UpdateRoadTest, PromptStartsUpdateWhichReplacesAndRestartsTheClient) {
  StartClient();
  EXPECT_TRUE(ClickUpdateInPrompt()) << "the old client ended";
  EXPECT_TRUE(WaitFor([&] { return fs::exists(marker_); }, kHangGuard))
      << "Update replaced the client and started the new one";
  EXPECT_EQ(ReadFile(install_ / "Orvanta").rfind("#!/bin/sh", 0), 0u);
}

// The service answers the installed code by the time Update asks: Update
// has nothing to do, and the agent must not be left without a client.
TEST_F(UpdateRoadTest, UpdateWithNothingToDoStartsTheClientAgain) {
  StartClient();
  ASSERT_TRUE(WaitFor([&] { return !RunTool({"xdotool", "search", "--name", "升级提示"}).empty(); },
                      kHangGuard));
  SetServedCode("11");
  pid_t first = client_;
  ASSERT_TRUE(ClickUpdateInPrompt()) << "the client closed for the update";
  EXPECT_TRUE(WaitFor(
      [&] {
        auto running = platform::FindProcessesByExecutable(install_ / "Orvanta");
        return !running.empty() && running.front() != first;
      },
      kHangGuard))
      << "a client runs again";
  EXPECT_EQ(host_.update_host().CountRequests(peer::PeerUpdateHost::kListPath), 0u);
  EXPECT_EQ(ReadFile(install_ / "Orvanta"), ReadFile(fs::path(ORV_INSTALL_TREE) / "Orvanta"));
}

}  // namespace
