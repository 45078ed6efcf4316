#pragma once
// The goods and order tools against the local service host: the kit on the
// repository's skins (strict, headless), kefu01 signed in through the REST
// client so that requests carry its token and pictures land in its account
// folder, and an empty picture cache at the start of every test.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "core/user_info.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/ui/list_box.h"
#include "framework/ui/window.h"
#include "peer/peer_host.h"

namespace goods_test {

// Runs the UI loop until the tools' roads have nothing left, replies
// included; false when the time ran out first.
bool WaitForTools(std::chrono::milliseconds limit = std::chrono::milliseconds(10000 * nbase::kSanitizerSlowdown));

// Media requests the service host saw for paths ending in `suffix`.
std::size_t CountMediaRequests(peer::PeerHost& peer, const std::string& suffix);

// A plain window holding one list ("rows") for rows under test.
class RowsWindow : public ui::Window {
 public:
  explicit RowsWindow(int width = 300, int height = 900);
  ui::ListBox* list = nullptr;

 protected:
  void OnFinalMessage(HWND) override { delete this; }
};

// Switches the process's number formatting to German (decimal comma) for a
// scope, as GTK's start-up may leave it under such a desktop. The locale is
// compiled once into a temporary folder; Active() is false when that fails.
class ScopedCommaDecimalLocale {
 public:
  ScopedCommaDecimalLocale();
  ~ScopedCommaDecimalLocale();
  bool Active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

class PeerAgentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The account's goods picture folder.
  static std::filesystem::path OrderFolder();

  peer::PeerHost peer_;
  UserInfo agent_;
};

}  // namespace goods_test
