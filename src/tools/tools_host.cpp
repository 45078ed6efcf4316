/*
 * Maps a handle to its ToolsHost through the kit's window lookup.
 */
#include "tools/tools_host.h"

#include "framework/ui/window.h"

namespace ui {

ToolsHost* ToolsHost::FromHandle(HWND hwnd) { return dynamic_cast<ToolsHost*>(Window::FromHandle(hwnd)); }

}  // namespace ui
