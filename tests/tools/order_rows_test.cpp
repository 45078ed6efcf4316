/*
 * Checks the order list row and the order details row, each built from an OrderRecord and placed
 * in a RowsWindow's list. Order() fills the record and Goods() makes its goods lines; each test
 * adds a row, calls SetOrder and then reads named sub-controls. Most tests pump the UI loop after
 * filling so the row is laid out before sizes are read. The cases cover the texts and card data,
 * goods lines that expand and collapse with their heights, detail pages with indicator buttons and
 * logistics lines, orders with no goods, and heights at a 150 % display scale.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ui/doc_screenshot_test_util.h"
#include "framework/base/string_util.h"
#include "framework/ui/button.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/font_table.h"
#include "framework/ui/list_box.h"
#include "framework/ui/tab_box.h"
#include "framework/ui/test_driver.h"
#include "tools/detailed_order_item_ui.h"
#include "tools/goods_picture.h"
#include "tools/goods_test_util.h"
#include "tools/order_list_item_ui.h"

namespace {

using goods_test::PeerAgentTest;
using goods_test::RowsWindow;
using goods_test::WaitForTools;

// Prices come from the index, so each goods line can be told apart: index 2 gives market price
// 20.00, coupon 1.00 and current price 19.00, which is what the second details page shows further
// down.
GoodsRecord Goods(int index) {
  GoodsRecord goods;
  goods.images = "/images/goods/g" + std::to_string(index) + "_1.png";
  goods.title = "商品" + std::to_string(index);
  goods.params = "规格" + std::to_string(index);
  goods.marketPrice = std::to_string(10 * index) + ".00";
  goods.couponAmount = "1.00";
  goods.currentPrice = std::to_string(10 * index - 1) + ".00";
  return goods;
}

// The order's fields are fixed and do not depend on its goods: orderAmount stays 57.00 for any
// goods_lines. firstGoods is set only when there is at least one line, so Order(0) leaves it
// default-constructed.
OrderRecord Order(int goods_lines) {
  OrderRecord order;
  order.statusText = L"已发货";
  order.addDate = "2026-12-03 14:05:00";
  order.payDate = "2026-12-03 14:06:00";
  order.orderNo = "202612030001";
  order.orderAmount = "57.00";
  order.cardJson = "{\"orderNo\":\"202612030001\"}";
  for (int i = 1; i <= goods_lines; ++i) order.goods.push_back(Goods(i));
  if (!order.goods.empty()) order.firstGoods = order.goods.front();
  return order;
}

// The window is made after the peer agent's setup and destroyed before its teardown. The driver
// keeps window_ as its target for clicks and screenshots.
class OrderRowsTest : public PeerAgentTest {
 protected:
  void SetUp() override {
    PeerAgentTest::SetUp();
    window_ = new RowsWindow;
    driver_ = std::make_unique<ui::TestDriver>(window_);
  }
  // Destroy is followed by one Pump so the loop runs after the window goes and before the base
  // fixture tears down.
  void TearDown() override {
    window_->Destroy();
    ui::TestDriver::Pump();
    PeerAgentTest::TearDown();
  }

  // The row joins the list before SetOrder fills it, and the Pump after filling lets layout run
  // before the caller reads heights or positions.
  ui::OrderListItemUI* AddOrder(const OrderRecord& order) {
    auto* row = new ui::OrderListItemUI;
    window_->list->Add(row);
    row->SetOrder(order.goods, order);
    ui::TestDriver::Pump();
    return row;
  }
  // Returns null if the row is not a Box or has no ListBox named good_list_info; callers
  // dereference it directly.
  static ui::ListBox* GoodsList(ui::Control* row) {
    return dynamic_cast<ui::ListBox*>(dynamic_cast<ui::Box*>(row)->FindSubControl(L"good_list_info"));
  }
  static ui::Control* Sub(ui::Control* row, const wchar_t* name) {
    return dynamic_cast<ui::Box*>(row)->FindSubControl(name);
  }

  RowsWindow* window_ = nullptr;
  std::unique_ptr<ui::TestDriver> driver_;
};

TEST_F(OrderRowsTest, OrderRowShowsTheOrderAndCarriesItsCard) {
  OrderRecord order = Order(1);
  ui::OrderListItemUI* row = AddOrder(order);
  const struct {
    const wchar_t* name;
    const wchar_t* text;
  } expected[] = {
      {L"order_status", L"已发货"},       {L"order_time", L"2026-12-03 14:05:00"},
      {L"payment_time", L"2026-12-03 14:06:00"}, {L"order_no", L"202612030001"},
      {L"order_amount", L"57.00"},
  };
  for (const auto& e : expected) EXPECT_EQ(Sub(row, e.name)->GetText(), e.text) << e.name;
  EXPECT_EQ(Sub(row, L"send_order")->GetUTF8DataID(), order.cardJson);
  // One goods line: no expand button, and the body keeps its template height.
  EXPECT_FALSE(Sub(row, L"btn_expand")->IsVisible());
  EXPECT_FALSE(Sub(row, L"expand")->IsVisible());
  // 249 is the body's height when the order has a single goods line.
  EXPECT_EQ(Sub(row, L"order_item")->GetFixedHeight(), 249);
  ASSERT_EQ(GoodsList(row)->GetCount(), 1u);
  ui::Box* goods = dynamic_cast<ui::Box*>(GoodsList(row)->GetItemAt(0));
  EXPECT_EQ(goods->FindSubControl(L"goods_title")->GetText(), L"商品1");
  EXPECT_EQ(goods->FindSubControl(L"goods_params")->GetText(), L"规格1");
  EXPECT_EQ(goods->FindSubControl(L"goods_amount")->GetText(), L"10.00");
  // The goods image is checked only after WaitForTools succeeds. It is compared with the local
  // file that GoodsPictureFile gives for the image address.
  ASSERT_TRUE(WaitForTools());
  EXPECT_EQ(goods->FindSubControl(L"goods_image")->GetBkImage(),
            nbase::UTF8ToUTF16(GoodsPictureFile(order.goods[0].images).u8string()));
}

// Collapsed, only the first of three goods lines is listed and the body is 275 tall.
TEST_F(OrderRowsTest, ThreeGoodsLinesExpandAndCollapse) {
  ui::OrderListItemUI* row = AddOrder(Order(3));
  ui::Control* body = Sub(row, L"order_item");
  ui::Control* button = Sub(row, L"btn_expand");
  EXPECT_TRUE(button->IsVisible());
  EXPECT_EQ(body->GetFixedHeight(), 275);
  EXPECT_EQ(GoodsList(row)->GetCount(), 1u);

  // Each click toggles the row. Expanded: three rows, list 3 x 70 = 210, body 275 + 2 x 70 = 415,
  // and the button reads 折叠 with the up arrow. Collapsed: back to one row, 70 and 275.
  struct Step {
    const wchar_t* text;
    const wchar_t* image;
    std::size_t rows;
    int list_height;
    int body_height;
  } steps[] = {
      {L"折叠", L"ward_up.png", 3, 210, 415},
      {L"展开", L"ward_down.png", 1, 70, 275},
      {L"折叠", L"ward_up.png", 3, 210, 415},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(step.text));
    ASSERT_TRUE(driver_->Click(button));
    ui::TestDriver::Pump();
    EXPECT_EQ(button->GetText(), step.text);
    EXPECT_NE(button->GetBkImage().find(step.image), std::wstring::npos);
    EXPECT_EQ(GoodsList(row)->GetCount(), step.rows);
    EXPECT_EQ(GoodsList(row)->GetFixedHeight(), step.list_height);
    EXPECT_EQ(body->GetFixedHeight(), step.body_height);
    // The list gives the row the room its body now takes.
    EXPECT_GE(row->GetPos().GetHeight(), step.body_height);
  }
  // After the last step the row is expanded, so a third goods row exists to read.
  ui::Box* third = dynamic_cast<ui::Box*>(GoodsList(row)->GetItemAt(2));
  EXPECT_EQ(third->FindSubControl(L"goods_title")->GetText(), L"商品3");
  ASSERT_TRUE(WaitForTools());
  ui::TestDriver::Pump();
  // The screenshot is taken after the tools wait and a further Pump.
  ASSERT_TRUE(kit_test::SaveDocScreenshot(*driver_, "order-rows.png"));
}

TEST_F(OrderRowsTest, OrderWithoutGoodsHasNoGoodsRowNorExpandButton) {
  ui::OrderListItemUI* row = AddOrder(Order(0));
  EXPECT_EQ(GoodsList(row)->GetCount(), 0u);
  EXPECT_FALSE(Sub(row, L"btn_expand")->IsVisible());
  EXPECT_EQ(Sub(row, L"order_no")->GetText(), L"202612030001");
}

TEST_F(OrderRowsTest, DetailsPagesButtonsAndLogistics) {
  OrderRecord order = Order(3);
  // The address fields go straight into the consignee, phone and two address labels checked below.
  order.address = {L"张小明", L"13800000000", L"浙江省 杭州市 西湖区", L"文三路 100 号"};
  order.totalText = L"57.00";
  auto* details = new ui::DetailedOrderItemUI;
  window_->list->Add(details);
  // The first logistics entry is empty and is shown as 暂无物流信息; the second keeps its text.
  details->SetOrder(order, order.goods, {L"", L"已揽收"});
  ui::TestDriver::Pump();

  EXPECT_EQ(Sub(details, L"consignee")->GetText(), L"张小明");
  EXPECT_EQ(Sub(details, L"phone_number")->GetText(), L"13800000000");
  EXPECT_EQ(Sub(details, L"rc_address")->GetText(), L"浙江省 杭州市 西湖区");
  EXPECT_EQ(Sub(details, L"dt_address")->GetText(), L"文三路 100 号");
  EXPECT_EQ(Sub(details, L"total_price")->GetText(), L"57.00");

  auto* pages = dynamic_cast<ui::TabBox*>(Sub(details, L"good_list_info_"));
  auto* indicators = dynamic_cast<ui::Box*>(Sub(details, L"indicator_box"));
  // There is one page per goods line and one numbered indicator per page. The indicator box is 90
  // wide for three buttons, each 20 wide.
  ASSERT_EQ(pages->GetCount(), 3u);
  EXPECT_EQ(pages->GetCurSel(), 0);
  ASSERT_EQ(indicators->GetCount(), 3u);
  EXPECT_EQ(indicators->GetFixedWidth(), 90);
  for (std::size_t i = 0; i < 3; ++i) {
    ui::Control* button = indicators->GetItemAt(i);
    EXPECT_EQ(button->GetName(), L"indicator_btn");
    EXPECT_EQ(button->GetText(), std::to_wstring(i + 1));
    EXPECT_EQ(button->GetFixedWidth(), 20);
    // The indicator of the shown page is coloured indicators_2 and all the others indicators_1.
    EXPECT_EQ(button->GetBkColor(), i == 0 ? L"indicators_2" : L"indicators_1");
  }
  ui::Box* page = dynamic_cast<ui::Box*>(pages->GetItemAt(1));
  EXPECT_EQ(page->FindSubControl(L"discount")->GetText(), L"1.00");
  EXPECT_EQ(page->FindSubControl(L"current_price")->GetText(), L"19.00");

  // Clicking the third indicator shows page 2 and moves the current colour to that indicator.
  ASSERT_TRUE(driver_->Click(indicators->GetItemAt(2)));
  EXPECT_EQ(pages->GetCurSel(), 2);
  EXPECT_EQ(details->GetShownPage(), 2);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(indicators->GetItemAt(i)->GetBkColor(), i == 2 ? L"indicators_2" : L"indicators_1");
  }
  // Indexes outside the pages change nothing.
  for (int index : {-1, 3}) details->SelectPage(index);
  EXPECT_EQ(pages->GetCurSel(), 2);

  auto* logistics = dynamic_cast<ui::ListBox*>(Sub(details, L"logistics_list"));
  ASSERT_EQ(logistics->GetCount(), 2u);
  EXPECT_EQ(dynamic_cast<ui::Box*>(logistics->GetItemAt(0))->FindSubControl(L"logistics_list_item")->GetText(),
            L"暂无物流信息");
  EXPECT_EQ(dynamic_cast<ui::Box*>(logistics->GetItemAt(1))->FindSubControl(L"logistics_list_item")->GetText(),
            L"已揽收");
}

// With no goods there are no pages or indicators, and the indicator box width drops to 0. No Pump
// runs before these checks.
TEST_F(OrderRowsTest, DetailsWithoutGoodsHaveNoPagesNorButtons) {
  auto* details = new ui::DetailedOrderItemUI;
  window_->list->Add(details);
  details->SetOrder(Order(0), {}, {L""});
  EXPECT_EQ(dynamic_cast<ui::Box*>(Sub(details, L"good_list_info_"))->GetCount(), 0u);
  EXPECT_EQ(dynamic_cast<ui::Box*>(Sub(details, L"indicator_box"))->GetCount(), 0u);
  EXPECT_EQ(Sub(details, L"indicator_box")->GetFixedWidth(), 0);
}

}  // namespace

namespace {

TEST_F(OrderRowsTest, HeightsFollowTheDisplayScale) {
  ui::DpiManager* dpi = ui::DpiManager::GetInstance();
  // The earlier scale is put back and the font table cleared again at the end, so later tests see
  // unscaled sizes.
  const int saved = dpi->GetScale();
  ASSERT_TRUE(dpi->SetScale(150));
  ui::FontTable::Instance().Clear();
  auto* row = new ui::OrderListItemUI;
  window_->list->Add(row);
  row->SetOrder(Order(3).goods, Order(3));
  ui::Control* body = Sub(row, L"order_item");
  // 275, 70 x 3 + 205 and 70 x 3 at 150 %, rounded as MulDiv rounds.
  EXPECT_EQ(body->GetFixedHeight(), 413);
  // ToggleExpand is called directly, with no click. The list becomes 210 x 1.5 = 315 and the body
  // 415 x 1.5 = 622.5, rounded to 623.
  row->ToggleExpand();
  EXPECT_EQ(body->GetFixedHeight(), 623);
  EXPECT_EQ(GoodsList(row)->GetFixedHeight(), 315);
  auto* details = new ui::DetailedOrderItemUI;
  window_->list->Add(details);
  details->SetOrder(Order(3), Order(3).goods, {L""});
  // 135 is the unscaled 90 times 1.5.
  EXPECT_EQ(Sub(details, L"indicator_box")->GetFixedWidth(), 135);
  dpi->SetScale(saved);
  ui::FontTable::Instance().Clear();
  ASSERT_TRUE(WaitForTools());
}

}  // namespace
