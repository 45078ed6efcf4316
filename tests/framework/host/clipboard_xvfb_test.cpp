// The GTK clipboard against another program on the same display: what a
// copy of ours offers and what the other program reads of it, and what it
// offers and we read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/host/clipboard_peer_run.h"
#include "framework/host/display_host.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window_host.h"

namespace {

// Exercises the GTK clipboard against a separate peer process. The fixture makes sure the GTK
// display host is installed. The tests then either set our data and start a peer to list or read
// it, or start an offering peer and read its data here. Peer keeps our UI loop running while it
// waits, because the peer asks this process for the data. The constant holds the four leading
// bytes that each image read back is compared with.
const char kPngMagic[] = "\x89PNG";

class GtkClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::TestDriver::EnsureUiThread();
    unsetenv("ORV_HEADLESS");
    // ORV_HEADLESS is cleared before the host is installed, and the assertion demands the GTK
    // host; without an X display every test stops here.
    ASSERT_EQ(host::InstallDisplayHost(), host::HostKind::kGtk) << "needs an X display (run under xvfb-run)";
  }
  // Wait returns -1 if the peer is still running when its limit runs out, so a hang shows as a
  // mismatch naming the peer's mode.
  static std::string PeerOutput(const std::vector<std::string>& args) {
    clipboard_peer::Peer peer(args);
    EXPECT_EQ(peer.Wait(), 0) << args[0];
    return peer.Output();
  }
  static std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Only text that ends in a newline counts as a line: "a\nb\n" gives {"a","b"}, while "a\nb"
  // gives only {"a"}.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0, end;
    while ((end = text.find('\n', start)) != std::string::npos) {
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
};

TEST_F(GtkClipboardTest, AnotherProgramSeesEveryFormatOfOneCopy) {
  std::string png = ReadFile(std::filesystem::path(ORV_SOURCE_DIR) / "tests/framework/ui/data/images/eye.png");
  ASSERT_FALSE(png.empty());
  // The explicit length of 19 plus the appended NUL make 20 bytes, which checks that binary
  // contents, a trailing zero included, cross the display unchanged.
  std::string document("<RichEditFormat />\n", 19);
  document += '\0';
  ui::ClipboardData data;
  data.Add(ui::kClipboardText, "你好 world");
  data.Add("Nim_RichEdit_Format", document);
  data.Add(ui::kClipboardFiles, ui::EncodeFileList({"/tmp/a b.png", "/tmp/中.txt"}));
  data.Add(ui::kClipboardImage, png);
  ui::GetHostPlatform()->SetClipboard(data);

  std::vector<std::string> targets = Lines(PeerOutput({"targets"}));
  for (const char* expected : {"UTF8_STRING", "text/plain;charset=utf-8", "Nim_RichEdit_Format", "text/uri-list",
                               "x-special/gnome-copied-files", "image/png"}) {
    SCOPED_TRACE(expected);
    EXPECT_NE(std::find(targets.begin(), targets.end(), expected), targets.end());
  }
  // The file formats are expected in the peer's own encodings: uri-list lines end in CRLF, the
  // copied-files form begins with "copy" and has no final newline, and names are percent-encoded,
  // so a space becomes %20.
  struct Case {
    const char* target;
    std::string bytes;
  } cases[] = {
      {"UTF8_STRING", "你好 world"},
      {"text/plain;charset=utf-8", "你好 world"},
      {"Nim_RichEdit_Format", document},
      {"text/uri-list", "file:///tmp/a%20b.png\r\nfile:///tmp/%E4%B8%AD.txt\r\n"},
      {"x-special/gnome-copied-files", "copy\nfile:///tmp/a%20b.png\nfile:///tmp/%E4%B8%AD.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    EXPECT_EQ(PeerOutput({"read", c.target}), c.bytes);
  }
  // The image is checked by its leading bytes only, since the bytes sent across need not match the
  // source file.
  EXPECT_EQ(PeerOutput({"read", "image/png"}).substr(0, 4), kPngMagic);

  // Our own copy reads back the same through the display.
  std::string bytes;
  ASSERT_TRUE(ui::GetHostPlatform()->GetClipboardData(ui::kClipboardFiles, &bytes));
  EXPECT_EQ(ui::DecodeFileList(bytes), (std::vector<std::filesystem::path>{"/tmp/a b.png", "/tmp/中.txt"}));
}

TEST_F(GtkClipboardTest, FilesAndPicturesOfAnotherProgramAreRead) {
  clipboard_peer::Peer files({"offer-files", "/tmp/x y.txt", "/tmp/z.mkv"});
  ASSERT_TRUE(files.WaitForLine());
  std::vector<std::string> formats = ui::GetHostPlatform()->GetClipboardFormats();
  EXPECT_NE(std::find(formats.begin(), formats.end(), ui::kClipboardFiles), formats.end());
  // A raw target name must not leak into the format list; only the kit's own format name may
  // appear.
  EXPECT_EQ(std::find(formats.begin(), formats.end(), "text/uri-list"), formats.end()) << "named as the kit names it";
  std::string bytes;
  ASSERT_TRUE(ui::GetHostPlatform()->GetClipboardData(ui::kClipboardFiles, &bytes));
  EXPECT_EQ(ui::DecodeFileList(bytes), (std::vector<std::filesystem::path>{"/tmp/x y.txt", "/tmp/z.mkv"}));

  // This offer takes the clipboard from the files peer, whose lost-ownership handler then ends its
  // loop.
  clipboard_peer::Peer picture(
      {"offer-png", (std::filesystem::path(ORV_SOURCE_DIR) / "tests/framework/ui/data/images/eye.png").string()});
  ASSERT_TRUE(picture.WaitForLine());
  formats = ui::GetHostPlatform()->GetClipboardFormats();
  EXPECT_NE(std::find(formats.begin(), formats.end(), ui::kClipboardImage), formats.end());
  // After the picture offer, the earlier file list must no longer be reported.
  EXPECT_EQ(std::find(formats.begin(), formats.end(), ui::kClipboardFiles), formats.end());
  ASSERT_TRUE(ui::GetHostPlatform()->GetClipboardData(ui::kClipboardImage, &bytes));
  EXPECT_EQ(bytes.substr(0, 4), kPngMagic);
  // Taking the clipboard back ends the other program's offer.
  ui::GetHostPlatform()->SetClipboardData(ui::kClipboardText, "mine");
  EXPECT_EQ(picture.Wait(), 0);
}

}  // namespace
