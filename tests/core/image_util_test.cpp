/*
 * Checks the picture helpers against crafted and real files. GetImageSize reads width and height
 * from GIF, PNG and JPEG headers, and falls back to 800 × 800 when a file cannot be read that way.
 * GetImageType sorts a file by its first bytes, and GetEncoderClsid maps an extension to an
 * encoder name.
 */
#include "core/image_util.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "core/db_test_util.h"

namespace {

namespace fs = std::filesystem;

// Each int is narrowed to char, so values of 0x80 and above end up as their low byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A JPEG head: start of image, an APP0 segment, then the frame header of the
// given kind with height 200 and width 300.
std::string JpegHead(int frame_marker) {
  return Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F', 0xFF, frame_marker, 0x00, 0x11, 0x08, 0x00,
                0xC8, 0x01, 0x2C, 0x03});
}

// Width and height are written as four big-endian bytes each, after a fixed signature and chunk
// head; five more bytes close the header.
std::string PngHead(unsigned width, unsigned height) {
  std::string out = Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
  for (unsigned v : {width, height}) {
    out += Bytes({static_cast<int>(v >> 24 & 0xFF), static_cast<int>(v >> 16 & 0xFF), static_cast<int>(v >> 8 & 0xFF),
                  static_cast<int>(v & 0xFF)});
  }
  return out + Bytes({8, 6, 0, 0, 0});
}

class ImageUtilTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    fs::path path = folder_.path() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }
  orv_test::TempFolder folder_;
};

// Every case that cannot be read expects 800 × 800, the fallback size. The GIF bytes give width 10
// and height 20 as little-endian pairs; an upper-case extension or a wrong signature falls back.
TEST_F(ImageUtilTest, SizeFromHeaders) {
  const std::string gif = std::string("GIF89a") + Bytes({10, 0, 20, 0, 0, 0});
  struct Case {
    const char* name;
    std::string file;
    std::string bytes;
    int width, height;
  } cases[] = {
      {"baseline jpeg", "a.jpg", JpegHead(0xC0), 300, 200},
      {"jpeg by the last three characters", "a.jpeg", JpegHead(0xC0), 300, 200},
      {"progressive jpeg gives no size", "p.jpg", JpegHead(0xC2), 800, 800},
      {"png header", "a.png", PngHead(640, 480), 640, 480},
      {"png with zero width", "z.png", PngHead(0, 480), 800, 800},
      {"png beyond the limit", "h.png", PngHead(70000, 10), 800, 800},
      {"short png", "s.png", PngHead(640, 480).substr(0, 18), 800, 800},
      {"gif header", "a.gif", gif, 10, 20},
      {"upper-case GIF goes to the jpeg scan", "a.GIF", gif, 800, 800},
      {"gif without signature", "b.gif", "GIF00a" + gif.substr(6), 800, 800},
      {"cut jpeg", "c.jpg", JpegHead(0xC0).substr(0, 12), 800, 800},
      {"segment length below two", "l.jpg", Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 0xFF, 0xC0}), 800, 800},
      {"start of scan first", "d.jpg", Bytes({0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x08}), 800, 800},
      {"not a picture", "t.txt", "hello", 800, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Write(c.file, c.bytes);
    int width = 0, height = 0;
    // The return value is ignored: the test looks only at the two output values, which are set on
    // failure too.
    GetImageSize(path.c_str(), width, height);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
  }
  int width = 0, height = 0;
  GetImageSize((folder_.path() / "missing.png").c_str(), width, height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 800);
}

TEST_F(ImageUtilTest, SizeOfPicturesMadeByAnEncoder) {
  // A 123 × 45 picture saved by the gdk-pixbuf encoders checks the parser against real files and
  // not just crafted heads.
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 123, 45);
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  for (const char* kind : {"jpeg", "png"}) {
    SCOPED_TRACE(kind);
    // The extension is picked from the first letter of the encoder kind, giving real.jpg and
    // real.png.
    std::string path = (folder_.path() / (std::string("real.") + (kind[0] == 'j' ? "jpg" : "png"))).string();
    ASSERT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), kind, nullptr, nullptr));
    int width = 0, height = 0;
    GetImageSize(path.c_str(), width, height);
    EXPECT_EQ(width, 123);
    EXPECT_EQ(height, 45);
  }
  g_object_unref(pixbuf);
}

// The cases show 1 for the JPEG head, 2 for "BM", 3 for the PNG head and 0 for other bytes. They
// show -1 for GIF bytes, an empty file and a missing file. Three or two bytes are enough to
// decide.
TEST_F(ImageUtilTest, KindFromFirstBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    int kind;
  } cases[] = {
      {"jpeg", JpegHead(0xC0), 1},      {"bmp", "BM\x36\x00\x00\x00", 2},       {"gif", "GIF89a....", -1},
      {"png", PngHead(1, 1), 3},        {"other", "abcdefgh", 0},               {"empty", "", -1},
      {"two bytes of bmp", "BM", 2},    {"three bytes", Bytes({0xFF, 0xD8, 0xFF}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetImageType(Write("f.bin", c.bytes)), c.kind);
  }
  EXPECT_EQ(GetImageType((folder_.path() / "missing").string()), -1);
  std::string read_only = Write("ro.png", PngHead(1, 1));
  ::chmod(read_only.c_str(), 0444);
  EXPECT_EQ(GetImageType(read_only), 3);
}

// Matching ignores case. An unknown extension, an empty one and a bare dot all give an empty
// encoder name.
TEST_F(ImageUtilTest, EncoderByExtension) {
  struct Case {
    const wchar_t* extension;
    const char* encoder;
  } cases[] = {
      {L".png", "png"}, {L".PNG", "png"}, {L".jpg", "jpeg"}, {L".JPEG", "jpeg"},
      {L".bmp", "bmp"}, {L".xyz", ""},    {L"", ""},         {L".", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.extension)));
    EXPECT_EQ(GetEncoderClsid(c.extension), c.encoder);
  }
}

}  // namespace
