#include "platform/media_stack.h"

#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"

namespace platform {

namespace {

void WriteModuleLog(int level, const char* file, int line, const char* source, const char* text) {
  nbase::Logger::Instance().Write(static_cast<nbase::LogLevel>(level), file, line, source,
                                  nbase::UTF8ToUTF16(text));
}

// The folders the loader searches for the program's own libraries, its run
// path first, with $ORIGIN filled in.
std::vector<std::string> ProgramSearchPath() {
  std::vector<std::string> folders;
  void* program = dlopen(nullptr, RTLD_NOW);
  if (!program) return folders;
  Dl_serinfo size;
  if (dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0 && size.dls_size >= sizeof(Dl_serinfo)) {
    std::vector<char> buffer(size.dls_size);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    *info = size;
    if (dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
      for (unsigned i = 0; i < info->dls_cnt; ++i) folders.emplace_back(info->dls_serpath[i].dls_name);
    }
  }
  dlclose(program);
  return folders;
}

void* OpenModule() {
  void* module = dlopen(kMediaStackModule, RTLD_NOW | RTLD_LOCAL);
  if (module) return module;
  const char* reason = dlerror();
  const std::string first_reason = reason ? reason : "unknown";
  // dlopen searches the run path of its caller. Where a sanitizer wraps
  // dlopen, the caller is the sanitizer's library and the program's run
  // path (the folder beside the client) is never searched: look there by
  // full path.
  for (const std::string& folder : ProgramSearchPath()) {
    const std::string file = folder + "/" + kMediaStackModule;
    if (access(file.c_str(), F_OK) != 0) continue;
    if ((module = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL))) return module;
  }
  QLOG_ERR("media", L"the media module cannot be loaded: {0}") << first_reason;
  return nullptr;
}

MediaStack* Load() {
  // Never closed: players and GStreamer's threads live as long as the
  // process.
  void* module = OpenModule();
  if (!module) return nullptr;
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
