#pragma once
// Our notification-area icon as a StatusNotifierItem on the session bus:
// the object the desktop's panel reads (picture, tip) and calls (Activate,
// ContextMenu), shown once the StatusNotifierWatcher has it. Private to
// the host folder; UI thread only.

#include <gio/gio.h>

#include <functional>
#include <string>

#include "framework/host/tray_backend.h"
#include "framework/ui/win_defs.h"

namespace host {

class StatusNotifierItem {
 public:
  // Gets WM_LBUTTONUP for Activate and WM_RBUTTONUP for ContextMenu.
  using MouseHandler = std::function<void(UINT mouse_message)>;

  StatusNotifierItem(GDBusConnection* bus, MouseHandler on_mouse);
  // Leaves the bus: the object and the name go, so the panel drops it.
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Exports the item under a name of its own (once) and asks the watcher
  // to show it (each time: a new watcher knows nothing of us).
  bool Register();
  void SetPicture(const TrayPicture& picture);
  void SetToolTip(const std::string& utf8);

  const std::string& bus_name() const { return bus_name_; }

 private:
  static void OnMethodCall(GDBusConnection* connection, const gchar* sender, const gchar* path,
                           const gchar* interface, const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer data);
  static GVariant* OnGetProperty(GDBusConnection* connection, const gchar* sender, const gchar* path,
                                 const gchar* interface, const gchar* property, GError** error, gpointer data);
  void Emit(const char* signal);

  GDBusConnection* bus_;
  MouseHandler on_mouse_;
  guint object_id_ = 0;
  std::string bus_name_;
  GVariant* pixmap_ = nullptr;  // a(iiay), ARGB32 in network order
  std::string tip_;
};

// The picture as the item's pixmaps carry it (one pixmap, floating).
GVariant* TrayPixmap(const TrayPicture& picture);

}  // namespace host
