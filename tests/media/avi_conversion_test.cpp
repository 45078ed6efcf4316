#include "media/avi_conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/base/string_util.h"
#include "framework/ui/test_driver.h"
#include "media/media_test_util.h"

namespace {

namespace fs = std::filesystem;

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

TEST(AviConversionTest, TheCopysNameFitsBesideTheLongestVideoNames) {
  std::string han;
  for (int i = 0; i < 85; ++i) han += "视";  // 255 bytes
  struct Case {
    const char* label;
    std::string video;
    std::string kept;  // the copy's name when it fits as it always was
  } cases[] = {
      {"255 bytes with .mp4", std::string(251, 'v') + ".mp4", std::string(251, 'v') + ".avi"},
      {"255 bytes once .avi is added", std::string(251, 'v'), std::string(251, 'v') + ".avi"},
      {"256 bytes once .avi is added", std::string(252, 'v'), ""},
      {"characters, cut on one", han, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path avi = media::AviPathFor(fs::path("/d") / fs::u8path(c.video));
    const std::string name = avi.filename().u8string();
    EXPECT_EQ(avi.parent_path(), fs::path("/d"));
    EXPECT_LE(name.size(), 255u);
    EXPECT_EQ(avi.extension(), ".avi");
    EXPECT_EQ(nbase::UTF8ToUTF16(name).find(L'\ufffd'), std::wstring::npos) << "not cut inside a character";
    if (!c.kept.empty()) {
      EXPECT_EQ(name, c.kept);
    }
  }
  EXPECT_NE(media::AviPathFor(fs::u8path(han + "1")), media::AviPathFor(fs::u8path(han + "2")))
      << "two videos keep two copies";
}

TEST(AviConversionTest, ConvertsOnAWorkerAndJoinsARunningConversion) {
  ui::TestDriver::EnsureUiThread();
  fs::path video = media_test::ScratchFolder() / "convert.mp4";
  ASSERT_TRUE(media_test::MakeVideo(video, 1.0));
  fs::path avi = media::AviPathFor(video);
  int done = 0, ok = 0;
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
    if (entry.path().filename().u8string().find("convert") != std::string::npos) ++files;
  }
  EXPECT_EQ(files, 2) << "the video and one copy";

  // A source that is no video converts to nothing and says so.
  fs::path bad = media_test::ScratchFolder() / "not a video.mp4";
  { std::ofstream(bad) << "no video"; }
  bool result = true;
  bool finished = false;
  media::ConvertToAvi(bad, media::AviPathFor(bad), [&](bool converted) {
    result = converted;
    finished = true;
  });
  EXPECT_TRUE(ui::TestDriver::RunUntil([&] { return finished; }, ui::TestDriver::kSlowWorkLimit));
  EXPECT_FALSE(result);
  EXPECT_FALSE(fs::exists(media::AviPathFor(bad)));
}

}  // namespace
