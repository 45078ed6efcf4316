#include "connection/qr_code_bmp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/process.h"

namespace {

std::vector<unsigned char> ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::int32_t I32(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                                   (static_cast<std::uint32_t>(b[at + 3]) << 24));
}

class QrCodeBmpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("qr_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(QrCodeBmpTest, NineDigitsGiveVersionOneBitmapThatDecodesBack) {
  auto file = dir_ / "0102.bmp";
  ASSERT_TRUE(WriteQrCodeBmpTo("123456789", file));
  auto bmp = ReadAll(file);
  ASSERT_EQ(bmp.size(), 84726u);  // 54 + 192 * 21 * 21
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(I32(bmp, 2), 84726);
  EXPECT_EQ(I32(bmp, 10), 54);
  EXPECT_EQ(I32(bmp, 18), 168);
  EXPECT_EQ(I32(bmp, 22), -168);
  EXPECT_EQ(bmp[28], 24);
  for (std::size_t i = 54; i < bmp.size(); ++i) ASSERT_TRUE(bmp[i] == 0 || bmp[i] == 255) << i;
  // The top-left finder pattern is dark in its corner pixel.
  EXPECT_EQ(bmp[54], 0);

  // A quiet zone is what scanners need around the code; the window draws the
  // picture on white, so the test adds one the same way before decoding.
  auto framed = dir_ / "framed.png";
  auto convert = platform::RunProcess({"convert", file.string(), "-bordercolor", "white", "-border", "32",
                                       framed.string()},
                                      std::chrono::seconds(20));
  ASSERT_EQ(convert.exit_code, 0) << convert.output;
  auto scan = platform::RunProcess({"zbarimg", "--quiet", "--raw", framed.string()}, std::chrono::seconds(20));
  ASSERT_EQ(scan.exit_code, 0) << scan.output;
  // zbarimg may add notes of its own on stderr, which shares the pipe.
  EXPECT_NE(("\n" + scan.output).find("\n123456789\n"), std::string::npos) << scan.output;
}

TEST_F(QrCodeBmpTest, SameNameIsReplacedNotAppended) {
  auto file = dir_ / "same.bmp";
  ASSERT_TRUE(WriteQrCodeBmpTo("a much longer text that needs a larger version of the code", file));
  ASSERT_TRUE(WriteQrCodeBmpTo("123456789", file));
  EXPECT_EQ(std::filesystem::file_size(file), 84726u);
}

TEST_F(QrCodeBmpTest, MissingFolderWritesNothing) {
  EXPECT_FALSE(WriteQrCodeBmpTo("123456789", dir_ / "absent" / "x.bmp"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "absent"));
}

}  // namespace
