/*
 * Checks how an .avi path is derived from a video path, and how media::ConvertToAvi converts. The
 * path rule is tested on plain strings. Real videos made by media_test::MakeVideo in a scratch
 * folder are then converted while ui::TestDriver::RunUntil pumps the UI loop, because the result
 * callbacks arrive only through that loop. Each case checks the result flag, whether the copy
 * exists, and that no partial file is left beside it.
 */
#include "media/avi_conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/ui/test_driver.h"
#include "media/media_test_util.h"

namespace {

namespace fs = std::filesystem;

// Each case maps a source path to its expected copy. Only the file name is touched. A '.mp4' in a
// folder name stays. A name is cut at its first '.mp4'. A name without a lower-case '.mp4' keeps
// its whole name and gains '.avi'.
TEST(AviConversionTest, OnlyTheFileNameChanges) {
  struct Case {
    const char* name;
    const char* video;
    const char* avi;
  } cases[] = {
      {"plain", "/data/v/clip.mp4", "/data/v/clip.avi"},
      {"a folder named like a video is left alone", "/data/a.mp4s/clip.mp4", "/data/a.mp4s/clip.avi"},
      {"everything after the first .mp4 of the name goes", "/d/clip.mp4.part.mp4", "/d/clip.avi"},
      {"no .mp4 gets .avi added", "/d/clip.mov", "/d/clip.mov.avi"},
      {"upper case is no match", "/d/CLIP.MP4", "/d/CLIP.MP4.avi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(media::AviPathFor(fs::u8path(c.video)), fs::u8path(c.avi));
  }
}

// The copy's name (FittedName) and the conversion's partial file beside it
// (TemporarySibling) fit a file system: a video named as long as one holds,
// whose copy's name must be cut, still gets its copy.
TEST(AviConversionTest, AVideoWithTheLongestNameGetsItsCopy) {
  ui::TestDriver::EnsureUiThread();
  const fs::path folder = media_test::ScratchFolder() / "longest";
  fs::create_directories(folder);
  std::string name;
  // Each 视 is three bytes in UTF-8, so 83 give 249 bytes. Adding 'ab.mov' (6) makes exactly 255,
  // which the assertion checks. With no '.mp4' the rule appends '.avi', giving 259 bytes, so the
  // copy's name has to be cut.
  for (int i = 0; i < 83; ++i) name += "视";
  name += "ab.mov";
  ASSERT_EQ(name.size(), 255u);
  const fs::path video = folder / fs::u8path(name);
  ASSERT_TRUE(media_test::MakeVideo(folder / "made.mp4", 0.5));
  fs::rename(folder / "made.mp4", video);
  const fs::path avi = media::AviPathFor(video);
  // Only the name may be shortened; the copy still goes in the same folder as the video.
  EXPECT_EQ(avi.parent_path(), folder);
  bool finished = false, converted = false;
  media::ConvertToAvi(video, avi, [&](bool ok) {
    converted = ok;
    finished = true;
  });
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return finished; }, ui::TestDriver::kSlowWorkLimit));
  EXPECT_TRUE(converted);
  EXPECT_TRUE(fs::is_regular_file(avi));
  EXPECT_EQ(avi.extension(), ".avi");
  std::size_t files = 0;
  // A leftover partial file would be a third regular file here. Two means just the source and the
  // finished copy.
  for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 2u) << "the video and its copy, no partial file";
}

TEST(AviConversionTest, ConvertsOnAWorkerAndJoinsARunningConversion) {
  ui::TestDriver::EnsureUiThread();
  fs::path video = media_test::ScratchFolder() / "convert.mp4";
  ASSERT_TRUE(media_test::MakeVideo(video, 1.0));
  fs::path avi = media::AviPathFor(video);
  int done = 0, ok = 0;
  // Three requests for the same pair are made before the loop runs. The later ones join the
  // running conversion, and each of the three callbacks must still fire and report success.
  for (int i = 0; i < 3; ++i) {
    media::ConvertToAvi(video, avi, [&](bool converted) {
      ++done;
      ok += converted;
    });
  }
  EXPECT_EQ(done, 0) << "results come back through the UI loop";
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return done == 3; }, ui::TestDriver::kSlowWorkLimit));
  EXPECT_EQ(ok, 3);
  EXPECT_TRUE(fs::exists(avi));
  // No stray partial outputs of a second conversion beside it.
  int files = 0;
  for (const auto& entry : fs::directory_iterator(video.parent_path())) {
    // Only names containing 'convert' are counted, so other files in the shared scratch folder
    // don't affect the total. Two means no second conversion left its own output beside the first.
    if (entry.path().filename().u8string().find("convert") != std::string::npos) ++files;
  }
  EXPECT_EQ(files, 2) << "the video and one copy";

  // A source that is no video converts to nothing and says so.
  fs::path bad = media_test::ScratchFolder() / "not a video.mp4";
  { std::ofstream(bad) << "no video"; }
  // Starts true, so the later check proves the callback really reported false.
  bool result = true;
  bool finished = false;
  // This file holds only text under a .mp4 name. The conversion fails, and no .avi may remain
  // afterwards.
  media::ConvertToAvi(bad, media::AviPathFor(bad), [&](bool converted) {
    result = converted;
    finished = true;
  });
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return finished; }, ui::TestDriver::kSlowWorkLimit));
  EXPECT_FALSE(result);
  EXPECT_FALSE(fs::exists(media::AviPathFor(bad)));
}

}  // namespace
