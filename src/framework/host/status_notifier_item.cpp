/*
 * Shows a tray icon to the desktop as a StatusNotifierItem object on a D-Bus connection. Register
 * exports the object, claims a bus name made of the process id and a counter, and asks the watcher
 * to list that name. OnGetProperty answers the desktop's reads from tip_ and pixmap_, and
 * SetPicture and SetToolTip emit the signals that make it read again. Activate and ContextMenu
 * calls reach the mouse handler as WM_LBUTTONUP and WM_RBUTTONUP. The destructor takes the object
 * off the bus and releases the name.
 */
#include "framework/host/status_notifier_item.h"

#include <unistd.h>

#include "framework/base/logger.h"

namespace host {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// Only the members declared here can be read or called on the exported object.
constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The XML is parsed once and kept for the life of the process. interfaces[0] is the single
// interface it declares, and null comes back if parsing failed.
GDBusInterfaceInfo* ItemInterfaceInfo() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node ? node->interfaces[0] : nullptr;
}

// A floating, empty a(iiay), for when no picture is set and for the tooltip's icon.
GVariant* EmptyPixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

}  // namespace

// Wraps one picture as a one-element a(iiay) of width, height and bytes. g_variant_new_fixed_array
// copies the bytes, so the picture need not outlive the result. The result is floating.
GVariant* TrayPixmap(const TrayPicture& picture) {
  GVariant* bytes =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, picture.argb.data(), picture.argb.size(), 1);
  GVariant* one = g_variant_new("(ii@ay)", picture.width, picture.height, bytes);
  return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
}

// Holds its own reference to the bus, dropped in the destructor.
StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, MouseHandler on_mouse)
    : bus_(G_DBUS_CONNECTION(g_object_ref(bus))), on_mouse_(std::move(on_mouse)) {}

StatusNotifierItem::~StatusNotifierItem() {
  if (object_id_) g_dbus_connection_unregister_object(bus_, object_id_);
  if (!bus_name_.empty()) {
    // ReleaseName is sent without waiting, and the flush pushes it out before the last reference
    // to the connection goes.
    g_dbus_connection_call(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ReleaseName", g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           -1, nullptr, nullptr, nullptr);
    g_dbus_connection_flush(bus_, nullptr, nullptr, nullptr);
  }
  if (pixmap_) g_variant_unref(pixmap_);
  g_object_unref(bus_);
}

// The export and the name are each made once, so later calls reuse them and only send the watcher
// registration again. A failure at either step returns false and leaves that step to be tried
// again.
bool StatusNotifierItem::Register() {
  if (!object_id_) {
    static const GDBusInterfaceVTable vtable = {&OnMethodCall, &OnGetProperty, nullptr, {}};
    GError* error = nullptr;
    object_id_ = g_dbus_connection_register_object(bus_, kItemPath, ItemInterfaceInfo(), &vtable, this, nullptr,
                                                   &error);
    if (!object_id_) {
      QLOG_ERR("tray", L"tray item not exported: {0}") << std::string(error ? error->message : "");
      if (error) g_error_free(error);
      return false;
    }
  }
  if (bus_name_.empty()) {
    // The counter is shared by every item in the process, so two items never ask for the same
    // name: process 4321 asks for "...-4321-1" and then "...-4321-2".
    static int serial = 0;
    std::string name =
        std::string(kItemInterface) + "-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
    // A local call answered at once by the bus; the name must be ours
    // before the watcher looks it up.
    GError* error = nullptr;
    // Blocks for at most 2000 ms.
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "RequestName",
                                                  g_variant_new("(su)", name.c_str(), 4u), G_VARIANT_TYPE("(u)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
    guint32 answer = 0;
    if (reply) {
      g_variant_get(reply, "(u)", &answer);
      g_variant_unref(reply);
    }
    if (error) g_error_free(error);
    // No reply leaves answer at 0, so it fails the same way as a refusal. bus_name_ stays empty,
    // and the next Register asks for a new name with the next serial.
    if (answer != 1) {
      QLOG_ERR("tray", L"tray item name refused: {0}") << name;
      return false;
    }
    bus_name_ = name;
  }
  // Asynchronous, and Register has already returned true: a refusal by the watcher, or a missing
  // watcher, is only logged.
  g_dbus_connection_call(bus_, kWatcherName, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                         [](GObject* source, GAsyncResult* result, gpointer) {
                           GError* error = nullptr;
                           GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
                           if (reply) g_variant_unref(reply);
                           if (error) {
                             QLOG_WAR("tray", L"tray watcher refused the item: {0}") << std::string(error->message);
                             g_error_free(error);
                           }
                         },
                         nullptr);
  return true;
}

void StatusNotifierItem::SetPicture(const TrayPicture& picture) {
  if (pixmap_) g_variant_unref(pixmap_);
  // ref_sink takes ownership of the floating variant. The signal goes out even when the picture is
  // unchanged.
  pixmap_ = g_variant_ref_sink(TrayPixmap(picture));
  Emit("NewIcon");
}

void StatusNotifierItem::SetToolTip(const std::string& utf8) {
  // Unchanged text emits nothing. The Title property also reads tip_, so both signals follow a
  // change.
  if (utf8 == tip_) return;
  tip_ = utf8;
  Emit("NewToolTip");
  Emit("NewTitle");
}

void StatusNotifierItem::Emit(const char* signal) {
  // Before the object is exported there is nothing to emit from. A null destination broadcasts the
  // signal.
  if (!object_id_) return;
  g_dbus_connection_emit_signal(bus_, nullptr, kItemPath, kItemInterface, signal, nullptr, nullptr);
}

void StatusNotifierItem::OnMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                                      gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  // The reply goes out first because the handler may destroy this item. SecondaryActivate and
  // Scroll get the same empty reply and do nothing more.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  std::string name = method;
  // The handler may destroy this item: nothing of it is touched after.
  if (name == "Activate") {
    self->on_mouse_(WM_LBUTTONUP);
  } else if (name == "ContextMenu") {
    self->on_mouse_(WM_RBUTTONUP);
  }
}

GVariant* StatusNotifierItem::OnGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                            const gchar* property, GError** error, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  std::string name = property;
  if (name == "Category") return g_variant_new_string("Communications");
  if (name == "Id") return g_variant_new_string("orvanta");
  if (name == "Title") return g_variant_new_string(self->tip_.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconName") return g_variant_new_string("");
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  // Returns a new reference to the stored pixmap, or a fresh empty array if none is set.
  if (name == "IconPixmap") return self->pixmap_ ? g_variant_ref(self->pixmap_) : EmptyPixmaps();
  if (name == "ToolTip") {
    // The tooltip is an empty icon name, no pixmaps, tip_ as its title and an empty body.
    return g_variant_new("(s@a(iiay)ss)", "", EmptyPixmaps(), self->tip_.c_str(), "");
  }
  // Any name not handled above reports an unknown property and returns null.
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace host
