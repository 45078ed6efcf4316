#include "framework/base/glib_leak_check.h"

#if defined(__SANITIZE_ADDRESS__)
#include <glib.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace nbase {

#if defined(__SANITIZE_ADDRESS__)

namespace {

// A suppression cannot name the block without unwinding every allocation
// in full (GLib keeps no frame pointers), which slows a whole run many
// times over (the databases' key derivation allocates per round), so the
// block is found among GLib's own variables by its size and first names.
constexpr std::size_t kFirstNameBlock = 2048 * sizeof(char*);

int FindNameTable(dl_phdr_info* info, std::size_t, void* found) {
  if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libglib-2.0.so")) return 0;
  const char* const first_name = g_quark_to_string(1);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W)) continue;
    const std::uintptr_t begin = (info->dlpi_addr + segment.p_vaddr + alignof(void*) - 1) & ~(alignof(void*) - 1);
    const std::uintptr_t end = info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
    for (std::uintptr_t at = begin; at + sizeof(void*) <= end; at += sizeof(void*)) {
      char** block = *reinterpret_cast<char***>(at);
      if (!block || !__sanitizer_get_ownership(block)) continue;
      if (__sanitizer_get_allocated_size(block) != kFirstNameBlock || block[0] || block[1] != first_name) continue;
      __lsan_ignore_object(block);
      *static_cast<bool*>(found) = true;
      return 1;
    }
  }
  return 0;
}

}  // namespace

void LeaveGlibsNameTableOutOfTheLeakCheck() {
  // Name 1 exists (GLib names its own things as it loads); one more makes sure.
  g_quark_from_static_string("orv-leak-check");
  bool found = false;
  dl_iterate_phdr(FindNameTable, &found);
  if (!found) std::fprintf(stderr, "GLib's name table was not found; its first block may be reported as a leak\n");
}

#else

void LeaveGlibsNameTableOutOfTheLeakCheck() {}

#endif

}  // namespace nbase
