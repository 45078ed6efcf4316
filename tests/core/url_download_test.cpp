#include "core/url_download.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/app_context.h"
#include "core/db_test_util.h"
#include "core/digest_util.h"
#include "core/head_image.h"
#include "core/service_settings.h"
#include "framework/base/string_util.h"
#include "peer/peer_host.h"

namespace {

namespace fs = std::filesystem;

class UrlDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer_.Start(peer::PeerOptions{}));
    // ServiceSettings::Instance() is shared state that the tests change; the copy taken here is
    // written back in TearDown.
    saved_settings_ = ui::ServiceSettings::Instance();
    ui::ServiceSettings::Instance().ca_file = peer_.ca_file().string();
    ui::ServiceSettings::Instance().media_port = peer_.media_port();
    SetServerHost("127.0.0.1");
    media_ = peer_.media_base_url();
    avatar_ = peer_.state().Agents().front().avatar;
    // substr(1) drops the address's first character, so a leading slash would not make the path
    // join replace the media folder.
    expected_ = orv_test::ReadWholeFile(peer_.data_dir() / "media" / avatar_.substr(1));
    ASSERT_FALSE(expected_.empty());
  }
  void TearDown() override {
    peer_.Stop();
    ui::ServiceSettings::Instance() = saved_settings_;
    SetServerHost(serviceHost);
  }

  std::wstring Target(const std::string& name) const { return nbase::UTF8ToUTF16((folder_.path() / name).string()); }

  peer::PeerHost peer_;
  ui::ServiceSettings saved_settings_;
  orv_test::TempFolder folder_;
  std::string media_, avatar_, expected_;
};

TEST_F(UrlDownloadTest, FetchesOverHttpsFromATrustedServer) {
  ASSERT_TRUE(URLDownload(media_ + avatar_, Target("a.png")));
  EXPECT_EQ(orv_test::ReadWholeFile(folder_.path() / "a.png"), expected_);
  auto seen = peer_.state().Requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().Header("User-Agent"), "DiduVO/1.0");
}

TEST_F(UrlDownloadTest, RefusesAServerWhoseCertificateIsNotTrusted) {
  // With no CA file the peer's certificate is not trusted, so the download fails and no file
  // appears.
  ui::ServiceSettings::Instance().ca_file.clear();
  EXPECT_FALSE(URLDownload(media_ + avatar_, Target("a.png")));
  EXPECT_FALSE(fs::exists(folder_.path() / "a.png"));
}

// The transfer rules themselves are covered with the download module; here
// only that a failure reaches the caller as false and leaves the file alone.
TEST_F(UrlDownloadTest, AFailedDownloadIsFalseAndKeepsTheOlderFile) {
  const std::string page = "<html>not found</html>";
  peer::ScriptedFault error_page;
  error_page.fault = peer::ReplyFault::kRaw;
  error_page.media = true;
  error_page.raw_reply =
      "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(page.size()) + "\r\n\r\n" + page;
  peer_.state().AddFault(error_page);
  for (const std::string& url : {media_ + avatar_, std::string("file:///etc/passwd")}) {
    SCOPED_TRACE(url);
    // The target is rewritten to old on each pass, so each URL meets a file that already exists;
    // the second URL uses the file scheme and must be refused too.
    std::ofstream(folder_.path() / "keep.png", std::ios::binary) << "old";
    EXPECT_FALSE(URLDownload(url, Target("keep.png")));
    EXPECT_EQ(orv_test::ReadWholeFile(folder_.path() / "keep.png"), "old");
  }
  int files = 0;
  // A count of one means keep.png alone, with no temporary file left beside it.
  for (const auto& entry : fs::directory_iterator(folder_.path())) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
}

// An oversized body is refused whether the server announces its length or
// only ends the connection after it, and neither the target nor a temporary
// file is left behind.
TEST_F(UrlDownloadTest, ADownloadOverItsCapIsRefusedWithNothingWritten) {
  auto huge = [](std::size_t bytes) {
    peer::ScriptedFault fault;
    fault.fault = peer::ReplyFault::kHugeBody;
    fault.huge_body_bytes = bytes;
    return fault;
  };
  auto unsized = [](std::size_t bytes) {
    peer::ScriptedFault fault;
    fault.fault = peer::ReplyFault::kRaw;
    // With no Content-Length and Connection: close, the body's end is known only when the peer
    // closes the connection.
    fault.raw_reply = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n" +
                      std::string(bytes, 'x');
    return fault;
  };
  const ui::ServiceSettings defaults;
  const std::size_t picture_cap = defaults.picture_download_limit;
  const std::size_t file_cap = defaults.file_download_limit;
  // 52428800 bytes is 50 MiB, while 64 << 20 below is 64 MiB.
  EXPECT_EQ(file_cap, 52428800u);
  struct Case {
    const char* name;
    peer::ScriptedFault reply;
    DownloadUse use;
    bool written;
  } cases[] = {
      {"a 64 MiB avatar", huge(64 << 20), DownloadUse::kPicture, false},
      {"a picture one byte over, no length given", unsized(picture_cap + 1), DownloadUse::kPicture, false},
      {"a picture at its cap, no length given", unsized(picture_cap), DownloadUse::kPicture, true},
      {"a file one byte over its cap", huge(file_cap + 1), DownloadUse::kFile, false},
      {"a file larger than a picture may be", unsized(picture_cap + 1), DownloadUse::kFile, true},
  };
  // Each case clears the previous fault, marks its own reply as a media reply and recreates the
  // got folder, so the file count sees only this case. A body exactly at its cap is written, and
  // one byte more is refused whether its length was announced or not. The file cap lets through
  // what the picture cap refuses.
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer_.state().ClearFaults();
    c.reply.media = true;
    peer_.state().AddFault(c.reply);
    fs::remove_all(folder_.path() / "got");
    fs::create_directory(folder_.path() / "got");
    std::wstring target = nbase::UTF8ToUTF16((folder_.path() / "got" / "a.png").string());
    EXPECT_EQ(URLDownload(media_ + avatar_, target, c.use), c.written);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder_.path() / "got")) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, c.written ? 1 : 0);
  }
}

// The caps come from the settings.
TEST_F(UrlDownloadTest, TheCapsAreSettings) {
  ui::ServiceSettings::Instance().picture_download_limit = expected_.size() - 1;
  // The two-argument call is held to the picture cap. It succeeds again below once only that cap
  // reaches the avatar's size, while the file cap is still one byte short.
  EXPECT_FALSE(URLDownload(media_ + avatar_, Target("a.png")));
  EXPECT_FALSE(fs::exists(folder_.path() / "a.png"));
  ui::ServiceSettings::Instance().file_download_limit = expected_.size() - 1;
  EXPECT_FALSE(URLDownload(media_ + avatar_, Target("a.bin"), DownloadUse::kFile));
  EXPECT_FALSE(fs::exists(folder_.path() / "a.bin"));
  ui::ServiceSettings::Instance().picture_download_limit = expected_.size();
  EXPECT_TRUE(URLDownload(media_ + avatar_, Target("a.png")));
  EXPECT_EQ(orv_test::ReadWholeFile(folder_.path() / "a.png"), expected_);
}

TEST_F(UrlDownloadTest, MediaAddressesRelativeAndAbsolute) {
  struct Case {
    const char* name;
    std::string address;
    std::string expected;
  } cases[] = {
      {"relative", "/upload/a.png", baseUrl + "/upload/a.png"},
      {"relative holding https", "/upload/https.png", baseUrl + "/upload/https.png"},
      {"absolute https", "https://cdn.example.com/a.png", "https://cdn.example.com/a.png"},
      {"absolute http", "http://cdn.example.com/a.png", "http://cdn.example.com/a.png"},
      {"scheme in capitals", "HTTPS://cdn.example.com/a.png", "HTTPS://cdn.example.com/a.png"},
  };
  // A leading http or https scheme, in any letter case, keeps the address as given; anything else,
  // even a path containing https, is joined to baseUrl.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FullMediaUrl(c.address), c.expected);
  }
}

TEST_F(UrlDownloadTest, HeadImagesAreCachedUnderADigestName) {
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  // The head-image cache lives under XDG_DATA_HOME, pointed here at the temp folder and restored
  // at the end.
  setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);

  fs::path relative = EnsureHeadImage(nbase::UTF8ToUTF16(avatar_));
  EXPECT_EQ(relative, GetHeadImagePath(avatar_));
  // The cached name is the Md5HexUpper text of the address plus .jpg, in a folder named Head, and
  // the returned path equals GetHeadImagePath of the same address.
  EXPECT_EQ(relative.filename().string(), Md5HexUpper(avatar_) + ".jpg");
  EXPECT_EQ(relative.parent_path().filename(), "Head");
  EXPECT_EQ(orv_test::ReadWholeFile(relative), expected_);

  std::string absolute = media_ + avatar_;
  fs::path cached = EnsureHeadImage(nbase::UTF8ToUTF16(absolute));
  EXPECT_EQ(orv_test::ReadWholeFile(cached), expected_);

  // A contact's avatar never becomes the sign-in window's picture.
  std::error_code error;
  fs::create_directories(GetLoginHeadImagePath().parent_path(), error);
  // The sign-in picture is removed first, so its absence afterwards shows the contact call did not
  // write it.
  fs::remove(GetLoginHeadImagePath(), error);
  fs::path by_contact = EnsureHeadImage(L"10086", nbase::UTF8ToUTF16(avatar_));
  // With a contact id given, the file name comes from the id, not from the address.
  EXPECT_EQ(by_contact.filename().string(), Md5HexUpper("10086") + ".jpg");
  EXPECT_EQ(orv_test::ReadWholeFile(by_contact), expected_);
  EXPECT_FALSE(fs::exists(GetLoginHeadImagePath()));

  if (old) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
