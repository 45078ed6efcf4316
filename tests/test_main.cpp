// The main of every test program: GoogleTest's, between the set-up and the
// end a program does. A test that gave up waiting may leave a transfer
// running on a worker; the TLS library's exit handlers must not meet it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "framework/base/glib_leak_check.h"
#include "platform/download.h"

int main(int argc, char** argv) {
  // GLib keeps settings in memory for the tests (an explicit choice in the
  // environment wins): GTK's file chooser then neither reads nor writes the
  // desktop's, and the desktop's settings module, whose worker thread
  // frees what the loop's thread sorted without a lock the race detector
  // sees, is never loaded. Programs the tests start inherit it.
  setenv("GSETTINGS_BACKEND", "memory", 0);
  nbase::LeaveGlibsNameTableOutOfTheLeakCheck();
  platform::InitTransferLibraries();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (!platform::EndTransfers(std::chrono::seconds(2))) std::_Exit(result);
  return result;
}
