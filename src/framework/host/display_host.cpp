/*
 * Installs the UI kit's host platform. A caller flag or the ORV_HEADLESS variable goes straight to
 * the headless platform; otherwise a non-empty DISPLAY leads to OpenDisplay, which keeps calling
 * GtkPlatform::Create until it succeeds or the patience runs out. On success the screen's DPI sets
 * the kit's scale before the GTK platform is handed to ui::SetHostPlatform; on failure a headless
 * platform is installed in its place. SaveScreenshot reads GDK's default root window and writes it
 * to a PNG file.
 */
#include "framework/host/display_host.h"

#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "framework/base/logger.h"
#include "framework/host/gtk_host.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/headless_host.h"

namespace host {

namespace {

// A loaded X server can turn a connection away (its listen queue is full,
// it is still starting); the display gets a second or two before the
// client gives up on it.
constexpr std::chrono::milliseconds kDisplayPatience{2000};
// With 2000 ms of patience and 100 ms pauses, a display that never opens gets about twenty
// attempts, fewer if each Create call itself takes time.
constexpr std::chrono::milliseconds kDisplayRetryPause{100};

std::unique_ptr<GtkPlatform> OpenDisplay(const std::string& display) {
  const auto until = std::chrono::steady_clock::now() + kDisplayPatience;
  // The attempt number is used only to log that a display opened late.
  for (int attempt = 1;; ++attempt) {
    if (auto gtk = GtkPlatform::Create()) {
      if (attempt > 1) QLOG_APP("ui_kit", L"display {0} opened at attempt {1}") << display << attempt;
      return gtk;
    }
    // The deadline is checked only after a failed attempt, so at least one attempt is always made.
    if (std::chrono::steady_clock::now() >= until) return nullptr;
    std::this_thread::sleep_for(kDisplayRetryPause);
  }
}

}  // namespace

HostKind InstallDisplayHost(bool force_headless) {
  const char* headless = std::getenv("ORV_HEADLESS");
  // The variable forces headless when it is non-empty and not exactly "0": unset, "" or "0" keep
  // the display path, while "1" or "yes" force headless.
  bool forced = force_headless || (headless && *headless && std::strcmp(headless, "0") != 0);
  const char* display = std::getenv("DISPLAY");
  if (!forced && display && *display) {
    if (auto gtk = OpenDisplay(display)) {
      int dpi = gtk->GetScreenDpi();
      // The scale is set while the platform is still held here, before ui::SetHostPlatform takes
      // it.
      ui::DpiManager::GetInstance()->SetScale(ui::DpiManager::ScaleFromDpi(dpi));
      ui::SetHostPlatform(std::move(gtk));
      return HostKind::kGtk;
    }
    QLOG_ERR("ui_kit", L"display {0} cannot be opened") << std::string(display);
    ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>());
    return HostKind::kDisplayUnavailable;
  }
  ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>());
  return HostKind::kHeadless;
}

bool SaveScreenshot(const std::filesystem::path& file) {
  GdkWindow* root = gdk_get_default_root_window();
  if (!root) return false;
  int w = gdk_window_get_width(root), h = gdk_window_get_height(root);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, w, h);
  if (!shot) return false;
  GError* error = nullptr;
  // If gdk_pixbuf_save fails, the error is freed and false is returned.
  bool ok = gdk_pixbuf_save(shot, file.c_str(), "png", &error, nullptr);
  if (error) g_error_free(error);
  g_object_unref(shot);
  return ok;
}

}  // namespace host
