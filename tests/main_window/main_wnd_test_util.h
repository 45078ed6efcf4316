#pragma once
// The main window against the local service host: the kit on the
// repository's resources with strict skins and the headless host, one data
// and installation folder per test program, and an agent signed in through
// the sign-in window as a person would, which opens the main window.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "connection/login_form.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/ui/live_window_test_util.h"
#include "framework/ui/test_driver.h"
#include "main_window/main_wnd.h"
#include "peer/peer_host.h"

namespace ui {
class RichEdit;
}

namespace main_wnd_test {

using std::chrono::milliseconds;

// How long a wait for the service host, the roads or the window may take:
// a guard against a hang, long against the work on a busy machine and
// longer in a sanitizer build.
constexpr std::chrono::seconds kHangGuard{60 * nbase::kSanitizerSlowdown};

using kit_test::CountWindows;
using kit_test::FindWindowOfClass;

class MainWndTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  // Signs kefu01 in; the main window opens on the way. Null when it did not.
  ui::MainWnd* SignIn();
  // Waits until the service host has accepted that many chat links.
  bool WaitForChatLinks(std::size_t accepted, milliseconds limit = kHangGuard);
  // Contacts of kefu01 stored before the sign-in reads them.
  void StoreContacts(int count);
  // Those sessions, each in the list of all sessions.
  void StoreContacts(std::vector<ui::SessionInfo> sessions);

  peer::PeerHost peer_;
  ui::LoginForm* login_ = nullptr;
  ui::MainWnd* wnd_ = nullptr;
  std::unique_ptr<ui::TestDriver> driver_;
};

// A client point of the box's window on the text `part` shows (within its
// middle character), the window laid out; (-1, -1) when the box's text
// holds no such part. The box's selection is left empty there.
ui::CPoint PointInText(ui::RichEdit* edit, const std::wstring& part);

// For tests that open a chat: opening one asks for the customer's orders and
// their goods pictures on roads of their own; all is back before the service
// and the window go.
class MainWndChatTest : public MainWndTest {
 protected:
  void TearDown() override;
};

}  // namespace main_wnd_test
