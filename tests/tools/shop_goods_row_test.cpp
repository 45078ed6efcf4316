/*
 * Checks the shop goods row, whose picture carousel has one page and one dot per comma-separated
 * piece of the images field. SplitGoodsPictures is compared with the expected pieces before Fill
 * builds a row from the same text. NextPicture and ShowPicture then move the shown page, and the
 * current dot's colour moves with it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/base/string_util.h"
#include "framework/ui/tab_box.h"
#include "framework/ui/test_driver.h"
#include "tools/goods_picture.h"
#include "tools/goods_test_util.h"
#include "tools/shop_goods_list_item_ui.h"

namespace {

using goods_test::PeerAgentTest;
using goods_test::RowsWindow;
using goods_test::WaitForTools;

class ShopGoodsRowTest : public PeerAgentTest {
 protected:
  void SetUp() override {
    PeerAgentTest::SetUp();
    window_ = new RowsWindow;
  }
  void TearDown() override {
    window_->Destroy();
    ui::TestDriver::Pump();
    PeerAgentTest::TearDown();
  }
  // The name, price and inventory are fixed, so only the images text varies between rows.
  ui::ShopGoodsListItemUI* Fill(const std::string& images) {
    ShopGoodsRecord goods;
    goods.name = "收纳盒";
    goods.images = images;
    goods.marketPrice = "39.9";
    goods.inventory = 70;
    auto* row = new ui::ShopGoodsListItemUI;
    window_->list->Add(row);
    row->SetGoods(goods);
    return row;
  }
  static ui::TabBox* Carousel(ui::ShopGoodsListItemUI* row) {
    return dynamic_cast<ui::TabBox*>(row->FindSubControl(L"carousel"));
  }
  // Returns the dots' background colours in dot order.
  static std::vector<std::wstring> Colours(ui::ShopGoodsListItemUI* row) {
    std::vector<std::wstring> colours;
    for (ui::Control* dot : row->GetDotButtons()) colours.push_back(dot->GetBkColor());
    return colours;
  }

  RowsWindow* window_ = nullptr;
};

TEST_F(ShopGoodsRowTest, OnePagePerPieceAndADotEachTheFirstCurrent) {
  struct Case {
    const char* name;
    std::string images;
    std::vector<std::string> pieces;
  } cases[] = {
      {"three addresses", "a/1.jpg,b/2.jpg,c/3.jpg", {"a/1.jpg", "b/2.jpg", "c/3.jpg"}},
      {"empty", "", {""}},
      {"a trailing comma", "/images/goods/g1_1.png,", {"/images/goods/g1_1.png", ""}},
      {"two commas", ",,", {"", "", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pieces = SplitGoodsPictures(nbase::UTF8ToUTF16(c.images), L",");
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(pieces[i].address, c.pieces[i]);
      EXPECT_EQ(pieces[i].file.empty(), c.pieces[i].empty());
    }
    ui::ShopGoodsListItemUI* row = Fill(c.images);
    const int n = static_cast<int>(c.pieces.size());
    EXPECT_EQ(static_cast<int>(Carousel(row)->GetCount()), n);
    EXPECT_EQ(Carousel(row)->GetCurSel(), 0);
    EXPECT_EQ(row->GetShownIndex(), 0);
    std::vector<std::wstring> expected(static_cast<std::size_t>(n), L"indicators_1");
    // The first dot is indicators_3 and every other dot indicators_1. The dot box is 20 wide per
    // piece, so three pieces give 60.
    expected[0] = L"indicators_3";
    EXPECT_EQ(Colours(row), expected);
    EXPECT_EQ(row->FindSubControl(L"indicator_box")->GetFixedWidth(), 20 * n);
    EXPECT_EQ(row->FindSubControl(L"order_name")->GetText(), L"收纳盒");
    EXPECT_EQ(row->FindSubControl(L"market_price")->GetText(), L"39.9");
    EXPECT_EQ(row->FindSubControl(L"inventory_amount")->GetText(), L"70");
  }
  ASSERT_TRUE(WaitForTools());
}

TEST_F(ShopGoodsRowTest, TicksGoRoundAndDotsJumpWithinThePictures) {
  ui::ShopGoodsListItemUI* row = Fill("a/1.jpg,b/2.jpg,c/3.jpg");
  // The timer's body, three times: the second, the third, the first again.
  for (int expected : {1, 2, 0}) {
    row->NextPicture();
    EXPECT_EQ(row->GetShownIndex(), expected);
    EXPECT_EQ(Carousel(row)->GetCurSel(), expected);
    EXPECT_EQ(Colours(row)[static_cast<std::size_t>(expected)], L"indicators_3");
  }
  EXPECT_TRUE(row->ShowPicture(2));
  EXPECT_EQ(row->GetShownIndex(), 2);
  // ShowPicture returns true for -1 and 3 as well, but the shown index stays at 2 and the dots
  // still mark the third picture.
  for (int outside : {-1, 3}) {
    EXPECT_TRUE(row->ShowPicture(outside));
    EXPECT_EQ(row->GetShownIndex(), 2);
  }
  EXPECT_EQ(Colours(row), (std::vector<std::wstring>{L"indicators_1", L"indicators_1", L"indicators_3"}));
  ASSERT_TRUE(WaitForTools());
}

}  // namespace
