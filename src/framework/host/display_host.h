#pragma once
// Chooses the process's host: the GTK one when a display is present and
// neither the ORV_HEADLESS environment variable nor the caller forces the
// headless one. A display that turns the connection away is tried again
// for about two seconds. One that is named but cannot be opened installs the
// headless host too (nothing built after it breaks) and says so with
// kDisplayUnavailable: a program a person started then has no window to
// show. Call once on the UI thread before the first window.

#include <filesystem>

namespace host {

enum class HostKind { kHeadless, kGtk, kDisplayUnavailable };

HostKind InstallDisplayHost(bool force_headless = false);
// Writes a PNG of the whole screen (tests under Xvfb). False without a
// display.
bool SaveScreenshot(const std::filesystem::path& file);

}  // namespace host
