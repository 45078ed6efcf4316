#pragma once
// The setting most updater tests share: a temporary root holding the
// installation folder, and an update host on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

#include "peer/peer_update_host.h"
#include "updater/update_procedure.h"
#include "updater/zip_test_util.h"

namespace updater_test {

// options_ point at root_/"install" and root_/"work" and at host_, with no
// pauses and no ending of other clients, so a whole update runs at once.
class UpdateHostTest : public ::testing::Test {
 protected:
  // tag names the temporary folder.
  explicit UpdateHostTest(std::string tag) : tag_(std::move(tag)) {}

  void SetUp() override {
    root_ = MakeTempFolder(tag_);
    install_ = root_ / "install";
    ASSERT_TRUE(host_.Start());
    options_.install_folder = install_;
    options_.work_folder = root_ / "work";
    options_.update_port = host_.port();
    options_.pause_after_end = options_.pause_after_list = options_.pause_after_extract =
        options_.pause_after_lists = std::chrono::milliseconds(0);
    options_.end_clients = false;
  }
  void TearDown() override {
    host_.Stop();
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path root_, install_;
  peer::PeerUpdateHost host_;
  updater::UpdateOptions options_;

 private:
  std::string tag_;
};

// Adds a "client" at install/Orvanta that notes in marker_ that it was
// started, with the word "old"; an update replaces it by ClientScript("new").
class UpdateClientTest : public UpdateHostTest {
 protected:
  using UpdateHostTest::UpdateHostTest;

  void SetUp() override {
    UpdateHostTest::SetUp();
    if (HasFatalFailure()) return;
    marker_ = root_ / "client-started";
    WriteTextFile(install_ / "Orvanta", ClientScript("old"), 0755);
  }

  std::string ClientScript(const std::string& word) const {
    return "#!/bin/sh\necho " + word + " > '" + marker_.string() + "'\n";
  }

  // The client starts detached; give it up to five seconds.
  bool WaitForMarker() const {
    for (int i = 0; i < 250 && !std::filesystem::exists(marker_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::filesystem::exists(marker_);
  }

  std::filesystem::path marker_;
};

}  // namespace updater_test
