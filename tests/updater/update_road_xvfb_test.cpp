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

TEST(UpdateRoadTest, PromptStartsUpdateWhichReplacesAndRestartsTheClient) {
  if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
  fs::path bin = ORV_INSTALL_TREE;
  if (!fs::exists(bin / "Orvanta") || !fs::exists(bin / "Update")) GTEST_SKIP() << "programs not built";

  fs::path root = MakeTempFolder("road");
  fs::path install = root / "install";
  fs::create_directories(install);
  fs::copy_file(bin / "Orvanta", install / "Orvanta");
  fs::copy_file(bin / "Update", install / "Update");
  fs::copy(bin / "resources", install / "resources", fs::copy_options::recursive);
  fs::path marker = root / "new-client-started";

  peer::PeerHost host;
  peer::PeerOptions options;
  options.data_dir = root / "peer";
  ASSERT_TRUE(host.Start(options));
  peer::PeerVersion version;
  version.code = "12";
  version.versions = "2.0.0";
  version.content = "修复 改进";
  host.state().SetVersion(version);
  ASSERT_TRUE(WriteZip(root / "u.zip", {{"Orvanta", "#!/bin/sh\necho started > '" + marker.string() + "'\n",
                                         0100755}}));
  host.update_host().SetUpdateList("[updateFilesList]\nuFile1=Orvanta\n");
  host.update_host().SetArchive(ReadFile(root / "u.zip"));
  WriteTextFile(install / "resources/themes/default/SysFile/config.ini",
                "[config]\ncode=11\n[Service]\nservice_host=127.0.0.1\nrest_port=" + std::to_string(host.rest_port()) +
                    "\nws_port=" + std::to_string(host.ws_port()) + "\nmedia_port=" +
                    std::to_string(host.media_port()) + "\nupdate_host=127.0.0.1\nupdate_port=" +
                    std::to_string(host.update_port()) + "\nca_file=" + host.ca_file().string() + "\n");

  pid_t client = ::fork();
  if (client == 0) {
    ::unsetenv("ORV_HEADLESS");
    ::setenv("XDG_DATA_HOME", (root / "xdg").c_str(), 1);
    ::setenv("ORV_UPDATE_NO_PAUSE", "1", 1);
    ::execl((install / "Orvanta").c_str(), (install / "Orvanta").c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(client, 0);

  std::string prompt;
  ASSERT_TRUE(WaitFor(
      [&] {
        prompt = RunTool({"xdotool", "search", "--name", "升级提示"});
        return !prompt.empty();
      },
      std::chrono::seconds(30)))
      << "the client shows its update prompt";
  prompt = prompt.substr(0, prompt.find('\n'));
  // Without a window manager the prompt may sit under the sign-in window,
  // and on a busy machine it may not be drawn yet when first found: click
  // again until the client goes away.
  int status = 0;
  bool client_ended = false;
  for (int attempt = 0; attempt < 5 && !client_ended; ++attempt) {
    RunTool({"xdotool", "windowraise", prompt});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RunTool({"xdotool", "mousemove", "--window", prompt, std::to_string(kUpdateButtonX),
             std::to_string(kUpdateButtonY)});
    RunTool({"xdotool", "click", "1"});
    client_ended = WaitFor([&] { return ::waitpid(client, &status, WNOHANG) != 0; }, std::chrono::seconds(5));
  }
  EXPECT_TRUE(client_ended) << "the old client ended";

  EXPECT_TRUE(WaitFor([&] { return fs::exists(marker); }, std::chrono::seconds(60)))
      << "Update replaced the client and started the new one";
  EXPECT_EQ(ReadFile(install / "Orvanta").rfind("#!/bin/sh", 0), 0u);

  if (!client_ended) {
    ::kill(client, SIGKILL);
    ::waitpid(client, &status, 0);
  }
  // Update may still be closing its window.
  for (int pid : platform::FindProcessesByExecutable(install / "Update")) platform::EndProcess(pid, std::chrono::seconds(2));
  host.Stop();
  fs::remove_all(root);
}

}  // namespace
