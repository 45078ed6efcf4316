/*
 * Shows a tray icon in one of two ways: as a StatusNotifierItem on the session D-Bus when a
 * watcher owns org.kde.StatusNotifierWatcher, or otherwise as a deprecated GtkStatusIcon. The
 * constructor records the watcher's current owner and then watches the name, so Add can choose a
 * route and later appearances or losses update watcher_owner_. shown_ keeps the merged record, so
 * Modify can apply partial updates and a new watcher can ask the window to add its icon again.
 * Clicks from either route become mouse messages posted to the record's window.
 */
#include "framework/host/gtk_tray_backend.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/host/status_notifier_item.h"
#include "framework/ui/registered_message.h"
#include "framework/ui/window.h"

namespace host {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

class GtkTrayBackend : public TrayBackend {
 public:
  GtkTrayBackend() {
    GError* error = nullptr;
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    // Without a bus, watcher_owner_ stays empty, so every Add takes the GtkStatusIcon route.
    if (!bus_) {
      QLOG_WAR("tray", L"no session bus; the tray is the X11 one: {0}") << std::string(error ? error->message : "");
      if (error) g_error_free(error);
      return;
    }
    // Known now, so the first add goes to the right place; the watch then
    // reports only changes.
    watcher_owner_ = CurrentWatcher();
    watch_id_ = g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE, &OnWatcherAppeared,
                                               &OnWatcherVanished, this, nullptr);
  }

  ~GtkTrayBackend() override {
    Delete();
    if (watch_id_) g_bus_unwatch_name(watch_id_);
    if (bus_) g_object_unref(bus_);
  }

  bool Add(const TrayIconRecord& record) override {
    // added_ is set before the route is chosen, so a watcher that appears later still triggers the
    // re-add message.
    shown_ = record;
    added_ = true;
    if (!watcher_owner_.empty()) {
      // Moving to the D-Bus item drops any earlier GtkStatusIcon, so the icon is not shown twice.
      DropStatusIcon();
      if (!item_) {
        item_ = std::make_unique<StatusNotifierItem>(bus_, [this](UINT mouse) { PostMouse(mouse); });
      }
      Apply(record);
      if (item_->Register()) return true;
      // If registration fails, the item is discarded and the status icon is used instead.
      item_.reset();
    }
    item_.reset();
    // The status icon is created once and reused by later calls to Add.
    if (!status_icon_) {
      {
#if defined(__SANITIZE_ADDRESS__)
        // GTK's icon reads three of its tray's colours into a copy it never
        // frees as it is made; that the icon itself is freed is tested.
        __lsan::ScopedDisabler library_keeps_its_colours;
#endif
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        status_icon_ = gtk_status_icon_new();
        G_GNUC_END_IGNORE_DEPRECATIONS
      }
      // Presses and releases go to the same handler, which sorts them by event type.
      g_signal_connect(status_icon_, "button-press-event", G_CALLBACK(&OnStatusButton), this);
      g_signal_connect(status_icon_, "button-release-event", G_CALLBACK(&OnStatusButton), this);
    }
    Apply(record);
    return true;
  }

  bool Modify(const TrayIconRecord& record) override {
    if (!added_) return false;
    // A record without a picture or tip keeps the earlier value in shown_.
    if (record.picture) shown_.picture = record.picture;
    if (record.set_tip) shown_.tip = record.tip;
    Apply(record);
    return true;
  }

  void Delete() override {
    added_ = false;
    item_.reset();
    DropStatusIcon();
  }

  bool HasTrayHost() const override {
    // With a watcher present this reports true even before an item is registered; a status icon
    // counts only once it is embedded.
    if (!watcher_owner_.empty()) return true;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    return status_icon_ && gtk_status_icon_is_embedded(status_icon_);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }

 private:
  std::string CurrentWatcher() {
    GVariant* reply = g_dbus_connection_call_sync(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "GetNameOwner",
                                                  g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    // The owner stays empty when there is no reply, for example when the name is unowned or the
    // 2000 ms timeout expires.
    std::string owner;
    if (reply) {
      const gchar* name = nullptr;
      g_variant_get(reply, "(&s)", &name);
      owner = name ? name : "";
      g_variant_unref(reply);
    }
    return owner;
  }

  void Apply(const TrayIconRecord& record) {
    // The tip comes from shown_, while only the fields the record carries are pushed out.
    std::string tip = nbase::UTF16ToUTF8(shown_.tip);
    if (item_) {
      if (record.picture) item_->SetPicture(*record.picture);
      if (record.set_tip) item_->SetToolTip(tip);
    }
    if (status_icon_) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      if (record.picture) {
        GdkPixbuf* pixbuf = PixbufOf(*record.picture);
        gtk_status_icon_set_from_pixbuf(status_icon_, pixbuf);
        g_object_unref(pixbuf);
      }
      if (record.set_tip) gtk_status_icon_set_tooltip_text(status_icon_, tip.c_str());
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
  }

  // The picture in GDK's byte order (RGBA), a copy the icon may keep.
  static GdkPixbuf* PixbufOf(const TrayPicture& picture) {
    std::vector<guchar> rgba(picture.argb.size());
    // Each ARGB pixel is reordered to RGBA, for example {255,10,20,30} becomes {10,20,30,255};
    // bytes left over after the last full group of four stay zero.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
      rgba[i] = picture.argb[i + 1];
      rgba[i + 1] = picture.argb[i + 2];
      rgba[i + 2] = picture.argb[i + 3];
      rgba[i + 3] = picture.argb[i];
    }
    GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
    // The row stride is width*4, which assumes argb holds width*height*4 bytes.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, picture.width, picture.height, picture.width * 4);
    g_bytes_unref(bytes);
    return pixbuf;
  }

  void DropStatusIcon() {
    if (!status_icon_) return;
    // Handlers are disconnected before the unref, so no click reaches this backend afterwards.
    g_signal_handlers_disconnect_by_data(status_icon_, this);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_status_icon_set_visible(status_icon_, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(status_icon_);
    status_icon_ = nullptr;
  }

  // Posted, never sent: the window may be gone, and a handler may delete
  // this backend.
  void PostMouse(UINT mouse_message) {
    ui::PostMessage(shown_.window, shown_.callback_message, shown_.id, static_cast<LPARAM>(mouse_message));
  }

  static gboolean OnStatusButton(GtkStatusIcon*, GdkEventButton* event, GtkTrayBackend* self) {
    bool left = event->button == 1, right = event->button == 3;
    // Only buttons 1 and 3 are handled; others return FALSE so GTK goes on handling them.
    if (!left && !right) return FALSE;
    UINT mouse = 0;
    if (event->type == GDK_BUTTON_RELEASE) mouse = left ? WM_LBUTTONUP : WM_RBUTTONUP;
    else if (event->type == GDK_2BUTTON_PRESS) mouse = left ? WM_LBUTTONDBLCLK : WM_RBUTTONDBLCLK;
    else if (event->type == GDK_BUTTON_PRESS) mouse = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    if (mouse) self->PostMouse(mouse);
    // TRUE stops GTK's own handling of buttons 1 and 3.
    return TRUE;
  }

  static void OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data) {
    auto* self = static_cast<GtkTrayBackend*>(data);
    // A repeated report of the same owner is ignored.
    if (self->watcher_owner_ == owner) return;
    self->watcher_owner_ = owner;
    // A new panel knows nothing of us: as a new taskbar, it is announced
    // to the window so that it adds its icon again.
    if (self->added_) {
      ui::PostMessage(self->shown_.window, ui::RegisterWindowMessage(L"TaskbarCreated"), 0, 0);
    }
  }

  static void OnWatcherVanished(GDBusConnection*, const gchar*, gpointer data) {
    // Clearing the owner makes the next Add take the GtkStatusIcon route.
    static_cast<GtkTrayBackend*>(data)->watcher_owner_.clear();
  }

  GDBusConnection* bus_ = nullptr;
  guint watch_id_ = 0;
  std::string watcher_owner_;
  std::unique_ptr<StatusNotifierItem> item_;
  GtkStatusIcon* status_icon_ = nullptr;
  TrayIconRecord shown_;
  bool added_ = false;
};

}  // namespace

std::unique_ptr<TrayBackend> CreateGtkTrayBackend() { return std::make_unique<GtkTrayBackend>(); }

}  // namespace host
