/*
 * Builds the notification-area backend, either an in-process headless area or the desktop's GTK
 * one, and loads icon pictures from files into ARGB bytes for it. HeadlessTrayBackend writes every
 * add, change and removal into one process-wide HeadlessTrayState that tests read. The window and
 * id stored by the last successful Add are where InjectHeadlessTrayMouse posts clicks and where
 * RestartHeadlessTray posts "TaskbarCreated". After a restart the icon counts as hidden, so Modify
 * fails until that window adds it again.
 */
#include "framework/host/tray_backend.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "framework/base/logger.h"
#include "framework/host/gtk_tray_backend.h"
#include "framework/ui/registered_message.h"
#include "framework/ui/window.h"
#include "framework/ui/window_host.h"

namespace host {

namespace {

class HeadlessTrayBackend : public TrayBackend {
 public:
  ~HeadlessTrayBackend() override { Delete(); }

  bool Add(const TrayIconRecord& record) override {
    HeadlessTrayState& tray = GetHeadlessTray();
    // Attempts are counted before the presence check, so an add refused by an absent area still
    // shows up in calls.
    ++tray.calls;
    if (!tray.present) return false;
    ++tray.adds;
    tray.visible = true;
    tray.window = record.window;
    tray.id = record.id;
    tray.callback_message = record.callback_message;
    Apply(record);
    return true;
  }

  bool Modify(const TrayIconRecord& record) override {
    HeadlessTrayState& tray = GetHeadlessTray();
    ++tray.calls;
    // Fails before any successful Add, after Delete and after a restart, since each of these
    // leaves visible false.
    if (!tray.visible) return false;
    Apply(record);
    return true;
  }

  void Delete() override {
    HeadlessTrayState& tray = GetHeadlessTray();
    // Deleting an icon that is not shown is not counted, so the destructor's Delete after an
    // explicit one adds no call.
    if (!tray.visible) return;
    ++tray.calls;
    tray.visible = false;
  }

  bool HasTrayHost() const override { return GetHeadlessTray().present; }

 private:
  static void Apply(const TrayIconRecord& record) {
    HeadlessTrayState& tray = GetHeadlessTray();
    // A null picture or set_tip false keeps what the area already shows, matching the record's
    // rules.
    if (record.picture) tray.picture = record.picture;
    if (record.set_tip) tray.tip = record.tip;
  }
};

}  // namespace

std::shared_ptr<const TrayPicture> LoadTrayPicture(const std::filesystem::path& file) {
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(file.c_str(), &error);
  if (!loaded) {
    QLOG_WAR("tray", L"tray picture unreadable: {0}") << file.string();
    if (error) g_error_free(error);
    return nullptr;
  }
  // Adding an alpha channel gives four bytes per pixel even for files without one, which the loop
  // below relies on; rows may be padded, hence the stride.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  auto picture = std::make_shared<TrayPicture>();
  picture->file = file;
  picture->width = gdk_pixbuf_get_width(rgba);
  picture->height = gdk_pixbuf_get_height(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  picture->argb.resize(static_cast<std::size_t>(picture->width) * picture->height * 4);
  for (int y = 0; y < picture->height; ++y) {
    for (int x = 0; x < picture->width; ++x) {
      const guchar* p = pixels + y * stride + x * 4;
      guchar* q = picture->argb.data() + (static_cast<std::size_t>(y) * picture->width + x) * 4;
      // RGBA becomes A, R, G, B in that byte order. For example, opaque red {255,0,0,255} is
      // stored as {255,255,0,0}.
      q[0] = p[3];
      q[1] = p[0];
      q[2] = p[1];
      q[3] = p[2];
    }
  }
  g_object_unref(rgba);
  return picture;
}

std::unique_ptr<TrayBackend> CreateTrayBackend() {
  if (ui::GetHostPlatform()->IsHeadless()) return std::make_unique<HeadlessTrayBackend>();
  return CreateGtkTrayBackend();
}

HeadlessTrayState& GetHeadlessTray() {
  // Never destroyed: a tray icon that lives to the process's exit still
  // takes its icon away then.
  static auto* state = new HeadlessTrayState;
  return *state;
}

bool InjectHeadlessTrayMouse(UINT mouse_message) {
  HeadlessTrayState& tray = GetHeadlessTray();
  if (!tray.visible) return false;
  // wParam carries the icon's id and lParam the mouse message; false when no icon is shown.
  return ui::PostMessage(tray.window, tray.callback_message, tray.id, static_cast<LPARAM>(mouse_message));
}

void RestartHeadlessTray() {
  HeadlessTrayState& tray = GetHeadlessTray();
  // The icon is gone but the area is back, so the next Add succeeds while Modify fails until then.
  tray.visible = false;
  tray.present = true;
  ui::PostMessage(tray.window, ui::RegisterWindowMessage(L"TaskbarCreated"), 0, 0);
}

}  // namespace host
