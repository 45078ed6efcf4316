#include "updater/update_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "peer/peer_update_host.h"
#include "updater/zip_test_util.h"

namespace {

namespace fs = std::filesystem;
using updater::TickEvent;
using updater::UpdateSession;
using namespace updater_test;

class UpdateSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = MakeTempFolder("session");
    install_ = root_ / "install";
    marker_ = root_ / "client-started";
    // The "client" notes that it was started, with which content.
    WriteTextFile(install_ / "Orvanta", "#!/bin/sh\necho old > '" + marker_.string() + "'\n", 0755);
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
    fs::remove_all(root_);
  }

  // Ticks until a terminal event; the shown values go to `shown`.
  TickEvent RunToEnd(UpdateSession* session, std::vector<int>* shown) {
    for (int i = 0; i < 20000; ++i) {
      updater::TickResult tick = session->Tick();
      if (tick.event == TickEvent::kShow || tick.event == TickEvent::kCompleted) shown->push_back(tick.shown);
      if (tick.event != TickEvent::kShow && tick.event != TickEvent::kNone) return tick.event;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return TickEvent::kNone;
  }

  bool WaitForMarker() {
    for (int i = 0; i < 250 && !fs::exists(marker_); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(marker_);
  }

  fs::path root_, install_, marker_;
  peer::PeerUpdateHost host_;
  updater::UpdateOptions options_;
};

TEST_F(UpdateSessionTest, CompleteRunShowsEveryPercentThenStartsTheNewClient) {
  fs::path zip = root_ / "u.zip";
  ASSERT_TRUE(WriteZip(zip, {{"Orvanta", "#!/bin/sh\necho new > '" + marker_.string() + "'\n", 0100755}}));
  host_.SetUpdateList("[updateFilesList]\nuFile1=Orvanta\n");
  host_.SetArchive(ReadFile(zip));

  UpdateSession session(options_);
  session.Start();
  std::vector<int> shown;
  ASSERT_EQ(RunToEnd(&session, &shown), TickEvent::kCompleted);
  ASSERT_EQ(shown.size(), 101u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(shown[i], i);
  EXPECT_EQ(session.Tick().event, TickEvent::kNone) << "completion is reported once";

  session.Finish(TickEvent::kCompleted);
  ASSERT_TRUE(WaitForMarker());
  EXPECT_EQ(ReadFile(marker_), "new\n");
  EXPECT_FALSE(fs::exists(options_.work_folder)) << "downloads are deleted after completion";
}

TEST_F(UpdateSessionTest, FailedUpdateSaysSoAndStartsTheOldClient) {
  UpdateSession session(options_);  // the host serves nothing: the list is a 404
  session.Start();
  std::vector<int> shown;
  ASSERT_EQ(RunToEnd(&session, &shown), TickEvent::kFailed);
  EXPECT_EQ(session.procedure().failure(), updater::UpdateFailure::kListDownload);
  EXPECT_TRUE(shown.empty() || shown.back() < 100);
  session.Finish(TickEvent::kFailed);
  ASSERT_TRUE(WaitForMarker());
  EXPECT_EQ(ReadFile(marker_), "old\n");
}

TEST_F(UpdateSessionTest, ClosingEarlyStopsTheWorkerBeforeItTouchesTheInstallation) {
  peer::UpdateResource slow;
  slow.body = "[updateFilesList]\nuFile1=Orvanta\n";
  slow.delay_ms = 3000;
  host_.SetResource(peer::PeerUpdateHost::kListPath, slow);
  auto before = SnapshotTree(install_);
  UpdateSession session(options_);
  session.Start();
  // Close while the list download hangs.
  for (int i = 0; i < 500 && host_.CountRequests(peer::PeerUpdateHost::kListPath) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  session.Abort();
  EXPECT_EQ(session.procedure().state(), updater::UpdateState::kFailed);
  EXPECT_EQ(session.procedure().failure(), updater::UpdateFailure::kListDownload);
  EXPECT_EQ(SnapshotTree(install_), before);
}

}  // namespace
