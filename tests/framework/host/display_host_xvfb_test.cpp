// The display host on a real display.

#include "framework/host/display_host.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Every test of a display program installs the host anew; what GTK keeps of
// the first install must not pile up with each one. Seen by the leak
// checker only, in a program of its own so that nothing else is in sight.
TEST(GtkDisplayHost, InstallingTheHostAgainAndAgainKeepsNothingBehind) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("ORV_HEADLESS");
        for (int i = 0; i < 3; ++i) {
          if (host::InstallDisplayHost() != host::HostKind::kGtk) std::_Exit(2);
        }
        std::_Exit(__lsan_do_recoverable_leak_check() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
#else
  GTEST_SKIP() << "needs the leak checker (an AddressSanitizer build)";
#endif
}

}  // namespace
