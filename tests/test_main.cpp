// The main of every test program: GoogleTest's, between the set-up and the
// end a program does. A test that gave up waiting may leave a transfer
// running on a worker; the TLS library's exit handlers must not meet it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/download.h"

#if defined(__SANITIZE_ADDRESS__)
#include <glib.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);

namespace {

// GLib keeps its names (quarks) in a table whose first block it allocates
// while it loads and drops, never freed, when the table grows, which
// GStreamer's many names make it do. The leak checker would report that
// block at the end of every program that plays or probes media. A
// suppression cannot name it without unwinding every allocation in full
// (GLib keeps no frame pointers), which slows the whole run many times over
// (the databases' key derivation allocates per round), so the block is
// found while GLib still points at it and left out of the leak check alone.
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

void LeaveGlibsNameTableOutOfTheLeakCheck() {
  // Name 1 exists (GLib names its own things as it loads); one more makes sure.
  g_quark_from_static_string("orv-test");
  bool found = false;
  dl_iterate_phdr(FindNameTable, &found);
  if (!found) std::fprintf(stderr, "GLib's name table was not found; a media test may report its block\n");
}

}  // namespace
#endif

int main(int argc, char** argv) {
  // GLib keeps settings in memory for the tests (an explicit choice in the
  // environment wins): GTK's file chooser then neither reads nor writes the
  // desktop's, and the desktop's settings module, whose worker thread
  // frees what the loop's thread sorted without a lock the race detector
  // sees, is never loaded. Programs the tests start inherit it.
  setenv("GSETTINGS_BACKEND", "memory", 0);
#if defined(__SANITIZE_ADDRESS__)
  LeaveGlibsNameTableOutOfTheLeakCheck();
#endif
  platform::InitTransferLibraries();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (!platform::EndTransfers(std::chrono::seconds(2))) std::_Exit(result);
  return result;
}
