// One download at a time per local file: a second asker waits for the
// running one and hears how it ended, also when its job was dropped unrun.

#include "core/download_claim.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "platform/temp_folder_test_util.h"

namespace {

namespace fs = std::filesystem;

TEST(DownloadClaimTest, ASecondAskerWaitsForTheRunningDownloadAndHearsItsEnd) {
  platform_test::TempFolder folder;
  const fs::path target = folder.path() / "Image" / "a.png";
  std::shared_ptr<DownloadClaim> claim = DownloadClaim::Take(target);
  ASSERT_NE(claim, nullptr);
  EXPECT_EQ(DownloadClaim::Take(target), nullptr) << "one download per target";
  EXPECT_NE(DownloadClaim::Take(folder.path() / "Image" / "b.png"), nullptr) << "other targets are free";

  std::vector<bool> heard;
  EXPECT_TRUE(WhenDownloaded(target, [&](bool ok) { heard.push_back(ok); }));
  // Asked while it runs: no second fetch, the answer comes with the first.
  DownloadOnce("https://127.0.0.1:1/never", target, DownloadUse::kPicture, [&](bool ok) { heard.push_back(ok); });
  EXPECT_TRUE(heard.empty());
  claim->End(true);
  EXPECT_EQ(heard, (std::vector<bool>{true, true}));
  claim->End(false);
  EXPECT_EQ(heard.size(), 2u) << "a claim ends once";

  EXPECT_FALSE(WhenDownloaded(target, [&](bool ok) { heard.push_back(ok); })) << "nothing runs any more";
  EXPECT_NE(DownloadClaim::Take(target), nullptr);
}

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
    claim.reset();
    EXPECT_NE(DownloadClaim::Take(target), nullptr) << "free again";
  }
  // Told whether the file is there, never left waiting.
  EXPECT_EQ(heard, (std::vector<bool>{false, true}));
}

TEST(DownloadClaimTest, AFileThatIsThereIsNotFetchedAgain) {
  platform_test::TempFolder folder;
  const fs::path there = folder.path() / "there.bin";
  std::ofstream(there) << "kept";
  std::vector<bool> heard;
  DownloadOnce("https://127.0.0.1:1/never", there, DownloadUse::kFile, [&](bool ok) { heard.push_back(ok); });
  std::shared_ptr<DownloadClaim> claim = DownloadClaim::Take(there);
  ASSERT_NE(claim, nullptr);
  EXPECT_TRUE(claim->Fetch("https://127.0.0.1:1/never", DownloadUse::kFile));
  EXPECT_EQ(heard, std::vector<bool>{true});
  std::ifstream in(there);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept");
}

}  // namespace
