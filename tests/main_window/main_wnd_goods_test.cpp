// The goods tab of the main window against the local service host: the
// shop's goods with their picture carousels, the goods search and the
// order search.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "framework/ui/doc_screenshot_test_util.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/tab_box.h"
#include "main_window/main_wnd_test_util.h"
#include "media/image_preview_host.h"
#include "tools/goods_picture.h"
#include "tools/order_list_item_ui.h"
#include "tools/order_status.h"
#include "tools/shop_goods_list_item_ui.h"
#include "tools/tools_road.h"

namespace {

using std::chrono::milliseconds;

constexpr const char* kGoodsPath = "/lumora/mall/kefu/getGoods";

class MainWndGoodsTest : public main_wnd_test::MainWndTest {
 protected:
  // Signs in and waits for the goods and their pictures.
  ui::MainWnd* SignInWithGoods() {
    // SignIn can return null; EXPECT rather than ASSERT lets this helper hand back nullptr, and
    // each caller asserts on it.
    ui::MainWnd* wnd = SignIn();
    EXPECT_NE(wnd, nullptr);
    if (wnd) {
      EXPECT_TRUE(WaitForTools());
    }
    return wnd;
  }
  // A guard against a hang: every picture is a TLS transfer, slow on a
  // loaded machine or in a sanitizer build.
  static bool WaitForTools() {
    // Returns false if the roads are still busy once kHangGuard runs out, so a stuck transfer
    // fails the test instead of hanging it.
    return ui::TestDriver::RunUntil([] { return !ToolsRoadsBusy(); }, main_wnd_test::kHangGuard);
  }
  // Null when the name is missing or names a control that is not a ListBox.
  ui::ListBox* List(const wchar_t* name) { return dynamic_cast<ui::ListBox*>(driver_->Find(name)); }
  // The goods row of that name in a list.
  static ui::ShopGoodsListItemUI* Row(ui::ListBox* list, const std::wstring& name) {
    // Skips items that are not goods rows and returns the first row whose order_name text equals
    // the name exactly; nullptr if none does.
    for (ui::Control* item : list->GetItems()) {
      auto* row = dynamic_cast<ui::ShopGoodsListItemUI*>(item);
      if (row && row->FindSubControl(L"order_name")->GetText() == name) return row;
    }
    return nullptr;
  }
  static std::vector<std::wstring> Names(ui::ListBox* list) {
    std::vector<std::wstring> names;
    for (ui::Control* item : list->GetItems()) {
      // Every item must be a Box with an order_name child, unlike Row, which skips other items.
      names.push_back(dynamic_cast<ui::Box*>(item)->FindSubControl(L"order_name")->GetText());
    }
    return names;
  }
  static ui::TabBox* Carousel(ui::ShopGoodsListItemUI* row) {
    return dynamic_cast<ui::TabBox*>(row->FindSubControl(L"carousel"));
  }
  void Search(const wchar_t* box, const std::wstring& text) {
    dynamic_cast<ui::RichEdit*>(driver_->Find(box))->SetText(text);
    // Pumping once lets the edit's change reach the search before the caller reads the result
    // list.
    ui::TestDriver::Pump();
  }
  std::size_t MediaRequests(const std::string& suffix) {
    // Matches on the end of the path, so "/a/cover.png" counts only that picture, while ".png"
    // counts every picture fetched.
    return peer_.state().CountMediaRequests(suffix);
  }
  static std::string FileBytes(const std::wstring& file) {
    // u8path keeps non-ASCII cache paths intact, and binary mode makes the bytes compare exactly.
    std::ifstream in(std::filesystem::u8path(nbase::UTF16ToUTF8(file)), std::ios::binary);
    // Reads the whole file; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(MainWndGoodsTest, TheShopsGoodsFillTheTabInReplyOrder) {
  ui::MainWnd* wnd = SignInWithGoods();
  ASSERT_NE(wnd, nullptr);
  // A single goods request per sign-in; its target ends in a bare "?", an empty query.
  EXPECT_EQ(peer_.state().CountRequests(kGoodsPath), 1u);
  EXPECT_EQ(peer_.state().LastRequest(kGoodsPath)->target, "/lumora/mall/kefu/getGoods?");
  const auto expected = peer_.state().Goods();
  // The window keeps the goods in the order the peer sent them, and the list shows them in that
  // same order.
  ASSERT_EQ(wnd->GetShopGoods().size(), expected.size());
  ui::ListBox* list = List(L"all_good_list");
  ASSERT_EQ(list->GetCount(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(wnd->GetShopGoods()[i].spuNo, expected[i].spu_no);
    EXPECT_EQ(Names(list)[i], nbase::UTF8ToUTF16(expected[i].name));
  }
  // The first goods is the cup. Its pinyin and initials are stored in upper case, which is what
  // lets searches like "bwb" match regardless of case.
  const ShopGoodsRecord& cup = wnd->GetShopGoods().front();
  EXPECT_EQ(cup.namePinyin, L"BAOWENBEI");
  EXPECT_EQ(cup.nameInitials, L"BWB");
  ui::ShopGoodsListItemUI* row = Row(list, L"保温杯");
  const struct {
    const wchar_t* name;
    const wchar_t* text;
  } texts[] = {
      {L"market_price", L"89"},    {L"single_price", L"84"}, {L"supply_price", L"53.4"}, {L"offical_price", L"109"},
      {L"good_type", L"1"},        {L"status", L"1"},        {L"inventory_amount", L"50"}, {L"inventory_manager", L"1"},
  };
  // Streaming the field name makes a failure say which label was wrong.
  for (const auto& t : texts) EXPECT_EQ(row->FindSubControl(t.name)->GetText(), t.text) << t.name;
  // A name mixing Latin and Chinese characters is found by its full text.
  EXPECT_EQ(Row(list, L"iPhone手机壳")->FindSubControl(L"order_name")->GetText(), L"iPhone手机壳");
  dynamic_cast<ui::TabBox*>(driver_->Find(L"info_list_tabbox"))->SelectItem(2);
  // A predicate that is never true turns RunUntil into a fixed 400 ms wait, so the tab paints
  // before the screenshot.
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(400));
  ASSERT_TRUE(kit_test::SaveDocScreenshot(*driver_, "goods-tab.png"));
}

TEST_F(MainWndGoodsTest, PicturesPagesAndDotsFollowTheImagesText) {
  ASSERT_NE(SignInWithGoods(), nullptr);
  ui::ListBox* list = List(L"all_good_list");
  // Each case pairs the number of carousel pages expected from a goods' images text with whether
  // each page shows a picture.
  struct Case {
    const wchar_t* name;
    int pages;
    std::vector<bool> pictured;  // per page: a picture shown
  } cases[] = {
      {L"多功能收纳盒", 3, {true, true, true}},
      {L"香薰蜡烛", 1, {false}},          // empty images: one blank page
      {L"陶瓷马克杯", 2, {true, false}},  // a trailing comma: a blank second page
      {L"蓝牙音箱", 1, {true}},           // an absolute https address
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.name));
    ui::ShopGoodsListItemUI* row = Row(list, c.name);
    ASSERT_NE(row, nullptr);
    ui::TabBox* carousel = Carousel(row);
    // Every piece of the images text gives one page, blank pieces included, so a page count can
    // exceed the number of pictures.
    ASSERT_EQ(static_cast<int>(carousel->GetCount()), c.pages);
    EXPECT_EQ(row->GetPictureCount(), c.pages);
    auto* dots = dynamic_cast<ui::Box*>(row->FindSubControl(L"indicator_box"));
    ASSERT_EQ(static_cast<int>(dots->GetCount()), c.pages);
    // Each dot takes 20 of width, e.g. three pages give a dot box 60 wide.
    EXPECT_EQ(dots->GetFixedWidth(), 20 * c.pages);
    for (int i = 0; i < c.pages; ++i) {
      ui::Control* page = carousel->GetItemAt(static_cast<std::size_t>(i));
      EXPECT_EQ(page->GetName(), L"carousel");
      EXPECT_EQ(page->GetFixedWidth(), 240);
      EXPECT_EQ(page->GetFixedHeight(), 240);
      EXPECT_FALSE(page->IsKeyboardEnabled());
      // A page counts as pictured when it has a background image; blank pages have none.
      EXPECT_EQ(!page->GetBkImage().empty(), c.pictured[static_cast<std::size_t>(i)]) << i;
      ui::Control* dot = dots->GetItemAt(static_cast<std::size_t>(i));
      EXPECT_EQ(dot->GetName(), L"indicator_btn");
      EXPECT_EQ(dot->GetFixedWidth(), 10);
      // The carousel may have moved on since the fill.
      EXPECT_EQ(dot->GetBkColor(), i == row->GetShownIndex() ? L"indicators_3" : L"indicators_1");
    }
    // The tab box's selection and the row's shown index move together.
    EXPECT_EQ(carousel->GetCurSel(), row->GetShownIndex());
    EXPECT_TRUE(carousel->IsFadeSwitch());
    EXPECT_TRUE(carousel->IsCenterPagesHorizontally());
  }
  // Empty pieces reach nobody: no media request ends at the folder.
  for (const auto& request : peer_.state().Requests()) {
    // Only media requests are checked; a path ending in '/' would mean a blank piece had been
    // fetched as a folder.
    if (request.media) {
      EXPECT_NE(request.path.back(), '/') << request.path;
    }
  }
}

TEST_F(MainWndGoodsTest, AddressesEndingAlikeKeepTheirOwnPicturesAndEachIsFetchedOnce) {
  ASSERT_NE(SignInWithGoods(), nullptr);
  ui::ListBox* list = List(L"all_good_list");
  // The two goods' first pictures come from addresses with the same file name under different
  // folders.
  const std::wstring bag = Carousel(Row(list, L"帆布袋"))->GetItemAt(0)->GetBkImage();
  const std::wstring hat = Carousel(Row(list, L"草编帽"))->GetItemAt(0)->GetBkImage();
  ASSERT_FALSE(bag.empty());
  ASSERT_FALSE(hat.empty());
  EXPECT_NE(bag, hat);
  // Their local copies differ in content as well as in path, so neither picture overwrote the
  // other.
  EXPECT_NE(FileBytes(bag), FileBytes(hat));
  EXPECT_EQ(MediaRequests("/a/cover.png"), 1u);
  EXPECT_EQ(MediaRequests("/b/cover.png"), 1u);

  // Searching fills rows again from the copies already here: no picture is
  // fetched a second time, whatever is typed.
  const std::size_t fetched = MediaRequests(".png");
  // The inputs cover Chinese prefixes, upper-case initials, lower-case initials and a word that
  // matches other goods.
  for (const wchar_t* typed : {L"帆", L"帆布", L"FB", L"cbm", L"收纳"}) {
    Search(L"all_good_search_in", typed);
    // Waits out any transfers each search starts, so the count below would include them.
    ASSERT_TRUE(WaitForTools());
  }
  EXPECT_EQ(MediaRequests(".png"), fetched);
  ui::ShopGoodsListItemUI* found = Row(List(L"all_good_search_list"), L"多功能收纳盒");
  ASSERT_NE(found, nullptr);
  // The third page of a goods found by search still shows its picture.
  EXPECT_FALSE(Carousel(found)->GetItemAt(2)->GetBkImage().empty());
}

TEST_F(MainWndGoodsTest, TheCarouselTicksAndADotShowsItsPictureAtOnce) {
  ASSERT_NE(SignInWithGoods(), nullptr);
  ui::ShopGoodsListItemUI* row = Row(List(L"all_good_list"), L"多功能收纳盒");
  ASSERT_NE(row, nullptr);
  ui::TabBox* carousel = Carousel(row);
  const auto& dots = row->GetDotButtons();
  ASSERT_EQ(dots.size(), 3u);
  // The timer's tick moves to the next picture and recolours the dots
  // (the carousel may have ticked already while the goods loaded).
  const int first = row->GetShownIndex();
  // Wraps around the three pages, e.g. first 2 gives next 0.
  const int next = (first + 1) % 3;
  // RunUntil uses its default limit here, and the row's timer must advance the index within it.
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return row->GetShownIndex() == next; }));
  EXPECT_EQ(carousel->GetCurSel(), next);
  EXPECT_EQ(dots[static_cast<std::size_t>(first)]->GetBkColor(), L"indicators_1");
  EXPECT_EQ(dots[static_cast<std::size_t>(next)]->GetBkColor(), L"indicators_3");

  // A click on another dot shows its picture at once, and the next step
  // comes a whole period after the click. The click comes a second after
  // the tick, so the former timer would step sooner.
  auto* tabs = dynamic_cast<ui::TabBox*>(driver_->Find(L"info_list_tabbox"));
  tabs->SelectItem(2);
  // The row is scrolled into view so the click reaches its dot.
  List(L"all_good_list")->EnsureVisible(row);
  // Waits one second after the tick, so the click does not land on a fresh period.
  ui::TestDriver::RunUntil([] { return false; }, milliseconds(1000));
  // Adding 2 mod 3 picks the page just before the shown one, never the shown or next page, e.g.
  // shown 1 gives target 0 and after 1.
  const int target = (row->GetShownIndex() + 2) % 3;
  const int after = (target + 1) % 3;
  const auto clicked = std::chrono::steady_clock::now();
  ASSERT_TRUE(driver_->Click(dots[static_cast<std::size_t>(target)]));
  // The click changes the page at once; no tick is needed.
  EXPECT_EQ(row->GetShownIndex(), target);
  EXPECT_EQ(carousel->GetCurSel(), target);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(dots[static_cast<std::size_t>(i)]->GetBkColor(), i == target ? L"indicators_3" : L"indicators_1");
  }
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return row->GetShownIndex() == after; }));
  // The step after a click waits a full period from the click. A timer still counting from the
  // last tick would step about a second sooner.
  EXPECT_GE(std::chrono::steady_clock::now() - clicked, ui::ShopGoodsListItemUI::kCarouselPeriod);
  EXPECT_EQ(dots[static_cast<std::size_t>(after)]->GetBkColor(), L"indicators_3");
  // Waits for the fade to finish so the screenshot shows a single settled picture.
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return !carousel->IsFading(); }));
  ASSERT_TRUE(kit_test::SaveDocScreenshot(*driver_, "goods-carousel.png"));
}

TEST_F(MainWndGoodsTest, APictureClickOpensTheViewer) {
  ASSERT_NE(SignInWithGoods(), nullptr);
  ui::ShopGoodsListItemUI* row = Row(List(L"all_good_list"), L"保温杯");
  ASSERT_NE(row, nullptr);
  ui::Control* page = Carousel(row)->GetItemAt(0);
  ASSERT_FALSE(page->GetBkImage().empty());
  // OpenPicture reports success and leaves exactly one viewer window open.
  EXPECT_TRUE(row->OpenPicture(page->GetBkImage()));
  ASSERT_NE(ImagePreviewHost::Instance()->GetForm(), nullptr);
  EXPECT_EQ(main_wnd_test::CountWindows(L"ImageViewForm"), 1);
  // A blank page opens nothing.
  ui::ShopGoodsListItemUI* blank = Row(List(L"all_good_list"), L"香薰蜡烛");
  // With an empty image OpenPicture still returns true, but no second viewer appears.
  EXPECT_TRUE(blank->OpenPicture(Carousel(blank)->GetItemAt(0)->GetBkImage()));
  EXPECT_EQ(main_wnd_test::CountWindows(L"ImageViewForm"), 1);
}

TEST_F(MainWndGoodsTest, GoodsSearchByNameOrPinyin) {
  ui::MainWnd* wnd = SignInWithGoods();
  ASSERT_NE(wnd, nullptr);
  // The placeholder text and empty text find nothing. Latin input matches pinyin, initials or
  // Latin parts of names in any case, and results keep the goods order.
  struct Case {
    const wchar_t* typed;
    std::vector<std::wstring> found;
  } cases[] = {
      {L"搜索商品信息", {}},
      {L"", {}},
      {L"杯", {L"保温杯", L"陶瓷马克杯"}},
      {L"bwb", {L"保温杯"}},
      {L"BaoWen", {L"保温杯"}},
      {L"hb", {}},
      {L"phone", {L"iPhone手机壳"}},
      {L"PHONE", {L"iPhone手机壳"}},
      {L"sjk", {L"iPhone手机壳"}},
      {L"b", {L"保温杯", L"双肩包", L"陶瓷马克杯", L"帆布袋", L"草编帽"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.typed));
    Search(L"all_good_search_in", c.typed);
    EXPECT_EQ(Names(List(L"all_good_search_list")), c.found);
  }
  // The goods without a name is never a result.
  EXPECT_EQ(std::count_if(wnd->GetShopGoods().begin(), wnd->GetShopGoods().end(),
                          [](const ShopGoodsRecord& g) { return g.name.empty(); }),
            1);
  // Search rows fetch pictures too; waiting keeps transfers from outliving the test.
  ASSERT_TRUE(WaitForTools());
}

TEST_F(MainWndGoodsTest, AGoodsReplyTheWindowCannotReadGivesNoGoods) {
  // Each case makes the peer answer the goods request with a raw body and lists the names the
  // window keeps from it.
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::wstring> names;
  } cases[] = {
      {"no brace", "<html>busy</html>", {}},
      {"broken JSON", "{\"code\":1,\"data\":{\"list\":[", {}},
      {"another code", "{\"code\":0,\"data\":{\"list\":[]}}", {}},
      {"list not a list", "{\"code\":1,\"data\":{\"list\":{}}}", {}},
      {"bad entries skipped",
       "{\"code\":\"1\",\"data\":{\"list\":["
       "{\"name\":\"甲\",\"marketPrice\":1,\"singlePrice\":1,\"supplyPrice\":1,\"officalPrice\":1,"
       "\"goodType\":1,\"inventoryManner\":1,\"status\":1},"
       "{\"name\":\"乙\",\"marketPrice\":1,\"singlePrice\":1,\"supplyPrice\":1,\"officalPrice\":1,"
       "\"goodType\":\"x\",\"inventoryManner\":1,\"status\":1,\"inventory\":1},"
       "{\"name\":\"丙\",\"marketPrice\":1,\"singlePrice\":1,\"supplyPrice\":1,\"officalPrice\":1,"
       "\"goodType\":1,\"inventoryManner\":1,\"status\":1,\"inventory\":4294967296},"
       "{\"name\":\"丁\",\"marketPrice\":\"1.50\",\"singlePrice\":1,\"supplyPrice\":1,\"officalPrice\":1,"
       "\"goodType\":\"2\",\"inventoryManner\":1,\"status\":1,\"inventory\":1}, 5]}}",
       {L"丁"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fault serves the raw reply once, to the next goods request only.
    peer::ScriptedFault raw{peer::ReplyFault::kRaw, kGoodsPath};
    raw.raw_reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(c.body.size()) +
                    "\r\nConnection: close\r\n\r\n" + c.body;
    raw.times = 1;
    peer_.state().AddFault(raw);
    ui::MainWnd* wnd = SignInWithGoods();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(Names(List(L"all_good_list")), c.names);
    EXPECT_EQ(wnd->GetShopGoods().size(), c.names.size());
    // Destroying every window and pumping means the next case signs in to a fresh main window.
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
  }
}

TEST_F(MainWndGoodsTest, OrderSearchListsLoadedOrdersWhoseNumberHoldsTheText) {
  ui::MainWnd* wnd = SignInWithGoods();
  ASSERT_NE(wnd, nullptr);
  std::vector<OrderRecord> orders;
  // Only the peer's orders for customer 20001 are copied into window records, with status text
  // from OrderStatus.
  for (const auto& peer_order : peer_.state().Orders()) {
    if (peer_order.customer_id != "20001") continue;
    OrderRecord order;
    order.orderNo = peer_order.order_no;
    order.statusText = OrderStatus(peer_order.order_status);
    order.orderAmount = peer_order.order_amount;
    for (const auto& line : peer_order.goods) {
      // The goods line's last field is left empty.
      order.goods.push_back({line.images, line.title, line.params, line.market_price, line.coupon_amount, ""});
    }
    orders.push_back(order);
  }
  // An order without a number is never matched, not even by empty text.
  OrderRecord unnumbered;
  unnumbered.statusText = L"已付款";
  orders.push_back(unnumbered);
  wnd->SetOpenOrders(orders);
  // Reads the order number of each row in the search list, in list order.
  auto numbers = [&] {
    std::vector<std::string> found;
    ui::ListBox* list = List(L"order_search_list");
    for (ui::Control* row : list->GetItems()) {
      found.push_back(nbase::UTF16ToUTF8(dynamic_cast<ui::Box*>(row)->FindSubControl(L"order_no")->GetText()));
    }
    return found;
  };
  struct Case {
    const wchar_t* typed;
    std::vector<std::string> found;
  } cases[] = {
      {L"搜索订单编号", {}},
      {L"", {}},
      {L"0001100", {"202612010001100"}},
      {L"20261201", {"2026120100001000", "202612010001100"}},
      {L"1002", {"2026120300001002"}},
      {L"00001", {"2026120100001000", "2026120200001001", "2026120300001002", "2026120500001004",
                  "2026120700001006", "2026120900001008"}},
      {L"0001", {"2026120100001000", "2026120200001001", "2026120300001002", "2026120500001004",
                 "2026120700001006", "2026120900001008", "202612010001100"}},
      {L"x", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(c.typed));
    Search(L"order_search_in", c.typed);
    EXPECT_EQ(numbers(), c.found);
  }
  // The rows are order rows: three goods lines expand and collapse.
  Search(L"order_search_in", L"0001100");
  auto* row = dynamic_cast<ui::OrderListItemUI*>(List(L"order_search_list")->GetItemAt(0));
  ASSERT_NE(row, nullptr);
  // The expand button is visible because the order has three goods lines.
  EXPECT_TRUE(row->FindSubControl(L"btn_expand")->IsVisible());
  row->ToggleExpand();
  EXPECT_EQ(dynamic_cast<ui::Box*>(row->FindSubControl(L"good_list_info"))->GetCount(), 3u);
  ASSERT_TRUE(WaitForTools());
  // The search list stands in for the order tabs while the box is in use.
  dynamic_cast<ui::TabBox*>(driver_->Find(L"info_list_tabbox"))->SelectItem(1);
  // Hiding the order tabs and showing the search list reproduces what the window shows while the
  // search box is in use.
  driver_->Find(L"order_list_tabbox")->SetVisible(false);
  List(L"order_search_list")->SetVisible(true);
  ui::TestDriver::Pump();
  ASSERT_TRUE(kit_test::SaveDocScreenshot(*driver_, "order-search.png"));
}

}  // namespace
