#include "host_setup.h"

#include "framework/host/display_host.h"
#include "platform/media_command_sender.h"
#include "platform/media_command_windows.h"

namespace orvanta {

bool InstallHost() {
  if (host::InstallDisplayHost() == host::HostKind::kDisplayUnavailable) return false;
  // Media notifications and video frames arrive on the media threads: they
  // reach windows only as posted work, and a closed window simply misses
  // them.
  platform::ConnectMediaToWindows(platform::MediaCommandSender::Instance());
  return true;
}

}  // namespace orvanta
