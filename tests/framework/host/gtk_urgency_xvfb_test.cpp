// The taskbar flash on a real X display: the window's urgency hint, as the
// window manager and panels read it from WM_HINTS.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/host/display_host.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "framework/ui/window_host.h"

namespace {

using std::chrono::milliseconds;

// Runs xprop on the window's WM_HINTS and returns all of its output; if popen fails, it returns an
// empty string, which Urgent reads as not urgent.
std::string Xprop(unsigned long id) {
  std::string out;
  FILE* pipe = popen(("xprop -id " + std::to_string(id) + " WM_HINTS 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
  pclose(pipe);
  return out;
}

// Treats any mention of urgency in xprop's WM_HINTS output as the hint being set.
bool Urgent(unsigned long id) { return Xprop(id).find("urgency") != std::string::npos; }

class FlashingWindow : public ui::Window {
 protected:
  // The window deletes itself on its final message, so the test creates it with new and never
  // deletes it after Destroy.
  void OnFinalMessage(HWND) override { delete this; }
};

TEST(GtkUrgencyTest, FlashingSetsTheUrgencyHintAndStoppingClearsIt) {
  ui::TestDriver::EnsureUiThread();
  unsetenv("ORV_HEADLESS");
  ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
  auto* window = new FlashingWindow;
  window->Create(nullptr, L"flash", WS_OVERLAPPEDWINDOW, 0, true, ui::UiRect(40, 40, 340, 240));
  window->ShowWindow(true, false);
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return window->GetHost()->GetNativeId() != 0; }));
  const unsigned long id = window->GetHost()->GetNativeId();
  // A fixed 200 ms wait after mapping lets the window settle before the hint is first read, so the
  // first check sees the hint as the window starts out.
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(200));
  EXPECT_FALSE(Urgent(id)) << Xprop(id);

  window->FlashWindow(true);
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return Urgent(id); })) << Xprop(id);
  window->FlashWindow(false);
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return !Urgent(id); })) << Xprop(id);
  window->Destroy();
  ui::TestDriver::Pump();
}

}  // namespace
