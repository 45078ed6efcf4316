#pragma once
// The desktop of the tray's display tests: a private session bus for the
// whole test program (register PrivateBus once as a global environment),
// and the panel's StatusNotifierWatcher played by the test.

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <sys/prctl.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/test_driver.h"

namespace main_window_test {

inline constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
inline constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";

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
  static inline std::string address_;
};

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
    ui::TestDriver::RunUntil([&] { return pending->done; });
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

}  // namespace main_window_test
