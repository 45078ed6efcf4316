#pragma once
// Chooses the process's host: the GTK one when a display is present and
// neither the ORV_HEADLESS environment variable nor the caller forces the
// headless one. Call once on the UI thread before the first window.

#include <filesystem>

namespace host {

enum class HostKind { kHeadless, kGtk };

HostKind InstallDisplayHost(bool force_headless = false);
// Writes a PNG of the whole screen (tests under Xvfb). False without a
// display.
bool SaveScreenshot(const std::filesystem::path& file);

}  // namespace host
