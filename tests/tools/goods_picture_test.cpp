#include "tools/goods_picture.h"

#include <gtest/gtest.h>

#include <memory>

#include "framework/base/string_util.h"
#include "framework/ui/control.h"
#include "framework/ui/test_driver.h"
#include "tools/goods_test_util.h"
#include "tools/order_status.h"
#include "tools/tools_road.h"

namespace {

using goods_test::CountMediaRequests;
using goods_test::PeerAgentTest;
using goods_test::WaitForTools;

TEST(OrderStatusTest, TextsOfEveryCode) {
  const wchar_t* expected[] = {L"已取消", L"待付款",  L"已付款", L"已发货", L"已收货",
                               L"退货退款", L"已评价", L"已完成", L"已退款"};
  for (int code = 0; code < 9; ++code) EXPECT_EQ(OrderStatus(code), expected[code]) << code;
  for (int code : {-1, 9, 100}) EXPECT_EQ(OrderStatus(code), L"") << code;
}

class GoodsPictureTest : public PeerAgentTest {};

TEST_F(GoodsPictureTest, NamesStayInTheFolderAndTellAddressesApart) {
  struct Case {
    const char* name;
    const char* address;
    const char* extension;  // of the copy's file name
  } cases[] = {
      {"relative png", "/images/goods/g1_1.png", ".png"},
      {"upper-case kind", "/a/PIC.JPG", ".jpg"},
      {"query after the kind", "https://cdn.example/p/x.webp?size=200#top", ".webp"},
      {"no picture kind", "/a/run.sh", ""},
      {"no extension", "/a/picture", ""},
      {"climbing out", "../../../../etc/passwd", ""},
      {"only dots", "..", ""},
      {"backslashes", "..\\..\\x.png", ".png"},
      {"slash at the end", "/a/b/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::path file = GoodsPictureFile(c.address);
    EXPECT_EQ(file.parent_path(), OrderFolder());
    EXPECT_EQ(file.extension().string(), c.extension);
    EXPECT_EQ(file.stem().string().size(), 32u);
  }
  // Two goods whose addresses end alike keep their own copies.
  EXPECT_NE(GoodsPictureFile("/images/a/cover.png"), GoodsPictureFile("/images/b/cover.png"));
  EXPECT_TRUE(GoodsPictureFile("").empty());
}

TEST_F(GoodsPictureTest, FetchesOnlyWhatIsMissingAndOnce) {
  const std::string address = "/images/goods/g1_1.png";
  int called = 0;
  bool result = false;
  auto done = [&](bool ok) {
    ++called;
    result = ok;
  };
  // Two requests while the first download runs share it.
  EXPECT_EQ(RequestGoodsPicture(address, done), GoodsPictureState::kFetching);
  EXPECT_EQ(RequestGoodsPicture(address, done), GoodsPictureState::kFetching);
  ASSERT_TRUE(WaitForTools());
  EXPECT_EQ(called, 2);
  EXPECT_TRUE(result);
  EXPECT_TRUE(std::filesystem::is_regular_file(GoodsPictureFile(address)));
  EXPECT_EQ(CountMediaRequests(peer_, "/g1_1.png"), 1u);

  // Once there, it is never fetched again.
  EXPECT_EQ(RequestGoodsPicture(address, done), GoodsPictureState::kReady);
  ASSERT_TRUE(WaitForTools());
  EXPECT_EQ(called, 2);
  EXPECT_EQ(CountMediaRequests(peer_, "/g1_1.png"), 1u);

  // An empty address is no picture and reaches nobody.
  std::size_t before = peer_.state().Requests().size();
  EXPECT_EQ(RequestGoodsPicture("", done), GoodsPictureState::kNone);
  ASSERT_TRUE(WaitForTools());
  EXPECT_EQ(peer_.state().Requests().size(), before);
  EXPECT_EQ(called, 2);
}

TEST_F(GoodsPictureTest, ShownPictureOrOverdue) {
  struct Case {
    const char* name;
    std::string address;
    bool found;
  } cases[] = {
      {"relative address on the media server", "/images/goods/g2_1.png", true},
      {"absolute https address", peer_.media_base_url() + "/images/goods/g3_2.png", true},
      {"missing on the server", "/images/goods/none.png", false},
      {"unreachable host", "https://127.0.0.1:1/x.png", false},
      {"empty address", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = std::make_unique<ui::Control>();
    ShowGoodsPicture(picture.get(), c.address);
    ASSERT_TRUE(WaitForTools());
    std::filesystem::path expected = c.found ? GoodsPictureFile(c.address) : OverduePicturePath();
    EXPECT_EQ(picture->GetBkImage(), nbase::UTF8ToUTF16(expected.u8string()));
  }
}

TEST_F(GoodsPictureTest, DestroyedControlMissesItsPicture) {
  auto picture = std::make_unique<ui::Control>();
  ShowGoodsPicture(picture.get(), "/images/goods/g4_1.png");
  picture.reset();
  // The download still completes; its reply finds no control to touch.
  ASSERT_TRUE(WaitForTools());
  EXPECT_TRUE(std::filesystem::is_regular_file(GoodsPictureFile("/images/goods/g4_1.png")));
}

}  // namespace

namespace {

TEST_F(GoodsPictureTest, StoppingTheRoadsCancelsADownloadAndDropsWhatWaits) {
  // The media server keeps the first picture's transfer silent for ever.
  peer::ScriptedFault hold{peer::ReplyFault::kHoldOpen, "/lumora/images/goods/g5_1.png"};
  hold.media = true;
  peer_.state().AddFault(hold);
  // Shared with the callbacks: a test that stops early leaves them queued,
  // and they run in a later test's loop.
  auto results = std::make_shared<std::vector<bool>>();
  auto done = [results](bool ok) { results->push_back(ok); };
  ASSERT_EQ(RequestGoodsPicture("/images/goods/g5_1.png", done), GoodsPictureState::kFetching);
  ASSERT_EQ(RequestGoodsPicture("/images/goods/g6_1.png", done), GoodsPictureState::kFetching);
  // Against a hang only: the transfer starts on a worker.
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return CountMediaRequests(peer_, "/g5_1.png") == 1; },
                                       std::chrono::seconds(60)));
  // The held transfer ends at once instead of at its stall limit; the
  // waiting one never starts. Both callers hear that there is no copy.
  EXPECT_TRUE(StopToolsRoads(std::chrono::seconds(10)));
  EXPECT_FALSE(std::filesystem::exists(GoodsPictureFile("/images/goods/g5_1.png")));
  ASSERT_TRUE(WaitForTools());
  EXPECT_EQ(*results, (std::vector<bool>{false, false}));
  EXPECT_EQ(CountMediaRequests(peer_, "/g6_1.png"), 0u);
  // The roads take work again.
  EXPECT_EQ(RequestGoodsPicture("/images/goods/g6_1.png", done), GoodsPictureState::kFetching);
  ASSERT_TRUE(WaitForTools());
  EXPECT_EQ(*results, (std::vector<bool>{false, false, true}));
}

}  // namespace
