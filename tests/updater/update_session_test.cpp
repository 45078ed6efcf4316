/*
 * Drives UpdateSession against the test host from UpdateClientTest, checking the events Tick
 * reports, the percent values it shows, and which client Finish starts afterwards. Start begins
 * the work, Tick is polled until a terminal event, and that event is then handed to Finish; Abort
 * ends a session early. root_, install_, options_, host_ and marker_ come from UpdateClientTest,
 * and WaitForMarker reports when a started client script has written its marker.
 */
#include "updater/update_session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "updater/update_host_test_util.h"

namespace {

namespace fs = std::filesystem;
using updater::TickEvent;
using updater::UpdateSession;
using namespace updater_test;

class UpdateSessionTest : public UpdateClientTest {
 protected:
  UpdateSessionTest() : UpdateClientTest("session") {}

  // Ticks until a terminal event; the shown values go to `shown`.
  TickEvent RunToEnd(UpdateSession* session, std::vector<int>* shown) {
    // 20000 ticks with a 1 ms sleep each put at least 20 seconds of sleep on the run; if no
    // terminal event comes, kNone is returned so the caller's ASSERT_EQ fails instead of hanging.
    for (int i = 0; i < 20000; ++i) {
      updater::TickResult tick = session->Tick();
      // kCompleted carries a shown value too, so the final 100 is recorded: a complete run gives
      // 101 values, 0 through 100.
      if (tick.event == TickEvent::kShow || tick.event == TickEvent::kCompleted) shown->push_back(tick.shown);
      // kShow and kNone mean the session is still working; any other event, such as kCompleted or
      // kFailed, ends the loop.
      if (tick.event != TickEvent::kShow && tick.event != TickEvent::kNone) return tick.event;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return TickEvent::kNone;
  }
};

TEST_F(UpdateSessionTest, CompleteRunShowsEveryPercentThenStartsTheNewClient) {
  fs::path zip = root_ / "u.zip";
  ASSERT_TRUE(WriteZip(zip, {{"Orvanta", ClientScript("new"), 0100755}}));
  host_.SetUpdateList("[updateFilesList]\nuFile1=Orvanta\n");
  host_.SetArchive(ReadFile(zip));

  UpdateSession session(options_);
  session.Start();
  std::vector<int> shown;
  ASSERT_EQ(RunToEnd(&session, &shown), TickEvent::kCompleted);
  ASSERT_EQ(shown.size(), 101u);
  for (int i = 0; i <= 100; ++i) EXPECT_EQ(shown[i], i);
  EXPECT_EQ(session.Tick().event, TickEvent::kNone) << "completion is reported once";

  // Finish is given the terminal event; here it starts the new client, whose script writes "new\n"
  // to the marker.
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
  // A failure may come before any percent is shown or after some, but 100 must not be reached.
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
  // The loop before this waits up to 500 × 5 ms for the list request to reach the host, so Abort
  // lands while the 3000 ms delay holds the reply back; the installation snapshot must be
  // unchanged, and the failure is recorded as a list download.
  session.Abort();
  EXPECT_EQ(session.procedure().state(), updater::UpdateState::kFailed);
  EXPECT_EQ(session.procedure().failure(), updater::UpdateFailure::kListDownload);
  EXPECT_EQ(SnapshotTree(install_), before);
}

}  // namespace
