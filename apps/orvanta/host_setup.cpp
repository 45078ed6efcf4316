#include "host_setup.h"

#include "framework/host/display_host.h"

namespace orvanta {

void InstallHost() { host::InstallDisplayHost(); }

}  // namespace orvanta
