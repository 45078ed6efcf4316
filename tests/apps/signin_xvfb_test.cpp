// The sign-in window of the real client on an X display, driven with
// xdotool as a person would: a service that never answers, the keyboard
// alone, the saved-accounts list, another account after a remembered one,
// and the update prompt. With ORV_SCREENSHOT_DIR set, the pictures of the
// window go there (scripts/screenshots).

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/digest_util.h"
#include "apps/client_installation_test_util.h"
#include "framework/base/sanitizer_slowdown.h"
#include "peer/peer_host.h"
#include "peer/peer_state.h"
#include "platform/process.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLoginPath = "/lumora/mall/kefu/login";
// Every wait below is for a condition; its limit only ends a hang, long
// against a client started under a sanitizer on a busy machine.
constexpr std::chrono::seconds kHangGuard{60 * nbase::kSanitizerSlowdown};

// Points of the 400 x 490 sign-in window, from its skin.
struct Point {
  int x;
  int y;
};
constexpr Point kAccountBox{180, 200};
// Inside the account box's first letters, clear of the caret at either end.
constexpr Point kAccountText{90, 200};
constexpr Point kArrow{340, 200};
constexpr Point kAgreement{77, 378};
constexpr Point kCloseButton{379, 22};
constexpr Point kHeadPicture{200, 88};
// The head picture of the first saved account, where the list lies over
// the password box.
constexpr Point kFirstRow{66, 241};

// A tool's output once it ended well; empty otherwise (no window found, or
// a display that turned the connection away, as a loaded one can).
std::string RunTool(const std::vector<std::string>& argv) {
  platform::ProcessResult run = platform::RunProcess(argv, kHangGuard);
  return run.exit_code == 0 ? run.output : std::string();
}

bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return pred();
}

// Input for the client: a run that did not reach the display (which fails
// before sending anything) is made again.
void SendInput(const std::vector<std::string>& argv) {
  EXPECT_TRUE(WaitFor([&] { return platform::RunProcess(argv, kHangGuard).exit_code == 0; }, kHangGuard))
      << argv[1] << " did not reach the display";
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string FindWindow(const std::string& title) {
  return FirstLine(RunTool({"xdotool", "search", "--onlyvisible", "--name", title}));
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

Geometry GeometryOf(const std::string& window) {
  Geometry g;
  std::istringstream lines(RunTool({"xdotool", "getwindowgeometry", "--shell", window}));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("X=", 0) == 0) g.x = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) g.y = std::stoi(line.substr(2));
    if (line.rfind("WIDTH=", 0) == 0) g.width = std::stoi(line.substr(6));
    if (line.rfind("HEIGHT=", 0) == 0) g.height = std::stoi(line.substr(7));
  }
  return g;
}

class SignInXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "runs under xvfb-run";
    if (!fs::exists(fs::path(ORV_INSTALL_TREE) / "Orvanta")) GTEST_SKIP() << "the client is not built";
    char templ[] = "/tmp/orv_signin_xvfb_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
    ASSERT_TRUE(peer_.Start(peer::PeerOptions{}));
    MakeInstallation();
  }
  void TearDown() override {
    EndClient();
    peer_.Stop();
    if (!root_.empty()) fs::remove_all(root_);
  }

  void MakeInstallation(const std::string& last_account = "") {
    client_test::LayOutClientInstallation(root_ / "install", peer_, last_account);
  }

  // Starts the client and waits until its sign-in window is mapped, and
  // drawn unless another window (the update prompt) is to cover it.
  void StartClient(bool wait_until_drawn = true) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::unsetenv("ORV_HEADLESS");
      ::setenv("XDG_DATA_HOME", (root_ / "xdg").c_str(), 1);
      std::string program = (root_ / "install" / "Orvanta").string();
      ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(WaitFor([this] { return !(window_ = FindWindow("账号登录")).empty(); }, kHangGuard))
        << "the sign-in window did not appear";
    // Mapped is not drawn: a window not painted yet reads black, and a
    // shade taken then would stand for nothing the agent sees.
    if (wait_until_drawn) {
      ASSERT_TRUE(WaitFor([this] { return Shade(kAccountBox) > 0.1; }, kHangGuard))
          << "the sign-in window was not drawn";
    }
    // Without a window manager the keys go where the pointer is.
    SendInput({"xdotool", "mousemove", "--window", window_, "200", "150"});
  }

  // The client's exit status once it ended by itself within the limit; -1
  // when it did not (it is then killed).
  int WaitForExit(std::chrono::seconds limit) {
    int status = 0;
    bool ended = WaitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended) {
      EndClient();
      return -1;
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void EndClient() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  void Click(Point at) {
    SendInput({"xdotool", "mousemove", "--window", window_, std::to_string(at.x), std::to_string(at.y)});
    SendInput({"xdotool", "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  void Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> argv = {"xdotool", "key", "--delay", "60"};
    argv.insert(argv.end(), keys.begin(), keys.end());
    SendInput(argv);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  void Type(const std::string& text) {
    SendInput({"xdotool", "type", "--delay", "60", text});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }

  // The mean grey level (0 black, 1 white) of a square of 16 around a point
  // of the window as the display shows it.
  // A screenshot program that fails or is stopped by its hang guard on a
  // loaded display gives no number: it is taken again, -1 when none came.
  double Shade(Point at) {
    fs::path shot = root_ / "shade.png";
    std::string crop = "16x16+" + std::to_string(at.x - 8) + "+" + std::to_string(at.y - 8);
    double shade = -1;
    WaitFor(
        [&] {
          std::error_code gone;
          fs::remove(shot, gone);
          RunTool({"import", "-window", window_, shot.string()});
          std::string mean = RunTool(
              {"convert", shot.string(), "-crop", crop, "+repage", "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"});
          char* end = nullptr;
          double read = std::strtod(mean.c_str(), &end);
          if (end == mean.c_str() || read < 0 || read > 1) return false;
          shade = read;
          return true;
        },
        kHangGuard);
    return shade;
  }

  void Screenshot(const std::string& window, const std::string& name) {
    const char* dir = getenv("ORV_SCREENSHOT_DIR");
    if (!dir || !*dir) return;
    fs::create_directories(dir);
    RunTool({"import", "-window", window, (fs::path(dir) / name).string()});
  }

  bool LoginRequests(std::size_t count) {
    return WaitFor([&] { return peer_.state().CountRequests(kLoginPath) == count; }, kHangGuard);
  }

  fs::path root_;
  peer::PeerHost peer_;
  pid_t pid_ = -1;
  std::string window_;
};

TEST_F(SignInXvfbTest, SilentServiceLeavesTheWindowPaintingAndAClickIsNotReplayed) {
  peer::ScriptedFault hold;
  hold.fault = peer::ReplyFault::kHoldOpen;
  hold.path_prefix = kLoginPath;
  peer_.state().AddFault(hold);
  ASSERT_NO_FATAL_FAILURE(StartClient());
  Screenshot(window_, "login.png");

  Type("kefu01");
  Keys({"Tab"});
  Type("123456");
  Keys({"Tab", "space", "Return"});
  ASSERT_TRUE(LoginRequests(1)) << "the sign-in asked the service";

  double ticked = Shade(kAgreement);
  Click(kAgreement);
  double unticked = ticked;
  EXPECT_TRUE(WaitFor([&] { return std::fabs(ticked - (unticked = Shade(kAgreement))) > 0.05; }, kHangGuard))
      << "the window drew the click while the service kept silent";

  // The service goes away: the sign-in fails, and the click is not done a
  // second time.
  peer_.Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_NEAR(Shade(kAgreement), unticked, 0.02);

  Click(kCloseButton);
  EXPECT_EQ(WaitForExit(kHangGuard), 0);
}

TEST_F(SignInXvfbTest, ClosingWhileTheServiceKeepsSilentEndsTheClientAtOnce) {
  peer::ScriptedFault hold;
  hold.fault = peer::ReplyFault::kHoldOpen;
  hold.path_prefix = kLoginPath;
  peer_.state().AddFault(hold);
  ASSERT_NO_FATAL_FAILURE(StartClient());
  Type("kefu01");
  Keys({"Tab"});
  Type("123456");
  Keys({"Tab", "space", "Return"});
  ASSERT_TRUE(LoginRequests(1));

  Click(kCloseButton);
  // Well inside the request's own time-out, which the service still holds.
  EXPECT_EQ(WaitForExit(kHangGuard), 0);
}

TEST_F(SignInXvfbTest, KeyboardSignInThenTheSavedAccountsList) {
  ASSERT_NO_FATAL_FAILURE(StartClient());
  Type("kefu01");
  Keys({"Tab"});
  Type("123456");
  Keys({"Tab", "space", "Tab", "Return"});
  ASSERT_TRUE(LoginRequests(1));
  EXPECT_TRUE(WaitFor([this] { return peer_.state().AgentByLogin("kefu01")->status == "1"; }, kHangGuard))
      << "signed in and reported online";
  EXPECT_TRUE(WaitFor([] { return FindWindow("账号登录").empty(); }, kHangGuard))
      << "the sign-in window goes once signed in";
  EndClient();

  // The next start remembers the account: the list under the arrow closes
  // on the arrow again, on Esc and on a click elsewhere.
  ASSERT_NO_FATAL_FAILURE(StartClient());
  double closed = Shade(kFirstRow);
  Click(kArrow);
  double open = closed;
  ASSERT_TRUE(WaitFor([&] { return std::fabs((open = Shade(kFirstRow)) - closed) > 0.03; }, kHangGuard))
      << "the list shows its row over the password box";
  Screenshot(window_, "login-accounts.png");
  struct Step {
    const char* what;
    std::function<void()> act;
    double expected;
  };
  const Step steps[] = {
      {"Esc", [this] { Keys({"Escape"}); }, closed},
      {"arrow opens", [this] { Click(kArrow); }, open},
      {"arrow closes", [this] { Click(kArrow); }, closed},
      {"arrow opens again", [this] { Click(kArrow); }, open},
      {"click on the head picture", [this] { Click(kHeadPicture); }, closed},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    double shade = -1;
    EXPECT_TRUE(WaitFor([&] { return std::fabs((shade = Shade(kFirstRow)) - step.expected) < 0.015; },
                        kHangGuard))
        << "shade " << shade << ", expected " << step.expected;
  }
  Click(kCloseButton);
  EXPECT_EQ(WaitForExit(kHangGuard), 0);
}

TEST_F(SignInXvfbTest, AnotherAccountAfterTheRememberedOneSendsOnlyWhatIsTyped) {
  // A first start signs kefu01 in, so the next one remembers it.
  ASSERT_NO_FATAL_FAILURE(StartClient());
  const double empty_box = Shade(kAccountText);
  Type("kefu01");
  // The account box showing kefu01, once drawn (two readings alike): what
  // the next start must show. An empty box that is not focused shows its
  // grey prompt instead, which differs from both.
  double account_shown = -1;
  ASSERT_TRUE(WaitFor(
      [&] {
        const double was = account_shown;
        account_shown = Shade(kAccountText);
        return std::fabs(account_shown - empty_box) > 0.02 && std::fabs(account_shown - was) < 0.005;
      },
      kHangGuard))
      << "the typed account was drawn";
  Keys({"Tab"});
  Type("123456");
  Keys({"Tab", "space", "Return"});
  ASSERT_TRUE(LoginRequests(1));
  ASSERT_TRUE(WaitFor([] { return FindWindow("账号登录").empty(); }, kHangGuard));
  EndClient();

  MakeInstallation("kefu01");
  ASSERT_NO_FATAL_FAILURE(StartClient());
  // The account and its mask are filled in once the login database is open
  // (what is typed before that stays instead); the agent ticks the box and
  // types one more letter into the account.
  ASSERT_TRUE(WaitFor([&] { return std::fabs(Shade(kAccountText) - account_shown) < 0.01; }, kHangGuard))
      << "the remembered account was not filled in";
  Click(kAgreement);
  Click(kAccountBox);
  Keys({"End"});
  Type("x");
  Keys({"Return"});
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(peer_.state().CountRequests(kLoginPath), 1u) << "no password is left for kefu01x";

  Keys({"Tab"});
  Type("abc");
  Keys({"Return"});
  ASSERT_TRUE(LoginRequests(2));
  auto seen = peer_.state().LastRequest(kLoginPath);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->FormValue("loginName").value_or(""), "kefu01x");
  EXPECT_EQ(seen->FormValue("passwd").value_or(""), Md5HexLower("abc"));
}

TEST_F(SignInXvfbTest, UpdatePromptShowsAboveTheSignInWindow) {
  peer::PeerVersion version;
  version.code = "2";
  version.versions = "2.0.0";
  version.content = "修复若干问题 提升稳定性 优化登录体验";
  peer_.state().SetVersion(version);
  ASSERT_NO_FATAL_FAILURE(StartClient(/*wait_until_drawn=*/false));
  std::string prompt;
  ASSERT_TRUE(WaitFor([&] { return !(prompt = FindWindow("升级提示")).empty(); }, kHangGuard));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  Geometry a = GeometryOf(window_);
  Geometry b = GeometryOf(prompt);
  // xwininfo lists the root's children top-most first: the prompt must come
  // before the sign-in window.
  std::string stack = RunTool({"xwininfo", "-root", "-children"});
  auto position = [&stack](const std::string& decimal_id) {
    std::ostringstream hex;
    hex << "0x" << std::hex << std::stoul(decimal_id) << " ";
    return stack.find(hex.str());
  };
  ASSERT_NE(position(window_), std::string::npos) << stack;
  ASSERT_NE(position(prompt), std::string::npos) << stack;
  EXPECT_LT(position(prompt), position(window_)) << "the prompt lies above the sign-in window";

  if (const char* dir = getenv("ORV_SCREENSHOT_DIR"); dir && *dir) {
    // Both windows, as the agent sees them.
    int left = std::min(a.x, b.x) - 10, top = std::min(a.y, b.y) - 10;
    int right = std::max(a.x + a.width, b.x + b.width) + 10, bottom = std::max(a.y + a.height, b.y + b.height) + 10;
    fs::path screen = root_ / "screen.png";
    RunTool({"import", "-window", "root", screen.string()});
    RunTool({"convert", screen.string(), "-crop",
         std::to_string(right - left) + "x" + std::to_string(bottom - top) + "+" + std::to_string(left) + "+" +
             std::to_string(top),
         "+repage", (fs::path(dir) / "update-prompt.png").string()});
  }
}

}  // namespace
