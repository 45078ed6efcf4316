// The order card: its texts, the status table, where its goods picture
// comes from, and that it has no menu.

#include <gtest/gtest.h>

#include "chat_content/bubble_order.h"
#include "chat_content/media_bubble_test_util.h"
#include "chat_content/path_text.h"
#include "framework/base/string_util.h"
#include "connection/http_client.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "tools/goods_picture.h"
#include "tools/order_info_wnd.h"

namespace {

namespace fs = std::filesystem;
using bubble_test::Message;

class BubbleOrderTest : public bubble_test::MediaBubbleTest {
 protected:
  // Wraps the JSON as kind 8 content in UTF-16, shows it and lays the window out. Returns null
  // when the bubble shown is not a BubbleOrder, which each caller asserts against.
  ui::BubbleOrder* ShowCard(const std::wstring& id, bool own, const std::string& json) {
    auto* card = dynamic_cast<ui::BubbleOrder*>(Show(Message(8, own, id, nbase::UTF8ToUTF16(json))));
    Layout();
    return card;
  }
};

// The money text is "￥" followed by orderAmount exactly as given. orderStatus may be a number or a
// numeric string ("8" works). In-range-looking but unknown codes such as 9 or -1 give an empty
// status. An absent field, non-numeric or non-whole values, and malformed JSON all give the same
// text as the "absent" case.
TEST_F(BubbleOrderTest, CardShowsTitleAmountAndTheStatusText) {
  struct Case {
    const char* name;
    const char* json;
    const wchar_t* status;
    const wchar_t* money;
  } cases[] = {
      {"returned", R"({"orderNo":"A1","goodTitle":"保温杯","orderAmount":"12.50","orderStatus":5})", L"退货退款",
       L"￥12.50"},
      {"status as text", R"({"orderStatus":"8","orderAmount":"3"})", L"已退款", L"￥3"},
      {"unknown code", R"({"orderStatus":9})", L"", L"￥"},
      {"negative code", R"({"orderStatus":-1})", L"", L"￥"},
      {"absent", R"({"orderNo":"A2"})", L"已取消", L"￥"},
      {"not a number", R"({"orderStatus":"shipped"})", L"已取消", L"￥"},
      {"not whole", R"({"orderStatus":2.5})", L"已取消", L"￥"},
      {"malformed", R"({"orderStatus":5,)", L"已取消", L"￥"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cards alternate sides, the first (o0) the agent's own.
    const int index = n++;
    ui::BubbleOrder* card = ShowCard(L"o" + std::to_wstring(index), index % 2 == 0, c.json);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(Part(card, L"order_states")->GetText(), c.status);
    EXPECT_EQ(Part(card, L"order_money")->GetText(), c.money);
  }
  // The first card, o0, is own, so Message gave it fromId "1001"; that is the data ID its picture
  // control must carry.
  auto* first = dynamic_cast<ui::BubbleOrder*>(window_->list->FindBubble(L"o0"));
  EXPECT_EQ(first->GetOrderNo(), L"A1");
  EXPECT_EQ(Part(first, L"order_title")->GetText(), L"保温杯");
  // The picture control carries the sender for the main window.
  EXPECT_EQ(Part(first, L"order")->GetDataID(), L"1001");
}

// A picture address counts as absolute only when it starts with the scheme. "https" inside a
// folder name or a query is treated as relative and gets the MediaUrl prefix. The absolute case
// uses the very URL the relative one resolves to, so both cards point at one file.
TEST_F(BubbleOrderTest, PictureAddressesAreAbsoluteOnlyWhenTheyStartWithTheScheme) {
  PlantMedia("/upload/a/b.png", bubble_test::PictureBytes(80, 80));
  PlantMedia("/upload/https_shop/c.png", bubble_test::PictureBytes(80, 80, "png", 0xCC6633));
  const std::string absolute = MediaUrl("/upload/a/b.png");
  struct Case {
    const char* name;
    std::string img;
    std::string url;
    bool shown;
  } cases[] = {
      {"relative", "/upload/a/b.png", MediaUrl("/upload/a/b.png"), true},
      {"absolute", absolute, absolute, true},
      {"https in the middle", "/upload/https_shop/c.png", MediaUrl("/upload/https_shop/c.png"), true},
      {"https in the query", "/upload/x.png?from=https://evil.example/x.png",
       MediaUrl("/upload/x.png?from=https://evil.example/x.png"), false},
      {"missing picture", "/upload/none.png", MediaUrl("/upload/none.png"), false},
      {"no picture", "", "", false},
  };
  int n = 0;
  std::vector<ui::BubbleOrder*> cards;
  for (const Case& c : cases) {
    cards.push_back(ShowCard(L"p" + std::to_wstring(n++), false, "{\"goodImg\":\"" + c.img + "\"}"));
  }
  ASSERT_TRUE(WaitForMedia());
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    ASSERT_NE(cards[i], nullptr);
    if (!c.img.empty()) {
      EXPECT_EQ(cards[i]->GetPictureUrl(), c.url);
    }
    // A shown picture becomes the card's background from its local path. A failed, missing or
    // empty address falls back to the path of OverduePicturePath converted to text.
    const std::wstring expected =
        c.shown ? cards[i]->GetPicturePath() : ui::TextFromPath(OverduePicturePath());
    EXPECT_EQ(Part(cards[i], L"order")->GetBkImage(), expected);
    if (c.shown) {
      EXPECT_TRUE(fs::exists(ui::PathFromText(cards[i]->GetPicturePath())));
    }
  }
  // One request for the shared path means the two cards reuse one download. None may reach the
  // host named inside the query, because that address is only ever fetched under MediaUrl.
  EXPECT_EQ(MediaRequests("/lumora/upload/a/b.png"), 1u) << "the relative and absolute card share one copy";
  EXPECT_EQ(MediaRequests("evil.example/x.png"), 0u);
}

TEST_F(BubbleOrderTest, AClickOpensTheOrdersDetailsAndARightClickShowsNoMenu) {
  HttpClient client;
  // The test logs in before clicking, and later expects the details window to have finished
  // loading the order.
  ASSERT_EQ(client.Login("kefu01", "123456"), 1);
  ui::BubbleOrder* card = ShowCard(L"c", false, R"({"orderNo":"202612010001000","orderStatus":3})");
  ASSERT_NE(card, nullptr);
  ui::Control* content = card->bubble_box()->GetItemAt(0);
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(content->GetName(), ui::BubbleOrder::kCardName);
  ClickOn(Part(card, L"order_title"));
  // The card consumes its click: nothing further up sees it.
  EXPECT_TRUE(window_->clicked.empty());
  // Every open window is scanned, so exactly one OrderInfoWnd must have opened, holding this
  // card's order number and sized 380 by 570.
  std::vector<ui::OrderInfoWnd*> details;
  for (ui::Window* w : ui::GetAllWindows()) {
    if (auto* wnd = dynamic_cast<ui::OrderInfoWnd*>(w)) details.push_back(wnd);
  }
  ASSERT_EQ(details.size(), 1u);
  EXPECT_EQ(details[0]->GetWindowText(), L"订单详情");
  EXPECT_EQ(details[0]->GetOrderNo(), L"202612010001000");
  EXPECT_EQ(details[0]->GetWindowPos().GetWidth(), 380);
  EXPECT_EQ(details[0]->GetWindowPos().GetHeight(), 570);
  ASSERT_TRUE(WaitForMedia());
  EXPECT_FALSE(details[0]->IsLoading()) << "the peer's order is shown";
  // The expected result of 0 from RightClickOn on the picture is what the test name calls showing
  // no menu.
  EXPECT_EQ(RightClickOn(Part(card, L"order")), 0u);
  // The details windows are destroyed and the loop pumped so they are gone before TearDown
  // destroys the chat window.
  for (ui::OrderInfoWnd* wnd : details) wnd->Destroy();
  ui::TestDriver::Pump();
}

}  // namespace
