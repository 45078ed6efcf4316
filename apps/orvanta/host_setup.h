#pragma once

namespace orvanta {

// The display host: real windows when a display is there and ORV_HEADLESS
// is not set, else the headless host. False when the display named cannot
// be opened (the log says so): the client would run with no window.
bool InstallHost();

}  // namespace orvanta
