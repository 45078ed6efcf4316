// The tray icon on a desktop: a private session bus where this test plays
// the panel's StatusNotifierWatcher, and the real X display for GTK.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/host/display_host.h"
#include "framework/host/status_notifier_item.h"
#include "framework/ui/window.h"
#include "main_window/tray_icon.h"
#include "main_window/tray_icon_test_util.h"

namespace {

using main_window_test::RecordingDelegate;
using ui::TestDriver;

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

// One bus for the whole program: GIO keeps its session connection for the
// life of the process.
class PrivateBus : public ::testing::Environment {
 public:
  void SetUp() override {
    // GTK would start the accessibility bus on it, whose helpers outlive
    // the test.
    setenv("NO_AT_BRIDGE", "1", 1);
    GError* error = nullptr;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    // The bus ends with this program even when a test crashes it.
    g_subprocess_launcher_set_child_setup(
        launcher, [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
    daemon_ = g_subprocess_launcher_spawn(launcher, &error, "dbus-daemon", "--session", "--nofork",
                                          "--print-address=1", nullptr);
    g_object_unref(launcher);
    ASSERT_TRUE(daemon_) << "dbus-daemon: " << (error ? error->message : "");
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(daemon_));
    gchar* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr);
    g_object_unref(out);
    ASSERT_TRUE(line);
    address_ = line;
    g_free(line);
    setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  void TearDown() override {
    if (daemon_) {
      g_subprocess_force_exit(daemon_);
      g_subprocess_wait(daemon_, nullptr, nullptr);
      g_object_unref(daemon_);
    }
  }
  static const std::string& address() { return address_; }

 private:
  GSubprocess* daemon_ = nullptr;
  static std::string address_;
};
std::string PrivateBus::address_;
[[maybe_unused]] const auto* const kBus = ::testing::AddGlobalTestEnvironment(new PrivateBus);

// The panel's side: owns the watcher's name on a connection of its own and
// records which items asked to be shown. Everything answers on the test
// thread's loop, so calls are made asynchronously and the loop is run.
class TestWatcher {
 public:
  TestWatcher() {
    bus_ = g_dbus_connection_new_for_address_sync(
        PrivateBus::address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.kde.StatusNotifierWatcher'>"
        "<method name='RegisterStatusNotifierItem'><arg type='s' direction='in'/></method>"
        "</interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {&OnCall, nullptr, nullptr, {}};
    object_ = g_dbus_connection_register_object(bus_, "/StatusNotifierWatcher", node->interfaces[0], &vtable, this,
                                                nullptr, nullptr);
    GVariant* reply =
        g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", kWatcherName, 4u), G_VARIANT_TYPE("(u)"),
                                    G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply) {
      g_variant_get(reply, "(u)", &name_answer_);
      g_variant_unref(reply);
    }
  }
  // The panel goes away: its name with it.
  ~TestWatcher() {
    g_dbus_connection_unregister_object(bus_, object_);
    g_dbus_connection_close_sync(bus_, nullptr, nullptr);
    g_object_unref(bus_);
  }

  bool owns_name() const { return name_answer_ == 1; }
  std::vector<std::string> items;

  // A property of the registered item, or null.
  GVariant* Property(const std::string& name) {
    GVariant* reply = Call(items.back(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kItemInterface, name.c_str()));
    if (!reply) return nullptr;
    GVariant* boxed = nullptr;
    g_variant_get(reply, "(v)", &boxed);
    g_variant_unref(reply);
    return boxed;
  }
  bool CallItem(const char* method) {
    GVariant* reply = Call(items.back(), "/StatusNotifierItem", kItemInterface, method, g_variant_new("(ii)", 10, 10));
    if (reply) g_variant_unref(reply);
    return reply != nullptr;
  }
  bool HasOwner(const std::string& name) {
    GVariant* reply = Call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                           g_variant_new("(s)", name.c_str()));
    gboolean has = FALSE;
    if (reply) {
      g_variant_get(reply, "(b)", &has);
      g_variant_unref(reply);
    }
    return has;
  }

 private:
  struct Pending {
    bool done = false;
    GVariant* reply = nullptr;
  };

  GVariant* Call(const std::string& dest, const char* path, const char* interface, const char* method,
                 GVariant* args) {
    auto pending = std::make_shared<Pending>();
    auto* keep = new std::shared_ptr<Pending>(pending);
    g_dbus_connection_call(
        bus_, dest.c_str(), path, interface, method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* p = static_cast<std::shared_ptr<Pending>*>(data);
          (*p)->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
          (*p)->done = true;
          delete p;
        },
        keep);
    TestDriver::RunUntil([&] { return pending->done; }, std::chrono::seconds(4));
    return pending->reply;
  }

  static void OnCall(GDBusConnection*, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    static_cast<TestWatcher*>(data)->items.push_back(service);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GDBusConnection* bus_ = nullptr;
  guint object_ = 0;
  guint32 name_answer_ = 0;
};

std::vector<guchar> PixmapBytes(GVariant* pixmaps, int* width, int* height) {
  std::vector<guchar> bytes;
  if (!pixmaps || g_variant_n_children(pixmaps) == 0) return bytes;
  GVariant* first = g_variant_get_child_value(pixmaps, 0);
  GVariant* data = nullptr;
  g_variant_get(first, "(ii@ay)", width, height, &data);
  gsize n = 0;
  const auto* raw = static_cast<const guchar*>(g_variant_get_fixed_array(data, &n, 1));
  bytes.assign(raw, raw + n);
  g_variant_unref(data);
  g_variant_unref(first);
  return bytes;
}

class TrayIconXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_window_test::StartTrayKit();
    unsetenv("ORV_HEADLESS");
    ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
    normal_ = ui::LoadIconResource(10001);
    flash_ = ui::LoadIconResource(10002);
    ASSERT_TRUE(normal_ && flash_);
  }
  void TearDown() override {
    tray_.Destroy();
    TestDriver::Pump();
  }

  void SetUpAsTheMainWindowDoes() {
    tray_.Init(&delegate_);
    tray_.SetNormalIcon(normal_, L"Orvanta客服系统");
    tray_.SetFrames({normal_, flash_});
  }
  void Tick() { ui::Window::FromHandle(tray_.GetHiddenWindow())->SendMessage(WM_TIMER, ui::TrayIcon::kFlashTimerId, 0); }
  static std::vector<guchar> Expected(const ui::IconHandle& icon) {
    int w = 0, h = 0;
    GVariant* pixmaps = host::TrayPixmapFromPng(icon->file);
    auto bytes = PixmapBytes(pixmaps, &w, &h);
    if (pixmaps) g_variant_unref(pixmaps);
    return bytes;
  }
  std::vector<guchar> Shown(TestWatcher& watcher, int* w = nullptr, int* h = nullptr) {
    int width = 0, height = 0;
    GVariant* pixmaps = watcher.Property("IconPixmap");
    auto bytes = PixmapBytes(pixmaps, &width, &height);
    if (pixmaps) g_variant_unref(pixmaps);
    if (w) *w = width;
    if (h) *h = height;
    return bytes;
  }

  ui::TrayIcon tray_;
  RecordingDelegate delegate_;
  ui::IconHandle normal_, flash_;
};

TEST_F(TrayIconXvfbTest, ThePanelShowsTheItemFlashingAndItsClicksReachTheDelegate) {
  auto watcher = std::make_unique<TestWatcher>();
  ASSERT_TRUE(watcher->owns_name());
  SetUpAsTheMainWindowDoes();
  ASSERT_TRUE(TestDriver::RunUntil([&] { return watcher->items.size() == 1; }));
  const std::string service = watcher->items[0];
  EXPECT_EQ(service.rfind("org.kde.StatusNotifierItem-", 0), 0u) << service;
  EXPECT_TRUE(tray_.HasTrayHost());

  // The picture: the PNG as ARGB32 in network order.
  int w = 0, h = 0;
  auto normal = Shown(*watcher, &w, &h);
  EXPECT_EQ(w, 48);
  EXPECT_EQ(h, 48);
  ASSERT_EQ(normal.size(), 48u * 48u * 4u);
  EXPECT_EQ(normal, Expected(normal_));
  // The middle of the icon is its white bubble: opaque white in any order;
  // a corner is transparent. The blue edge tells the order apart.
  std::size_t centre = (24 * 48 + 20) * 4, edge = (24 * 48 + 6) * 4;
  EXPECT_EQ(normal[centre], 0xFF) << "alpha comes first";
  EXPECT_EQ(normal[0], 0x00);
  EXPECT_GT(normal[edge + 3], normal[edge + 1]) << "blue last, red second: " << int(normal[edge + 1]) << " "
                                                << int(normal[edge + 3]);

  GVariant* tip = watcher->Property("ToolTip");
  ASSERT_TRUE(tip);
  const gchar* title = nullptr;
  g_variant_get_child(tip, 2, "&s", &title);
  EXPECT_STREQ(title, "Orvanta客服系统");
  g_variant_unref(tip);

  tray_.StartFlash();
  Tick();
  EXPECT_EQ(Shown(*watcher), Expected(flash_));
  Tick();
  EXPECT_EQ(Shown(*watcher), normal);

  ASSERT_TRUE(watcher->CallItem("Activate"));
  EXPECT_TRUE(TestDriver::RunUntil([&] { return delegate_.calls == std::vector<std::string>{"LeftClick"}; }));
  ASSERT_TRUE(watcher->CallItem("ContextMenu"));
  EXPECT_TRUE(TestDriver::RunUntil([&] { return delegate_.calls.size() == 2; }));
  EXPECT_EQ(delegate_.calls.back(), "RightClick");

  // The panel restarts: the new one is asked to show the item again, and
  // the flashing goes on.
  watcher.reset();
  TestDriver::RunUntil([&] { return false; }, std::chrono::milliseconds(200));
  watcher = std::make_unique<TestWatcher>();
  ASSERT_TRUE(watcher->owns_name());
  ASSERT_TRUE(TestDriver::RunUntil([&] { return watcher->items.size() == 1; }));
  EXPECT_EQ(watcher->items[0], service);
  EXPECT_TRUE(tray_.IsFlashing());
  EXPECT_EQ(Shown(*watcher), normal) << "added anew with the normal icon";
  Tick();
  EXPECT_EQ(Shown(*watcher), Expected(flash_)) << "the flashing goes on";

  // Gone from the bus once destroyed, and nothing more is registered.
  tray_.Destroy();
  EXPECT_TRUE(TestDriver::RunUntil([&] { return !watcher->HasOwner(service); }));
  TestDriver::RunUntil([&] { return false; }, std::chrono::milliseconds(700));
  EXPECT_EQ(watcher->items.size(), 1u);
  EXPECT_EQ(delegate_.calls.size(), 2u);
}

TEST_F(TrayIconXvfbTest, WithoutAWatcherTheX11TrayTakesTheIconUntilAPanelAppears) {
  SetUpAsTheMainWindowDoes();
  TestDriver::Pump();
  // Bare Xvfb has no system tray either: nothing shows the icon.
  EXPECT_FALSE(tray_.HasTrayHost());
  tray_.StartFlash();
  auto watcher = std::make_unique<TestWatcher>();
  ASSERT_TRUE(watcher->owns_name());
  ASSERT_TRUE(TestDriver::RunUntil([&] { return watcher->items.size() == 1; }));
  EXPECT_TRUE(tray_.HasTrayHost());
  EXPECT_EQ(Shown(*watcher), Expected(normal_)) << "added anew with the normal icon";
  Tick();
  EXPECT_EQ(Shown(*watcher), Expected(flash_));
}

}  // namespace
