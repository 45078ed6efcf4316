#include "platform/shell.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "framework/base/sanitizer_slowdown.h"
#include "platform/held_program_test_util.h"
#include "platform/opener_recorder_test_util.h"
#include "platform/pipe_read_test_util.h"
#include "platform/temp_folder_test_util.h"

namespace {

namespace fs = std::filesystem;
using platform::ShellResult;
using platform_test::WriteBytes;

class ShellTest : public ::testing::Test {
 protected:
  fs::path Make(const std::string& name, const std::string& bytes, bool executable = false) {
    fs::path path = folder_.path() / name;
    WriteBytes(path, bytes);
    fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path;
  }

  // Opens path and expects the opener to get exactly its resolved form.
  void ExpectOpened(const fs::path& path) {
    std::size_t before = recorder_.Calls().size();
    ASSERT_EQ(platform::ShellOpenPath(path), ShellResult::kOpened);
    ASSERT_TRUE(recorder_.WaitForCalls(before + 1));
    EXPECT_EQ(recorder_.Calls().back(), std::vector<std::string>{fs::canonical(path).string()});
  }

  platform_test::TempFolder folder_;
  platform_test::OpenerRecorder recorder_;
};

TEST_F(ShellTest, DocumentsAndFoldersGoToTheOpenerAsOneArgument) {
  ExpectOpened(Make("report.pdf", "%PDF-1.4"));
  // Blanks, quotes and a leading dash stay one argument that is no option.
  ExpectOpened(Make("-a b'c\"; rm x.txt", "text"));
  fs::create_directory(folder_.path() / "sub");
  ExpectOpened(folder_.path() / "sub" / ".." / "sub");
  ExpectOpened(folder_.path());
}

TEST_F(ShellTest, ProgramsScriptsAndLaunchersAreNeverOpened) {
  std::string elf = platform_test::ReadBytes("/bin/true");
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;
    bool executable;
  };
  const Case cases[] = {
      {"execute bit on a text name", "notes.txt", "hello", true},
      {"desktop launcher", "setup.desktop", "[Desktop Entry]\nExec=sh\n", false},
      {"shell script by extension, any case", "install.SH", "echo", false},
      {"windows program", "invoice.exe", "MZ", false},
      {"script by its first line", "readme", "#!/bin/sh\necho\n", false},
      {"program by its first bytes", "photo.jpg", elf, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path file = Make(c.file, c.bytes, c.executable);
    EXPECT_TRUE(platform::IsRunnableFile(file));
    EXPECT_EQ(platform::ShellOpenPath(file), ShellResult::kRunnable);
    // Also behind a link.
    fs::path link = folder_.path() / (std::string("link to ") + c.file);
    fs::create_symlink(file, link);
    EXPECT_EQ(platform::ShellOpenPath(link), ShellResult::kRunnable);
  }
  EXPECT_FALSE(platform::IsRunnableFile(Make("plain.txt", "hello")));
  EXPECT_EQ(platform::ShellOpenPath(folder_.path() / "none.pdf"), ShellResult::kMissing);
  EXPECT_EQ(platform::ShellOpenPath("/dev/null"), ShellResult::kRefused);
  EXPECT_TRUE(recorder_.Calls().empty());
}

TEST_F(ShellTest, OnlyWebAddressesOpenAsPages) {
  struct Case {
    const char* url;
    ShellResult result;
  };
  const Case cases[] = {
      {"file:///etc/passwd", ShellResult::kRefused},
      {"javascript:alert(1)", ShellResult::kRefused},
      {"/home/agent/file.pdf", ShellResult::kRefused},
      {"-https://x", ShellResult::kRefused},
      {"https://shop.example/a\nb", ShellResult::kRefused},
      {"https://shop.example/a b", ShellResult::kRefused},
      {"https://shop.example/a\tb", ShellResult::kRefused},
      {"https://shop.example/a\x7f", ShellResult::kRefused},
      {"", ShellResult::kRefused},
      {"HTTPS://shop.example/item?id=1&x=\"2\"", ShellResult::kOpened},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(platform::ShellOpenUrl(c.url), c.result);
  }
  ASSERT_TRUE(recorder_.WaitForCalls(1));
  EXPECT_EQ(recorder_.Calls(), (std::vector<std::vector<std::string>>{{"HTTPS://shop.example/item?id=1&x=\"2\""}}));
}

TEST_F(ShellTest, AnOpenerThatCannotStartIsReported) {
  platform::SetShellOpener({(folder_.path() / "no-such-opener").string()});
  EXPECT_EQ(platform::ShellOpenPath(Make("a.pdf", "x")), ShellResult::kFailed);
}

// The program the client hands files and folders to is among the packages
// the install script puts on the machine: without it an open did nothing.
TEST(ShellOpener, TheInstallScriptInstallsTheOpener) {
  ASSERT_EQ(platform::GetShellOpener(), std::vector<std::string>{"xdg-open"});
  const std::string script = platform_test::ReadBytes(fs::path(ORV_SOURCE_DIR) / "scripts" / "install-deps");
  ASSERT_FALSE(script.empty());
  EXPECT_NE(script.find(" xdg-utils"), std::string::npos) << "xdg-open comes with xdg-utils";
}

// The desktop's opener says by its exit status when it found nothing to
// open a file with (as xdg-open does on a desktop without one); an opener
// still busy when the watch ends is taken as a handler at work.
TEST_F(ShellTest, AnOpenerThatEndsWithAFailureIsReported) {
  const platform_test::HeldProgram held(folder_.path());
  struct Case {
    const char* name;
    std::string script;
    ShellResult result;
    // An opener that ends is never waited for beyond its end: only the one
    // that stays takes the whole watch.
    std::chrono::milliseconds watch;
  } cases[] = {
      {"no handler", "#!/bin/sh\necho 'no method available' >&2\nexit 3\n", ShellResult::kFailed,
       std::chrono::seconds(30)},
      {"the handler failed", "#!/bin/sh\nexit 4\n", ShellResult::kFailed, std::chrono::seconds(30)},
      {"opened", "#!/bin/sh\nexit 0\n", ShellResult::kOpened, std::chrono::seconds(30)},
      {"a handler that stays", "#!/bin/sh\n" + held.Script() + "\n", ShellResult::kOpened,
       std::chrono::milliseconds(300)},
  };
  const fs::path document = Make("a.pdf", "x");
  fs::create_directory(folder_.path() / "sub");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path opener = Make(std::string("opener ") + c.name, c.script, true);
    platform::SetShellOpener({opener.string()}, c.watch);
    EXPECT_EQ(platform::ShellOpenPath(document), c.result);
    EXPECT_EQ(platform::ShellOpenPath(folder_.path() / "sub"), c.result);
    EXPECT_EQ(platform::ShellOpenUrl("https://shop.example/"), c.result);
  }
  // The handler that stayed for the file, the folder and the page.
  EXPECT_TRUE(held.Release(3));
}

// A session bus of the test's own: a dbus-daemon listening in a folder of
// the test, named in the environment while it runs, ended with it. (GLib's
// test bus ends its daemon from a copy of the test program it forks, which
// outlives the program: that copy's leak check at its end sees the blocks
// that threads it did not inherit still held.)
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    const fs::path config = folder_.path() / "bus.conf";
    WriteBytes(config, "<busconfig><type>session</type><listen>unix:path=" + (folder_.path() / "bus").string() +
                           "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
    std::string config_arg = "--config-file=" + config.string();
    std::string program = "dbus-daemon";
    std::string no_fork = "--nofork";
    std::string print = "--print-address=1";
    gchar* argv[] = {program.data(), config_arg.data(), no_fork.data(), print.data(), nullptr};
    gint out = -1;
    if (!g_spawn_async_with_pipes(nullptr, argv, nullptr,
                                  static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                                  nullptr, &pid_, nullptr, &out, nullptr, nullptr)) {
      return;
    }
    // The daemon says its address once it listens.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60 * nbase::kSanitizerSlowdown);
    for (char c = 0; platform_test::ReadByteBefore(out, deadline, c) && c != '\n';) address_ += c;
    close(out);
    if (address_.empty()) return;
    env_ = std::make_unique<platform_test::ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", address_.c_str());
  }
  ~PrivateSessionBus() {
    env_.reset();
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // Empty when the daemon did not come up.
  const std::string& address() const { return address_; }

 private:
  platform_test::TempFolder folder_;
  GPid pid_ = 0;
  std::string address_;
  std::unique_ptr<platform_test::ScopedEnv> env_;
};

// What a file manager on a private session bus was asked to show. Shared
// between its bus thread and the test.
class ShownItems {
 public:
  void Add(const std::string& uri) {
    std::lock_guard<std::mutex> guard(lock_);
    shown_.push_back(uri);
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> guard(lock_);
    return shown_;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> shown_;
};

// Answers ShowItems on a bus until its loop is quit; everything it owns
// lives on its own thread.
void RunFileManager(const gchar* address, GMainContext* context, GMainLoop* loop, ShownItems* shown,
                    std::promise<void>* ready) {
  static const char kXml[] =
      "<node><interface name='org.freedesktop.FileManager1'>"
      "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' direction='in'/></method>"
      "</interface></node>";
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
         GDBusMethodInvocation* invocation, gpointer data) {
        GVariantIter* uris = nullptr;
        const gchar* startup = nullptr;
        g_variant_get(parameters, "(as&s)", &uris, &startup);
        const gchar* uri = nullptr;
        while (g_variant_iter_loop(uris, "&s", &uri)) static_cast<ShownItems*>(data)->Add(uri);
        g_variant_iter_free(uris);
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      nullptr,
      nullptr,
      {}};
  g_main_context_push_thread_default(context);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  guint object = g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0],
                                                   &vtable, shown, nullptr, nullptr);
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
      g_variant_new("(su)", "org.freedesktop.FileManager1", 4u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      nullptr);
  if (owned) g_variant_unref(owned);
  ready->set_value();
  g_main_loop_run(loop);
  g_dbus_connection_unregister_object(bus, object);
  g_dbus_node_info_unref(info);
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  g_main_context_pop_thread_default(context);
}

TEST_F(ShellTest, ShowInFolderAsksTheFileManagerElseOpensTheFolder) {
  PrivateSessionBus test_bus;
  ASSERT_FALSE(test_bus.address().empty());
  fs::path file = Make("报价 单.xlsx", "x");

  // Nobody owns the file manager's name yet: the folder is opened.
  EXPECT_EQ(platform::ShowInFolder(file), ShellResult::kOpened);
  ASSERT_TRUE(recorder_.WaitForCalls(1));
  EXPECT_EQ(recorder_.Calls().back(), std::vector<std::string>{fs::canonical(folder_.path()).string()});

  GMainContext* context = g_main_context_new();
  GMainLoop* loop = g_main_loop_new(context, FALSE);
  ShownItems shown;
  std::promise<void> ready;
  std::thread manager(RunFileManager, test_bus.address().c_str(), context, loop, &shown, &ready);
  ready.get_future().wait();

  EXPECT_EQ(platform::ShowInFolder(file), ShellResult::kOpened);
  gchar* uri = g_filename_to_uri(fs::canonical(file).c_str(), nullptr, nullptr);
  EXPECT_EQ(shown.Get(), std::vector<std::string>{uri});
  g_free(uri);
  EXPECT_EQ(recorder_.Calls().size(), 1u) << "the folder is not opened as well";
  EXPECT_EQ(platform::ShowInFolder(folder_.path() / "gone.txt"), ShellResult::kMissing);

  g_main_context_invoke(
      context,
      [](gpointer l) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(l));
        return G_SOURCE_REMOVE;
      },
      loop);
  manager.join();
  g_main_loop_unref(loop);
  g_main_context_unref(context);
}

}  // namespace
