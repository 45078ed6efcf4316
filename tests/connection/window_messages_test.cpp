#include "connection/window_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"

namespace {

// The id of a send time-out whose window is gone by delivery is freed by
// the kit; a leak here shows in the LeakSanitizer build.
TEST(WindowMessages, SendTimeoutIdIsFreedWhenItsWindowIsGoneByDelivery) {
  ASSERT_TRUE(ui::kSendTimeoutPayload);
  ui::TestDriver::EnsureUiThread();
  ui::Window window;
  window.Create(nullptr, L"owner", 0, 0);
  const std::string id = "timed-out-" + std::string(64, 'x');  // on the heap, not in the string itself
  ASSERT_TRUE(ui::PostMessage(window.GetHWND(), ui::WM_SEND_TIMEOUT, reinterpret_cast<WPARAM>(new std::string(id)), 0));
  window.Destroy();
  ui::TestDriver::Pump();
  EXPECT_FALSE(ui::IsWindow(window.GetHWND()));
}

}  // namespace
