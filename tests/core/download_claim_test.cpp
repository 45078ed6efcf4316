// One download at a time per local file: a second asker waits for the
// running one and hears how it ended, also when its job was dropped unrun.

#include "core/download_claim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <vector>

#include "core/file_size_limit_test_util.h"
#include "core/service_settings.h"
#include "peer/peer_host.h"
#include "platform/temp_folder_test_util.h"

namespace {

namespace fs = std::filesystem;

// A claim held for a path makes a second Take of that same path return null, while other paths
// stay free. Anyone who asks during that time is added as a waiter rather than starting a second
// fetch, and End reaches every waiter once.
TEST(DownloadClaimTest, ASecondAskerWaitsForTheRunningDownloadAndHearsItsEnd) {
  platform_test::TempFolder folder;
  const fs::path target = folder.path() / "Image" / "a.png";
  std::shared_ptr<DownloadClaim> claim = DownloadClaim::Take(target);
  ASSERT_NE(claim, nullptr);
  EXPECT_EQ(DownloadClaim::Take(target), nullptr) << "one download per target";
  // The claim for b.png is a temporary, so it is dropped at the end of this statement and does not
  // hold b.png for the rest of the test.
  EXPECT_NE(DownloadClaim::Take(folder.path() / "Image" / "b.png"), nullptr) << "other targets are free";

  std::vector<bool> heard;
  // WhenDownloaded returns true only because a claim on the target is live; the callback is
  // stored, not called yet.
  EXPECT_TRUE(WhenDownloaded(target, [&](bool ok) { heard.push_back(ok); }));
  // Asked while it runs: no second fetch, the answer comes with the first.
  DownloadOnce("https://127.0.0.1:1/never", target, DownloadUse::kPicture, [&](bool ok) { heard.push_back(ok); });
  // Neither waiter has been told anything before End: answers are delivered by ending the claim.
  EXPECT_TRUE(heard.empty());
  // One End(true) answers both waiters in the order they asked, so heard becomes {true, true}.
  claim->End(true);
  EXPECT_EQ(heard, (std::vector<bool>{true, true}));
  // A second End on the same claim is ignored, so the false here reaches nobody.
  claim->End(false);
  EXPECT_EQ(heard.size(), 2u) << "a claim ends once";

  EXPECT_FALSE(WhenDownloaded(target, [&](bool ok) { heard.push_back(ok); })) << "nothing runs any more";
  // Take succeeds although the variable claim is still alive: once ended, a claim stops blocking
  // its path.
  EXPECT_NE(DownloadClaim::Take(target), nullptr);
}

// Letting the last reference go without calling End still ends the claim, and each waiter is told
// whether the target file exists. That gives false for the missing file and true for the one
// written first, in loop order.
TEST(DownloadClaimTest, AJobDroppedBeforeItRanStillEndsItsClaim) {
  platform_test::TempFolder folder;
  const fs::path missing = folder.path() / "missing.bin";
  const fs::path there = folder.path() / "there.bin";
  std::ofstream(there) << "kept";
  std::vector<bool> heard;
  for (const fs::path& target : {missing, there}) {
    SCOPED_TRACE(target.filename().string());
    std::shared_ptr<DownloadClaim> claim = DownloadClaim::Take(target);
    ASSERT_NE(claim, nullptr);
    ASSERT_TRUE(WhenDownloaded(target, [&](bool ok) { heard.push_back(ok); }));
    // Dropping the only reference here is what ends the claim, in place of End.
    claim.reset();
    EXPECT_NE(DownloadClaim::Take(target), nullptr) << "free again";
  }
  // Told whether the file is there, never left waiting.
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

// A target that already exists is reported as fetched. The address is not used, and the file's
// content stays "kept".
TEST(DownloadClaimTest, AFileThatIsThereIsNotFetchedAgain) {
  platform_test::TempFolder folder;
  const fs::path there = folder.path() / "there.bin";
  std::ofstream(there) << "kept";
  std::vector<bool> heard;
  DownloadOnce("https://127.0.0.1:1/never", there, DownloadUse::kFile, [&](bool ok) { heard.push_back(ok); });
  // Take succeeds right after DownloadOnce, so DownloadOnce does not keep a claim on an existing
  // file.
  std::shared_ptr<DownloadClaim> claim = DownloadClaim::Take(there);
  ASSERT_NE(claim, nullptr);
  EXPECT_TRUE(claim->Fetch("https://127.0.0.1:1/never", DownloadUse::kFile));
  EXPECT_EQ(heard, std::vector<bool>{true});
  std::ifstream in(there);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

// What a claim's download learned of the disk: a target whose download found
// no room is remembered, with its address, until a download of it ends any
// other way (fetched, or failed for another reason).
TEST(DownloadClaimTest, ATargetThatFoundNoRoomIsRememberedUntilADownloadOfItEndsOtherwise) {
  // A local peer serves a 64 KiB file; the service settings are saved first and put back at the
  // end, because the CA file is changed for the whole process.
  peer::PeerHost peer;
  ASSERT_TRUE(peer.Start(peer::PeerOptions{}));
  const ui::ServiceSettings saved = ui::ServiceSettings::Instance();
  ui::ServiceSettings::Instance().ca_file = peer.ca_file().string();
  const std::string body(64 * 1024, 'b');
  const fs::path served = peer.data_dir() / "media" / "files" / "big.bin";
  fs::create_directories(served.parent_path());
  std::ofstream(served, std::ios::binary) << body;
  const std::string url = peer.media_base_url() + "/files/big.bin";
  platform_test::TempFolder folder;
  const fs::path target = folder.path() / "File" / "big.bin";
  // Each call takes and drops its own claim. When disk_full is set, a 1024-byte file size limit
  // makes the 64 KiB write fail. The limit lives only inside the lambda, so it is released before
  // the caller asserts anything.
  auto fetch = [&](const std::string& from, bool disk_full) {
    std::shared_ptr<DownloadClaim> claim = DownloadClaim::Take(target);
    EXPECT_NE(claim, nullptr);
    if (!claim) return false;
    std::optional<orv_test::FileSizeLimit> limit;
    if (disk_full) limit.emplace(1024);
    return claim->FetchAgain(from, DownloadUse::kFile, nullptr, nullptr).ok();
  };

  // The first run out of room marks the target and records its url and use, and it leaves no
  // partial file at the target.
  EXPECT_FALSE(fetch(url, true));
  EXPECT_TRUE(FailedShortOfSpace(target));
  std::vector<ShortOfSpaceDownload> remembered = DownloadsShortOfSpace();
  auto mine = std::find_if(remembered.begin(), remembered.end(),
                           [&](const ShortOfSpaceDownload& d) { return d.target == target; });
  ASSERT_NE(mine, remembered.end());
  EXPECT_EQ(mine->url, url);
  EXPECT_EQ(mine->use, DownloadUse::kFile);
  EXPECT_FALSE(fs::exists(target));

  // A failure for any other reason clears the mark. Running out of room again sets it again, and a
  // successful fetch clears it and writes the whole body.
  EXPECT_FALSE(fetch("https://127.0.0.1:1/never", false));
  EXPECT_FALSE(FailedShortOfSpace(target)) << "the last failure was not for want of room";
  EXPECT_FALSE(fetch(url, true));
  EXPECT_TRUE(FailedShortOfSpace(target));
  EXPECT_TRUE(fetch(url, false));
  EXPECT_FALSE(FailedShortOfSpace(target));
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), body);

  peer.Stop();
  ui::ServiceSettings::Instance() = saved;
}

}  // namespace
