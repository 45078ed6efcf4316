#pragma once
// The main window's tray icon: made at start-up with the window as the
// delegate of its clicks, removed at exit (or with the window), after which
// nothing reaches the desktop's notification area.

#include "main_window/tray_icon.h"

namespace ui {

// The program's icon with the window's title as tip, and the flashing
// frames.
void SetUpTrayIcon(ITrayIconDelegate* delegate);
void RemoveTrayIcon();

}  // namespace ui
