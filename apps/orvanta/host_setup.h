#pragma once

namespace orvanta {

// The display host: real windows when a display is there and ORV_HEADLESS
// is not set, else the headless host.
void InstallHost();

}  // namespace orvanta
