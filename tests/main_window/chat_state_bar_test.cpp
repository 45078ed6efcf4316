// The bar over the chat says the first of what holds: the store cannot
// write, the sign-in has ended, the link is down (in the skin's own words
// and look); it is hidden when none holds.

#include "main_window/chat_state_bar.h"

#include <gtest/gtest.h>

#include <functional>

#include "framework/ui/box.h"
#include "framework/ui/label.h"

namespace {

constexpr const wchar_t* kConnecting = L"连接中…";
constexpr const wchar_t* kEnded = L"登录已失效";

TEST(ChatStateBarTest, SaysTheFirstThatHoldsAndGoesWhenNoneDoes) {
  const struct {
    const char* name;
    bool link_down;
    bool ended;
    bool store_cannot_write;
    bool visible;
    const wchar_t* says;  // null: the store's words
  } cases[] = {
      {"link up", false, false, false, false, kConnecting},
      {"link down", true, false, false, true, kConnecting},
      {"sign-in ended", false, true, false, true, kEnded},
      {"store, link up", false, false, true, true, nullptr},
      {"store, link down, sign-in ended", true, true, true, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Box root;
    auto* label = new ui::Label();
    label->SetName(L"web_loding");
    label->SetText(kConnecting);
    label->SetTextColor(L"#FFB26A00");
    label->SetBkColor(L"#FFFFF4E0");
    root.Add(label);
    ui::ChatStateBar bar(&root);
    bar.SetLinkDown(c.link_down);
    if (c.ended) bar.SetSignInEnded(kEnded);
    bar.SetStoreCannotWrite(c.store_cannot_write);
    EXPECT_EQ(label->IsVisible(), c.visible);
    if (c.says) {
      EXPECT_EQ(label->GetText(), c.says);
      EXPECT_EQ(label->GetStateTextColor(ui::kControlStateNormal), L"#FFB26A00");
      EXPECT_EQ(label->GetBkColor(), L"#FFFFF4E0");
    } else {
      EXPECT_NE(label->GetText().find(L"无法保存"), std::wstring::npos);
      EXPECT_EQ(label->GetStateTextColor(ui::kControlStateNormal), L"redcolor");
    }
    // Once the store writes again, the rest holds as before.
    bar.SetStoreCannotWrite(false);
    EXPECT_EQ(label->IsVisible(), c.link_down || c.ended);
    EXPECT_EQ(label->GetText(), c.ended ? kEnded : kConnecting);
    EXPECT_EQ(label->GetBkColor(), L"#FFFFF4E0");
  }
}

// The bar looks itself up by name among the window's controls; in a skin
// without it every state leaves the chat area, labels the bar could take
// for its own among them, as the skin made it.
TEST(ChatStateBarTest, ASkinWithoutTheBarShowsNothing) {
  ui::Box area;
  auto* tip = new ui::Label();
  tip->SetName(L"chat_tip");
  tip->SetText(L"对方正在输入");
  tip->SetVisible(false);
  area.Add(tip);
  auto* title = new ui::Label();
  title->SetName(L"chat_title");
  title->SetText(L"小周");
  title->SetTextColor(L"darkcolor");
  area.Add(title);

  ui::ChatStateBar bar(&area);
  const struct {
    const char* name;
    std::function<void()> change;
  } steps[] = {
      {"link down", [&] { bar.SetLinkDown(true); }},
      {"store cannot write", [&] { bar.SetStoreCannotWrite(true); }},
      {"sign-in ended", [&] { bar.SetSignInEnded(kEnded); }},
      {"store writes again", [&] { bar.SetStoreCannotWrite(false); }},
      {"link up", [&] { bar.SetLinkDown(false); }},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    ASSERT_EQ(area.GetCount(), 2u);
    EXPECT_EQ(area.FindSubControl(L"web_loding"), nullptr);
    EXPECT_FALSE(tip->IsVisible());
    EXPECT_EQ(tip->GetText(), L"对方正在输入");
    EXPECT_TRUE(title->IsVisible());
    EXPECT_EQ(title->GetText(), L"小周");
    EXPECT_EQ(title->GetStateTextColor(ui::kControlStateNormal), L"darkcolor");
    EXPECT_EQ(title->GetBkColor(), L"");
  }
}

}  // namespace
