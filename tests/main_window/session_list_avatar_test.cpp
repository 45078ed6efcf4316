// Head pictures of sessions fetched from the service host's media server.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/app_context.h"
#include "core/head_image.h"
#include "core/image_util.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/test_driver.h"
#include "main_window/head_image_fetcher.h"
#include "main_window/session_list_test_util.h"
#include "main_window/session_order.h"
#include "main_window/session_row.h"
#include "peer/peer_host.h"

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteAll(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

int TemporaryFiles(const fs::path& folder) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    count += entry.path().filename().string().rfind("temp-", 0) == 0 ? 1 : 0;
  }
  return count;
}

class SessionAvatarTest : public main_window_test::SessionListTest {
 protected:
  void SetUp() override {
    SessionListTest::SetUp();
    ASSERT_TRUE(peer_.Start(peer::PeerOptions{}));
    saved_ = ui::ServiceSettings::Instance();
    ui::ServiceSettings::Instance().ca_file = peer_.ca_file().string();
    ui::ServiceSettings::Instance().media_port = peer_.media_port();
    SetServerHost("127.0.0.1");
    avatar_ = peer_.state().Agents().front().avatar;
    media_ = peer_.data_dir() / "media";
    expected_ = ReadAll(media_ / avatar_.substr(1));
    ASSERT_FALSE(expected_.empty());
    for (const wchar_t* id : {L"2001", L"2002", L"2003", L"2004", L"2005"}) AddContact(id, "ca");
    LoadSessions();
    list_->CreateRows();
  }
  void TearDown() override {
    SessionListTest::TearDown();
    peer_.Stop();
    ui::ServiceSettings::Instance() = saved_;
    SetServerHost(serviceHost);
  }

  // Asks for the avatar and waits until the fetch is back.
  ui::SessionInfo* Fetch(const std::wstring& id, const std::string& address) {
    list_->GetHeadImageFile(address, ui::FindSession(sessions_, id));
    EXPECT_TRUE(ui::TestDriver::RunUntil([this] { return list_->PendingHeadImages() == 0; },
                                         std::chrono::milliseconds(20000)));
    return ui::FindSession(sessions_, id);
  }
  std::wstring RowPicture(const std::wstring& id) {
    return ui::SessionList::FindRow(window_->tourist, id)->FindSubControl(ui::kRowPicture)->GetBkImage();
  }

  peer::PeerHost peer_;
  ui::ServiceSettings saved_;
  std::string avatar_, expected_;
  fs::path media_;
};

TEST_F(SessionAvatarTest, OneDownloadPerAvatarShownByTheRowsOnceItArrives) {
  const fs::path cache = GetHeadImagePath("2001");
  const std::wstring fallback = nbase::UTF8ToUTF16(ui::DefaultHeadImagePath().string());
  list_->GetHeadImageFile(avatar_, ui::FindSession(sessions_, L"2001"));
  // Until the picture is there the session shows the default one.
  EXPECT_EQ(ui::FindSession(sessions_, L"2001")->headPath, fallback);
  EXPECT_EQ(list_->PendingHeadImages(), 1u);
  // Asked again while the fetch runs: still one download.
  list_->GetHeadImageFile(avatar_, ui::FindSession(sessions_, L"2001"));
  ui::SessionInfo* session = Fetch(L"2001", avatar_);
  EXPECT_EQ(session->headPath, nbase::UTF8ToUTF16(cache.string()));
  EXPECT_EQ(ReadAll(cache), expected_);
  EXPECT_EQ(RowPicture(L"2001"), session->headPath);
  EXPECT_EQ(peer_.state().CountRequests("/lumora" + avatar_), 1u);
  // The same address while the file is there: no download.
  Fetch(L"2001", avatar_);
  EXPECT_EQ(peer_.state().CountRequests("/lumora" + avatar_), 1u);
  // A profile with that address plus a query does not fetch either.
  list_->UpdateSessionProfile(L"客户", avatar_ + "?v=2", ui::FindSession(sessions_, L"2001"));
  EXPECT_EQ(list_->PendingHeadImages(), 0u);
}

TEST_F(SessionAvatarTest, OnlyALeadingHttpOrHttpsMakesAnAddressAbsolute) {
  // "https" inside a relative path is still a path behind the media address.
  WriteAll(media_ / "https-cdn" / "a.png", expected_);
  EXPECT_EQ(Fetch(L"2002", "/https-cdn/a.png")->headPath, nbase::UTF8ToUTF16(GetHeadImagePath("2002").string()));
  EXPECT_EQ(ReadAll(GetHeadImagePath("2002")), expected_);
  // A scheme in capitals is absolute.
  std::string upper = peer_.media_base_url() + avatar_;
  upper.replace(0, 5, "HTTPS");
  Fetch(L"2003", upper);
  EXPECT_EQ(ReadAll(GetHeadImagePath("2003")), expected_);
}

TEST_F(SessionAvatarTest, ADownloadThatIsNoPictureIsConvertedThroughAFileOfItsOwn) {
  const fs::path head_folder = GetHeadImagePath("2004").parent_path();
  // A picture left under the fixed name an older client converted through
  // must not become this customer's picture.
  ASSERT_TRUE(main_window_test::WriteHeadPicture(head_folder / "temp.jpg", 0xFF0000, "X"));
  std::string ppm = "P6\n4 4\n255\n" + std::string(4 * 4 * 3, '\x40');
  WriteAll(media_ / "heads" / "p.ppm", ppm);
  ui::SessionInfo* session = Fetch(L"2004", "/heads/p.ppm");
  EXPECT_EQ(session->headPath, nbase::UTF8ToUTF16(GetHeadImagePath("2004").string()));
  EXPECT_EQ(GetImageType(GetHeadImagePath("2004").string()), 1);  // JPEG
  EXPECT_EQ(TemporaryFiles(head_folder), 0);

  // Bytes that nothing turns into a picture leave the default picture.
  WriteAll(media_ / "heads" / "bad.png", "this is no picture at all");
  session = Fetch(L"2005", "/heads/bad.png");
  EXPECT_EQ(session->headPath, nbase::UTF8ToUTF16(ui::DefaultHeadImagePath().string()));
  EXPECT_FALSE(fs::exists(GetHeadImagePath("2005")));
  EXPECT_EQ(TemporaryFiles(head_folder), 0);
}

}  // namespace
