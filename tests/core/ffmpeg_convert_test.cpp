/*
 * Runs FfmpegConvert on files in a temporary folder and checks what it leaves behind. File names
 * that begin with option-like dashes or contain blanks are passed through as whole names. A target
 * that already exists is kept without converting. A failed or timed-out conversion leaves only the
 * source in the folder.
 */
#include "core/ffmpeg_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "core/db_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A tenth of a second of silence as 8 kHz 16-bit mono PCM.
std::string SilentWav() {
  // 800 samples of 2 bytes give 1600 data bytes, and the RIFF size field is 36 + 1600 = 1636. The
  // byte rate is 8000 × 2 = 16000, the block size is 2, and every field is written little-endian.
  const std::uint32_t samples = 800, data = samples * 2;
  std::string out = "RIFF";
  auto put32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  auto put16 = [&out](std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
  };
  put32(36 + data);
  out += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(1);
  put32(8000);
  put32(16000);
  put16(2);
  put16(16);
  out += "data";
  put32(data);
  out.append(data, '\0');
  return out;
}

// Only regular files are counted, so a leftover temporary file shows up as a higher count.
int CountFiles(const fs::path& folder) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator(folder)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

class FfmpegConvertTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::string& bytes) {
    fs::path path = folder_.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  orv_test::TempFolder folder_;
};

TEST_F(FfmpegConvertTest, NamesWithBlanksAndDashesStayWhole) {
  // The names start with "-i" and "-y", so the test passes only if both paths reach the converter
  // as file names and not as options.
  fs::path source = Write("-i voice clip.wav", SilentWav());
  fs::path target = folder_.path() / "-y out put.wav";
  ASSERT_TRUE(FfmpegConvert(source.c_str(), target.c_str()));
  // A WAV header takes 44 bytes, so a larger target holds audio data.
  EXPECT_GT(fs::file_size(target), 44u);
  // Exactly the source and the target remain, so no side file is left after a successful run.
  EXPECT_EQ(CountFiles(folder_.path()), 2);
}

TEST_F(FfmpegConvertTest, AnExistingTargetIsKept) {
  fs::path target = Write("done.avi", "already converted");
  // The source does not exist, yet the call succeeds, because an existing target ends the work
  // before the source is read.
  EXPECT_TRUE(FfmpegConvert((folder_.path() / "missing.mp4").c_str(), target.c_str()));
  EXPECT_EQ(orv_test::ReadWholeFile(target), "already converted");
}

TEST_F(FfmpegConvertTest, AFailedConversionLeavesNoTarget) {
  struct Case {
    const char* name;
    std::string source_bytes;
    std::chrono::milliseconds limit;
  } cases[] = {
      {"not media", "this is no video", 60s},
      {"stopped by the time limit", SilentWav(), 1ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path source = Write("in.wav", c.source_bytes);
    fs::path target = folder_.path() / "out.wav";
    EXPECT_FALSE(FfmpegConvert(source.c_str(), target.c_str(), c.limit));
    EXPECT_FALSE(fs::exists(target));
    // After either failure only the source is left: no target and no partial output.
    EXPECT_EQ(CountFiles(folder_.path()), 1);
  }
}

}  // namespace
