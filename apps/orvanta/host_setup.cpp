#include "host_setup.h"

#include "framework/host/display_host.h"
#include "framework/ui/window.h"
#include "platform/media_command_sender.h"

namespace orvanta {

void InstallHost() {
  host::InstallDisplayHost();
  // Media notifications arrive on the media thread: they reach windows
  // only as posted messages, and a closed window simply misses them.
  platform::MediaCommandSender::Instance().SetNotifySink([](platform::MediaNotifyWindow window, unsigned code,
                                                            unsigned device_id) {
    ui::PostMessage(reinterpret_cast<HWND>(window), MM_MCINOTIFY, code, device_id);
  });
}

}  // namespace orvanta
