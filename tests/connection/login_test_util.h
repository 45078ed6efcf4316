#pragma once
// The sign-in window against the local service host: one data folder per
// test program (XDG_DATA_HOME), the kit on the repository's resources with
// strict skins and the headless host, and the client's settings pointed at
// a fresh service host for every test.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "connection/login_form.h"
#include "framework/ui/live_window_test_util.h"
#include "framework/ui/test_driver.h"
#include "peer/peer_host.h"

namespace login_test {

// The data folder the client uses in these tests.
std::filesystem::path DataHome();
using kit_test::CountWindows;
// The oldest live window of that class name.
inline ui::Window* FindWindow(const std::wstring& class_name) { return kit_test::FindWindowOfClass(class_name); }

class LoginWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  // Opens the sign-in window as start-up does and waits for its version
  // check to be answered.
  ui::LoginForm* OpenLoginForm();
  // Runs the loop until the window has handled the sign-in's answer.
  bool WaitForSignIn();
  ui::RichEdit* Edit(const std::wstring& name) const;
  // Focuses the box with a click and types into it.
  void TypeInto(const std::wstring& name, const std::wstring& text);
  bool ButtonEnabled() const;
  // A remembered account in the login database.
  void RememberAccount(const std::string& uid, const std::string& account, const std::string& password,
                       const std::string& head_path = "/nonexistent/head.jpg");

  peer::PeerHost peer_;
  ui::LoginForm* form_ = nullptr;
  std::unique_ptr<ui::TestDriver> driver_;
};

}  // namespace login_test
