#include "framework/ui/doc_screenshot_test_util.h"
#include "tools/order_info_wnd.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "framework/base/sanitizer_slowdown.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/tab_box.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window_host.h"
#include "tools/detailed_order_item_ui.h"
#include "tools/goods_test_util.h"
#include "tools/order_reply.h"
#include "tools/tools_road.h"

namespace {

using goods_test::PeerAgentTest;
using goods_test::ScopedCommaDecimalLocale;
using goods_test::WaitForTools;

// The path the service host matches scripted faults and counts requests on.
constexpr const char* kOrderPath = "/lumora/mall/kefu/getOrderInChat";
// The order number the service host answers with three goods lines.
constexpr const char* kThreeLines = "202612010001100";

class OrderInfoWndTest : public PeerAgentTest {
 protected:
  void TearDown() override {
    // Every window is destroyed before the base TearDown waits for the roads, so no window
    // outlives the test.
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
    PeerAgentTest::TearDown();
  }

  // Opens the window for the number and waits for the service's answer.
  ui::OrderInfoWnd* OpenAndLoad(const std::wstring& order_no) {
    ui::OrderInfoWnd* wnd = ui::OrderInfoWnd::Open(order_no);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    // The null is returned for the caller to check.
    EXPECT_NE(wnd, nullptr);
    if (!wnd) return nullptr;
    EXPECT_TRUE(WaitForTools());
    EXPECT_FALSE(wnd->IsLoading());
    ui::TestDriver::Pump();
    return wnd;
  }
  static ui::DetailedOrderItemUI* Details(ui::OrderInfoWnd* wnd) {
    auto* list = dynamic_cast<ui::ListBox*>(wnd->FindControl(L"order_list_info_"));
    // Null unless the list holds exactly one item, so a missing or doubled block fails the
    // caller's ASSERT_NE.
    return list && list->GetCount() == 1 ? dynamic_cast<ui::DetailedOrderItemUI*>(list->GetItemAt(0)) : nullptr;
  }
  static std::wstring Text(ui::Control* block, const wchar_t* name) {
    ui::Control* control = dynamic_cast<ui::Box*>(block)->FindSubControl(name);
    // "<missing>" differs from any expected text, so an absent control never passes as an empty
    // one.
    return control ? control->GetText() : L"<missing>";
  }
  static std::vector<std::wstring> Logistics(ui::DetailedOrderItemUI* details) {
    std::vector<std::wstring> lines;
    auto* list = dynamic_cast<ui::ListBox*>(details->FindSubControl(L"logistics_list"));
    for (std::size_t i = 0; i < list->GetCount(); ++i) lines.push_back(Text(list->GetItemAt(i), L"logistics_list_item"));
    return lines;
  }
  // Answers the next order request with these raw bytes.
  void AnswerRaw(const std::string& body) {
    peer::ScriptedFault raw{peer::ReplyFault::kRaw, kOrderPath};
    // Content-Length is taken from the body's byte size. times = 1 limits the fault to the next
    // order request only.
    raw.raw_reply = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    raw.times = 1;
    peer_.state().AddFault(raw);
  }
};

TEST_F(OrderInfoWndTest, OpensAsAPopupOfItsOwnCentred) {
  ui::OrderInfoWnd* wnd = ui::OrderInfoWnd::Open(L"202612010001000");
  ASSERT_NE(wnd, nullptr);
  EXPECT_EQ(wnd->GetWindowText(), L"订单详情");
  EXPECT_EQ(wnd->GetStyle(), 0x96C80000u);
  EXPECT_EQ(wnd->GetExStyle(), 0u);
  EXPECT_EQ(wnd->GetOwner(), nullptr);
  EXPECT_FALSE(wnd->IsModalFake());
  EXPECT_TRUE(wnd->IsWindowVisible());
  ui::UiRect rect = wnd->GetWindowPos();
  EXPECT_EQ(rect.GetWidth(), 380);
  EXPECT_EQ(rect.GetHeight(), 570);
  ui::UiRect work = ui::GetHostPlatform()->GetWorkArea();
  // Both centres are compared doubled to avoid halving. The 1 of slack allows for an odd margin:
  // in a work area of 0..1920, a window at 770..1150 sums to 1920 exactly.
  EXPECT_LE(std::abs((rect.left + rect.right) - (work.left + work.right)), 1);
  EXPECT_LE(std::abs((rect.top + rect.bottom) - (work.top + work.bottom)), 1);
  // Each card click opens a window of its own.
  ASSERT_NE(ui::OrderInfoWnd::Open(L"202612010001000"), nullptr);
  ASSERT_TRUE(WaitForTools());
  EXPECT_EQ(peer_.state().CountRequests(kOrderPath), 2u);
}

TEST_F(OrderInfoWndTest, DetailsOfThreeGoodsLinesUnderADecimalCommaLocale) {
  ScopedCommaDecimalLocale comma;
  // The test is skipped, not failed, where localedef could not build the locale.
  if (!comma.Active()) GTEST_SKIP() << "no German locale could be compiled here";
  // The locale really writes commas: the client must not follow it.
  char probe[32];
  std::snprintf(probe, sizeof probe, "%f", 87.5);
  // The probe proves the locale is active: %f prints a comma, so any dot in the texts below comes
  // from the client.
  ASSERT_STREQ(probe, "87,500000");

  ui::OrderInfoWnd* wnd = OpenAndLoad(nbase::UTF8ToUTF16(kThreeLines));
  ui::DetailedOrderItemUI* details = Details(wnd);
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(Text(details, L"consignee"), L"张小明");
  EXPECT_EQ(Text(details, L"phone_number"), L"13800000000");
  EXPECT_EQ(Text(details, L"rc_address"), L"浙江省 杭州市 西湖区");
  EXPECT_EQ(Text(details, L"dt_address"), L"文三路 110 号");
  EXPECT_EQ(Text(details, L"total_price"), L"266.40");
  ASSERT_EQ(details->GetPageCount(), 3);
  auto* pages = dynamic_cast<ui::TabBox*>(details->FindSubControl(L"good_list_info_"));
  const struct {
    const wchar_t* amount;
    const wchar_t* discount;
    const wchar_t* current;
  } expected[] = {
      {L"100", L"12.5", L"87.50"},
      {L"59.90", L"0", L"59.90"},
      {L"129.00", L"10.00", L"119.00"},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ui::Control* page = pages->GetItemAt(i);
    EXPECT_EQ(Text(page, L"goods_amount"), expected[i].amount);
    EXPECT_EQ(Text(page, L"discount"), expected[i].discount);
    EXPECT_EQ(Text(page, L"current_price"), expected[i].current);
  }
  // Only what is known: no logistics information, no invented lines.
  EXPECT_EQ(Logistics(details), std::vector<std::wstring>{L"暂无物流信息"});
  ui::TestDriver driver(wnd);
  ASSERT_TRUE(WaitForTools());
  ui::TestDriver::Pump();
  // Waits and pumps again so any pictures have loaded before the screenshot is saved.
  ASSERT_TRUE(kit_test::SaveDocScreenshot(driver, "order-details.png"));
}

TEST_F(OrderInfoWndTest, OrderNumberTravelsPercentEncoded) {
  // A card's number is a customer's text: it can neither end the request
  // line nor add a query pair or a header.
  const std::string number = "12 34&orderNo=1\r\nX-Evil: 1#?";
  OpenAndLoad(nbase::UTF8ToUTF16(number));
  auto seen = peer_.state().LastRequest(kOrderPath);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->QueryValue("orderNo").value_or(""), number);
  // Each of those bytes goes out as %XX: space is %20, & is %26, CR LF is %0D%0A. The host decodes
  // it back to the full number.
  EXPECT_EQ(seen->query, "orderNo=12%2034%26orderNo%3D1%0D%0AX-Evil%3A%201%23%3F");
  EXPECT_FALSE(seen->HasHeader("X-Evil"));
  // Plain numbers go out unchanged.
  OpenAndLoad(nbase::UTF8ToUTF16(kThreeLines));
  // A number made only of digits needs no encoding.
  EXPECT_EQ(peer_.state().LastRequest(kOrderPath)->query, std::string("orderNo=") + kThreeLines);
}

TEST_F(OrderInfoWndTest, RepliesTheWindowCannotReadGiveAnEmptyBlock) {
  struct Case {
    const char* name;
    // An empty body means no fault is scripted, and the number 999 is sent to the real host.
    std::string body;  // empty: an unknown order on the real service host
    int pages;
    const wchar_t* consignee;
  } cases[] = {
      {"unknown order", "", 0, L""},
      {"no brace", "order service down", 0, L""},
      {"broken JSON", "{\"code\":1,\"data\":{\"addr\":", 0, L""},
      {"data not an object", "{\"code\":1,\"data\":[1,2]}", 0, L""},
      {"goods not a list", "{\"data\":{\"addr\":{\"name\":\"李华\"},\"goods\":{}}}", 0, L"李华"},
      {"lines without prices or with bad ones are left out",
       "{\"data\":{\"goods\":[{\"title\":\"a\"},{\"title\":\"b\",\"marketPrice\":\"x1\",\"couponAmount\":\"1\"},"
       "{\"title\":\"c\",\"marketPrice\":100,\"couponAmount\":12.5},"
       "{\"title\":\"d\",\"marketPrice\":\"nan\",\"couponAmount\":\"0\"}, 7]}}",
       1, L""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.body.empty()) AnswerRaw(c.body);
    // Scripted cases send "1"; the fault answers whatever number comes.
    ui::OrderInfoWnd* wnd = OpenAndLoad(c.body.empty() ? L"999" : L"1");
    ui::DetailedOrderItemUI* details = Details(wnd);
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->GetPageCount(), c.pages);
    EXPECT_EQ(Text(details, L"consignee"), c.consignee);
    EXPECT_EQ(Logistics(details), std::vector<std::wstring>{L"暂无物流信息"});
    wnd->Destroy();
  }
}

TEST_F(OrderInfoWndTest, CarriageReturnsLeaveEveryShownText) {
  // Raw ones in the reply (taken out before the JSON is read) and escaped
  // ones inside the texts alike.
  AnswerRaw(
      "{\"code\":1,\r\n\"data\":{\"orderAmount\":\"12\\r.00\",\"addr\":{\"name\":\"王\\r\\n芳\",\"mobile\":\"138\\r\","
      "\"region\":\"浙江\\r省\",\"addr\":\"文三路\r 1 号\"},\"goods\":[{\"images\":\"\",\"title\":\"杯\\r子\","
      "\"params\":\"白\\r\\n色\",\"marketPrice\":\"10\",\"couponAmount\":\"1\"}]}}");
  ui::OrderInfoWnd* wnd = OpenAndLoad(L"1");
  ui::DetailedOrderItemUI* details = Details(wnd);
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(Text(details, L"consignee"), L"王\n芳");
  EXPECT_EQ(Text(details, L"phone_number"), L"138");
  EXPECT_EQ(Text(details, L"rc_address"), L"浙江省");
  EXPECT_EQ(Text(details, L"dt_address"), L"文三路 1 号");
  EXPECT_EQ(Text(details, L"total_price"), L"12.00");
  ASSERT_EQ(details->GetPageCount(), 1);
  ui::Control* page = dynamic_cast<ui::TabBox*>(details->FindSubControl(L"good_list_info_"))->GetItemAt(0);
  EXPECT_EQ(Text(page, L"goods_title"), L"杯子");
  EXPECT_EQ(Text(page, L"goods_params"), L"白\n色");
  // 10 - 1 gives 9.00.
  EXPECT_EQ(Text(page, L"current_price"), L"9.00");
}

TEST_F(OrderInfoWndTest, WindowClosedBeforeTheAnswerIsLeftAlone) {
  peer::ScriptedFault slow{peer::ReplyFault::kSlowReply, kOrderPath};
  // The 300 ms delay makes sure the window is gone before the answer arrives.
  slow.delay_ms = 300;
  peer_.state().AddFault(slow);
  ui::OrderInfoWnd* wnd = ui::OrderInfoWnd::Open(L"1");
  ASSERT_NE(wnd, nullptr);
  wnd->Destroy();
  ui::TestDriver::Pump();
  // The answer comes to no window; nothing is left open.
  ASSERT_TRUE(WaitForTools());
  // The late answer neither recreates a window nor keeps one alive.
  EXPECT_TRUE(ui::GetAllWindows().empty());
}

// The client's end stops the tools' roads: the order's request, which the
// service answers a byte at a time, ends while the service still sends, and
// the window still hears back.
TEST_F(OrderInfoWndTest, StoppingTheRoadsEndsTheOrdersRequestUnderWay) {
  peer::ScriptedFault trickle{peer::ReplyFault::kTrickle, kOrderPath};
  trickle.delay_ms = 100;
  peer_.state().AddFault(trickle);
  ui::OrderInfoWnd* wnd = ui::OrderInfoWnd::Open(L"202612010001000");
  ASSERT_NE(wnd, nullptr);
  // Waits until the host has begun trickling, so the stop meets a request still under way.
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return peer_.state().TricklesBegun() == 1; }));

  EXPECT_TRUE(StopToolsRoads(std::chrono::seconds(60 * nbase::kSanitizerSlowdown)));
  // No trickle has finished, so the stop ended the request rather than waiting for the last byte.
  EXPECT_EQ(peer_.state().TricklesFinished(), 0u) << "the stop waited for the answer";
  ASSERT_TRUE(WaitForTools());
  ui::TestDriver::Pump();
  // The window leaves the loading state even though its request was cut short.
  EXPECT_FALSE(wnd->IsLoading());
}

// CurrentPrice subtracts the coupon from the market price and writes two decimals; negative
// results are allowed (0.1 - 0.2 gives -0.10) and exponent forms are read (1e2 gives 100.00). It
// refuses an empty string, a decimal comma, a leading space, inf and trailing letters.
TEST(CurrentPriceTest, TheDifferenceInYuanAndFen) {
  struct Case {
    const char* market;
    const char* coupon;
    const char* expected;  // null: refused
  } cases[] = {
      {"100", "12.5", "87.50"},     {"59.9", "0", "59.90"},       {"0.1", "0.2", "-0.10"},
      {"1e2", "0", "100.00"},       {"49.90", "0.00", "49.90"},   {"10.10", "0.05", "10.05"},
      {"", "1", nullptr},           {"12,5", "0", nullptr},
      {"10", " 1", nullptr},        {"inf", "0", nullptr},        {"10abc", "1", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.market) + " - " + c.coupon);
    std::string price;
    // The price is checked only for accepted cases; after a refusal its content is not relied on.
    bool ok = CurrentPrice(c.market, c.coupon, &price);
    EXPECT_EQ(ok, c.expected != nullptr);
    if (c.expected) {
      EXPECT_EQ(price, c.expected);
    }
  }
}

}  // namespace
