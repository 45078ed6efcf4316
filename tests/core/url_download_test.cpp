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
    saved_settings_ = ui::ServiceSettings::Instance();
    ui::ServiceSettings::Instance().ca_file = peer_.ca_file().string();
    ui::ServiceSettings::Instance().media_port = peer_.media_port();
    SetServerHost("127.0.0.1");
    media_ = peer_.media_base_url();
    avatar_ = peer_.state().Agents().front().avatar;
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
    std::ofstream(folder_.path() / "keep.png", std::ios::binary) << "old";
    EXPECT_FALSE(URLDownload(url, Target("keep.png")));
    EXPECT_EQ(orv_test::ReadWholeFile(folder_.path() / "keep.png"), "old");
  }
  int files = 0;
  for (const auto& entry : fs::directory_iterator(folder_.path())) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 1);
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FullMediaUrl(c.address), c.expected);
  }
}

TEST_F(UrlDownloadTest, HeadImagesAreCachedUnderADigestName) {
  const char* old = std::getenv("XDG_DATA_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_DATA_HOME", folder_.path().c_str(), 1);

  fs::path relative = EnsureHeadImage(nbase::UTF8ToUTF16(avatar_));
  EXPECT_EQ(relative, GetHeadImagePath(avatar_));
  EXPECT_EQ(relative.filename().string(), Md5HexUpper(avatar_) + ".jpg");
  EXPECT_EQ(relative.parent_path().filename(), "Head");
  EXPECT_EQ(orv_test::ReadWholeFile(relative), expected_);

  std::string absolute = media_ + avatar_;
  fs::path cached = EnsureHeadImage(nbase::UTF8ToUTF16(absolute));
  EXPECT_EQ(orv_test::ReadWholeFile(cached), expected_);

  fs::path by_contact = EnsureHeadImage(L"10086", nbase::UTF8ToUTF16(avatar_));
  EXPECT_EQ(by_contact.filename().string(), Md5HexUpper("10086") + ".jpg");
  EXPECT_EQ(orv_test::ReadWholeFile(by_contact), expected_);

  if (old) {
    setenv("XDG_DATA_HOME", saved.c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
}

}  // namespace
