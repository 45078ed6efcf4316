#include "platform/media_stack.h"

#include <dlfcn.h>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"

namespace platform {

namespace {

void WriteModuleLog(int level, const char* file, int line, const char* source, const char* text) {
  nbase::Logger::Instance().Write(static_cast<nbase::LogLevel>(level), file, line, source,
                                  nbase::UTF8ToUTF16(text));
}

MediaStack* Load() {
  // Never closed: players and GStreamer's threads live as long as the
  // process.
  void* module = dlopen(kMediaStackModule, RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* reason = dlerror();
    QLOG_ERR("media", L"the media module cannot be loaded: {0}") << (reason ? reason : "unknown");
    return nullptr;
  }
  auto entry = reinterpret_cast<MediaStackEntry>(dlsym(module, kMediaStackEntry));
  if (!entry) {
    QLOG_ERR("media", L"the media module has no entry {0}") << kMediaStackEntry;
    return nullptr;
  }
  static const MediaStackHost host{&WriteModuleLog};
  return entry(&host);
}

}  // namespace

MediaStack* LoadMediaStack() {
  static MediaStack* const stack = Load();
  return stack;
}

}  // namespace platform
