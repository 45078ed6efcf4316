// The main of every test program: GoogleTest's, between the set-up and the
// end a program does. A test that gave up waiting may leave a transfer
// running on a worker; the TLS library's exit handlers must not meet it.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/download.h"

int main(int argc, char** argv) {
  platform::InitTransferLibraries();
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (!platform::EndTransfers(std::chrono::seconds(2))) std::_Exit(result);
  return result;
}
