#include "media/file_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "media/media_test_util.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The copy waits under a temporary name beside the one the user chose
// (TemporarySibling): a name as long as a file system holds still gets it.
TEST(FileCopyTest, CopiesToTheLongestNameAndLeavesNothingElse) {
  const fs::path folder = media_test::ScratchFolder() / "file_copy";
  fs::remove_all(folder);
  fs::create_directories(folder / "to");
  const fs::path source = folder / "source.pdf";
  std::ofstream(source, std::ios::binary) << "%PDF copied";
  std::string name;
  for (int i = 0; i < 83; ++i) name += "存";
  name += "ab.pdf";
  ASSERT_EQ(name.size(), 255u);
  const fs::path target = folder / "to" / fs::u8path(name);
  EXPECT_TRUE(media::CopyFileWhole(source, target));
  EXPECT_EQ(ReadAll(target), "%PDF copied");
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder / "to")) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1u) << "no temporary file stays behind";
  fs::remove_all(folder);
}

}  // namespace
