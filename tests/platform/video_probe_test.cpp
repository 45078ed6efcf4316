#include "platform/video_probe.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "peer/peer_demo_media.h"
#include "platform/temp_folder_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform_test::ReadBytes;
using platform_test::WriteBytes;

// 8-bit mono sound at one sample a second: a small file whose header
// claims a length of `seconds`.
std::string SlowWav(std::uint32_t seconds) {
  std::string out = "RIFF";
  auto u32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  auto u16 = [&out](std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  u32(36 + seconds);
  out += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(1);  // samples a second
  u32(1);  // bytes a second
  u16(1);
  u16(8);
  out += "data";
  u32(seconds);
  out.append(seconds, '\x80');
  return out;
}

class VideoProbeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new platform_test::TempFolder;
    ASSERT_TRUE(peer::MakeTestVideo(folder_->path() / "long.mp4", 125.25, 64, 48, false, 4));
    ASSERT_TRUE(peer::MakeTestVideo(folder_->path() / "short.mp4", 2, 640, 360));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static fs::path At(const std::string& name) { return folder_->path() / name; }

  static platform_test::TempFolder* folder_;
};

platform_test::TempFolder* VideoProbeTest::folder_ = nullptr;

TEST_F(VideoProbeTest, LengthsInMilliseconds) {
#if defined(__SANITIZE_THREAD__)
  // The discoverer runs GStreamer's streaming threads; see GstMediaTest.
  GTEST_SKIP() << "GStreamer is not checked under the race detector";
#endif
  WriteBytes(At("notes.mp4"), "this is not a video");
  // Over the int range of milliseconds (24.9 days): the largest int, not a
  // wrapped or negative number.
  WriteBytes(At("endless.wav"), SlowWav(2200000));
  struct Case {
    const char* file;
    int length;
  };
  const Case cases[] = {{"long.mp4", 125250}, {"short.mp4", 2000}, {"notes.mp4", 0},
                        {"missing.mp4", 0},   {"endless.wav", INT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(platform::GetVideoDuration(At(c.file)), c.length);
  }
}

// A file named as a video may hold anything, and a video may have any
// name: its first bytes tell. Every container the video picker offers, made
// by ffmpeg, is a video; a text, an empty file, a sound, a picture and a
// text that reads like a movie's first box are not.
TEST_F(VideoProbeTest, AVideoIsToldByItsContentNotItsName) {
  for (const char* file : {"v.mp4", "v.mov", "v.3gp", "v.avi", "v.mkv", "v.webm", "v.wmv", "v.flv", "v.mpg", "v.rm"}) {
    SCOPED_TRACE(file);
    // A size and a rate every one of these formats takes.
    ASSERT_TRUE(peer::MakeTestVideo(At(file), 0.2, 176, 144, false, 25));
    EXPECT_TRUE(platform::IsVideoFile(At(file)));
  }
  fs::copy_file(At("short.mp4"), At("a video named as a text.txt"));
  WriteBytes(At("notes.mp4"), "this is not a video");
  WriteBytes(At("empty.mp4"), "");
  WriteBytes(At("sound.avi"), SlowWav(2));
  WriteBytes(At("free.mov"), "I'm free to talk now");
  WriteBytes(At("picture.mp4"), std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
  // A box longer than the file it starts.
  WriteBytes(At("cut.mp4"), std::string("\0\0\x10\0ftypisom", 12));
  fs::create_directories(At("folder.mp4"));
  const struct {
    const char* file;
    bool video;
  } cases[] = {{"a video named as a text.txt", true}, {"notes.mp4", false}, {"empty.mp4", false},
               {"sound.avi", false},  {"free.mov", false},  {"picture.mp4", false},
               {"cut.mp4", false},    {"folder.mp4", false}, {"missing.mp4", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(platform::IsVideoFile(At(c.file)), c.video);
  }
}

TEST_F(VideoProbeTest, ThumbnailsAreOneFrame320Wide) {
  fs::path picture = At("-y cover:1.jpg");
  ASSERT_TRUE(platform::MakeVideoThumbnail(At("short.mp4"), picture, 0));
  int w = 0, h = 0;
  ASSERT_NE(gdk_pixbuf_get_file_info(picture.c_str(), &w, &h), nullptr);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 180);
  ASSERT_TRUE(platform::MakeVideoThumbnail(At("short.mp4"), At("second.jpg"), 1));

  // A second past the end writes nothing, and an older picture stays.
  WriteBytes(At("late.jpg"), "older");
  EXPECT_FALSE(platform::MakeVideoThumbnail(At("short.mp4"), At("late.jpg"), 3));
  EXPECT_EQ(ReadBytes(At("late.jpg")), "older");
  EXPECT_FALSE(platform::MakeVideoThumbnail(At("short.mp4"), At("no folder") / "cover.jpg", 0));
  EXPECT_FALSE(platform::MakeVideoThumbnail(At("missing.mp4"), At("none.jpg"), 0));
  EXPECT_FALSE(fs::exists(At("none.jpg")));
  // Nothing half-made is left beside the pictures.
  for (const auto& entry : fs::directory_iterator(folder_->path())) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }
}

// ffmpeg replaced by a program of ours on the search path.
class FakeFfmpegTest : public ::testing::Test {
 protected:
  void Install(const std::string& body) {
    fs::path program = folder_.path() / "ffmpeg";
    WriteBytes(program, "#!/bin/sh\n" + body);
    fs::permissions(program, fs::perms::owner_all);
  }
  platform_test::TempFolder folder_;
  platform_test::ScopedEnv path_{"PATH", (folder_.path().string() + ":/usr/bin:/bin").c_str()};
};

TEST_F(FakeFfmpegTest, TheArgumentsAreTheFramesCommandAsOneVector) {
  fs::path log = folder_.path() / "argv";
  // Records its arguments one a line and writes the output it was given.
  Install("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log.string() +
          "'; done\n"
          "for a in \"$@\"; do last=\"$a\"; done\n"
          "printf 'jpeg' > \"${last#file:}\"\n");
  fs::path picture = folder_.path() / "a b.jpg";
  ASSERT_TRUE(platform::MakeVideoThumbnail("/v/my video.mp4", picture, 1));
  std::string argv = ReadBytes(log);
  std::string partial = argv.substr(argv.rfind("file:") + 5);
  partial.pop_back();
  EXPECT_EQ(argv,
            "-nostdin\n-y\n-ss\n1\n-i\nfile:/v/my video.mp4\n-vframes\n1\n-q:v\n2\n-vf\nscale=320:-1\nfile:" +
                partial + "\n");
  EXPECT_EQ(fs::path(partial).parent_path(), folder_.path());
  EXPECT_EQ(fs::path(partial).extension(), ".jpg");
  EXPECT_EQ(ReadBytes(picture), "jpeg");
  EXPECT_FALSE(fs::exists(partial));
}

TEST_F(FakeFfmpegTest, AnFfmpegThatHangsIsEndedAtTheLimit) {
  Install("for a in \"$@\"; do last=\"$a\"; done\nprintf 'x' > \"${last#file:}\"\nexec sleep 60\n");
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(platform::MakeVideoThumbnail("/v/a.mp4", folder_.path() / "a.jpg", 0, 300ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
  for (const auto& entry : fs::directory_iterator(folder_.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
  }
  Install("exit 1\n");
  EXPECT_FALSE(platform::MakeVideoThumbnail("/v/a.mp4", folder_.path() / "a.jpg", 0));
  EXPECT_FALSE(fs::exists(folder_.path() / "a.jpg"));
}

}  // namespace
