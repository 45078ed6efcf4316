#pragma once
// The desktop's notification area: a StatusNotifierItem when a watcher is
// on the session bus, else a GtkStatusIcon (the X11 system tray).

#include <memory>

#include "framework/host/tray_backend.h"

namespace host {

std::unique_ptr<TrayBackend> CreateGtkTrayBackend();

}  // namespace host
