// The three search boxes of the main window as an agent uses them: a box
// taking the focus becomes active (the session box once there is text to
// search), its clear button or focus elsewhere puts it back at rest, and
// the session box lists what the typed text finds.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "framework/base/string_util.h"
#include "framework/ui/label_markup.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/tab_box.h"
#include "framework/ui/surface_test_util.h"
#include "main_window/main_wnd_test_util.h"

namespace {

using main_wnd_test::MainWndTest;

struct Area {
  const wchar_t* box;
  const wchar_t* results;
  const wchar_t* clean;
  const wchar_t* ordinary;
  const wchar_t* placeholder;
};
constexpr Area kSessions{L"user_search_list", L"searchList", L"user_search_clean", L"user_list_tabbox", L"搜索"};
constexpr Area kOrders{L"order_search_in", L"order_search_list", L"order_search_clean", L"order_list_tabbox",
                       L"搜索订单编号"};
constexpr Area kGoods{L"all_good_search_in", L"all_good_search_list", L"all_good_search_clean", L"all_good_list",
                      L"搜索商品信息"};

class MainWndSearchTest : public MainWndTest {
 protected:
  void SetUp() override {
    MainWndTest::SetUp();
    std::vector<ui::SessionInfo> people;
    auto add = [&people](const wchar_t* id, const wchar_t* nickname, const wchar_t* remark) {
      ui::SessionInfo s;
      s.Id = id;
      s.nickname = nickname;
      s.remark = remark;
      people.push_back(s);
    };
    add(L"20001", L"张小明", L"");
    add(L"20002", L"Lily", L"老客户王");
    add(L"20003", L"<b>&Co", L"");
    add(L"20004", L"明明", L"");
    StoreContacts(people);
    wnd_ = SignIn();
    if (!wnd_) return;
    // Nicknames come with messages and profiles; here straight into the
    // sessions, then the index is made again as the start made it.
    for (const ui::SessionInfo& p : people) wnd_->FindSession(p.Id)->nickname = p.nickname;
    wnd_->BuildSearchIndex();
    ASSERT_EQ(wnd_->GetSearchEntries().size(), people.size());
  }
  // Shown by its own flag: the order and goods areas lie on pages of a
  // tab box that may not be the one on top.
  bool Shown(const wchar_t* name) { return driver_->Find(name)->IsVisible(); }
  bool AtRest(const Area& a) {
    return driver_->Text(a.box) == a.placeholder && !Shown(a.results) && !Shown(a.clean) && Shown(a.ordinary);
  }
  bool Active(const Area& a) {
    return driver_->Text(a.box).empty() && Shown(a.results) && Shown(a.clean) && !Shown(a.ordinary);
  }
  // The session box with the focus and nothing typed: its lists stay in
  // view until there is text to search.
  bool ReadyToSearch(const Area& a) {
    return driver_->Text(a.box).empty() && driver_->Focused(a.box) && !Shown(a.results) && Shown(a.clean) &&
           Shown(a.ordinary);
  }
  // Brings the page of the right panel holding that control to the top,
  // as its tab does.
  void ShowPageOf(const wchar_t* name) {
    auto* tabs = static_cast<ui::TabBox*>(driver_->Find(L"info_list_tabbox"));
    for (std::size_t i = 0; i < tabs->GetCount(); ++i) {
      if (tabs->GetItemAt(i)->FindSubControl(name)) tabs->SelectItem(static_cast<int>(i));
    }
    wnd_->PaintNow();
  }
  ui::ListBox* Results() { return static_cast<ui::ListBox*>(driver_->Find(L"searchList")); }
  // The darkest ink of a box's text as the window paints it, left of the
  // caret (drawn in the text colour whatever the text is).
  int TextInk(const wchar_t* name) {
    auto* box = static_cast<ui::RichEdit*>(driver_->Find(name));
    wnd_->PaintNow();
    ui::UiRect text = box->GetPos();
    text.right = std::min(text.right, box->GetCaretRect().left - 1);
    return ui_test::DarkestIn(wnd_, text);
  }
  // The focus event of a control of that name and data id reaching the root.
  void FocusOn(const std::wstring& name, const std::wstring& data_id = L"") {
    ui::Control control;
    control.SetName(name);
    control.SetDataID(data_id);
    ui::EventArgs args;
    args.Type = ui::kEventSetFocus;
    args.pSender = &control;
    wnd_->Notify(&args);
  }
};

TEST_F(MainWndSearchTest, TheSessionBoxListsWhatTheTypedTextFindsUntilItsClearButton) {
  ASSERT_NE(wnd_, nullptr);
  EXPECT_TRUE(driver_->Visible(L"connect_list"));
  ASSERT_TRUE(driver_->Click(L"user_search_list"));
  EXPECT_TRUE(ReadyToSearch(kSessions));
  EXPECT_TRUE(driver_->Visible(L"connect_list"));
  EXPECT_TRUE(driver_->Focused(L"user_search_list"));
  EXPECT_EQ(Results()->GetCount(), 0u);

  driver_->Type(L"ming");
  ASSERT_EQ(Results()->GetCount(), 2u);
  EXPECT_EQ(Results()->GetItemAt(0)->GetName(), L"20001");
  EXPECT_EQ(Results()->GetItemAt(0)->GetDataID(), L"searchList");
  EXPECT_EQ(Results()->GetItemAt(1)->GetName(), L"20004");
  // The highlight sits on the character whose syllable matched.
  auto* name = Results()->GetItemAt(0)->FindSubControl(L"strNiceName");
  ASSERT_NE(name, nullptr);
  const std::wstring text = name->GetText();
  EXPECT_NE(text.find(L"张小"), std::wstring::npos) << std::string(text.begin(), text.end()).size();
  EXPECT_EQ(text.find(L"明"), text.rfind(L"明"));
  EXPECT_LT(text.find(L"张小"), text.find(L"明"));
  EXPECT_NE(text.substr(0, text.find(L"明")).find(L"<"), std::wstring::npos);

  if (std::getenv("ORV_UPDATE_SCREENSHOTS")) {
    std::filesystem::create_directories(ORV_SOURCE_DIR "/docs/screenshots");
    ASSERT_TRUE(driver_->SavePng(ORV_SOURCE_DIR "/docs/screenshots/session-search.png"));
  }

  // A name with markup characters is found by them.
  ASSERT_TRUE(driver_->Click(L"user_search_clean"));
  EXPECT_TRUE(AtRest(kSessions));
  EXPECT_TRUE(driver_->Visible(L"connect_list"));
  ASSERT_TRUE(driver_->Click(L"user_search_list"));
  driver_->Type(L"&Co");
  ASSERT_EQ(Results()->GetCount(), 1u);
  // Shown literally: the customer's "<b>" is no markup of ours.
  const std::wstring shown = Results()->GetItemAt(0)->FindSubControl(L"strNiceName")->GetText();
  EXPECT_EQ(ui::StripLabelMarkup(shown), L"<b>&Co");

  // The placeholder typed, or every character deleted, lists nothing.
  for (const wchar_t* typed : {L"搜索", L""}) {
    Results()->RemoveAll();
    static_cast<ui::RichEdit*>(driver_->Find(L"user_search_list"))->SetText(typed);
    EXPECT_EQ(Results()->GetCount(), 0u);
  }
}

// The session lists and their tabs stay in view while the session box has
// the focus and nothing to search; the results take their place only while
// there is text.
TEST_F(MainWndSearchTest, TheSessionListsStayInViewUntilThereIsTextToSearch) {
  ASSERT_NE(wnd_, nullptr);
  const struct Step {
    const char* name;
    std::function<void()> act;
    const wchar_t* text;
    std::size_t results;  // rows listed; the lists show when there are none
    bool shown;           // the result list is shown
  } steps[] = {
      {"clicked", [this] { driver_->Click(L"user_search_list"); }, L"", 0, false},
      {"typed", [this] { driver_->Type(L"ming"); }, L"ming", 2, true},
      {"typed on, nothing found", [this] { driver_->Type(L"x"); }, L"mingx", 0, true},
      {"deleted", [this] { for (int i = 0; i < 5; ++i) driver_->Key(VK_BACK); }, L"", 0, false},
      {"the hint typed", [this] { driver_->Type(L"搜索"); }, L"搜索", 0, false},
      {"deleted again", [this] { for (int i = 0; i < 2; ++i) driver_->Key(VK_BACK); }, L"", 0, false},
      {"typed again", [this] { driver_->Type(L"Lily"); }, L"Lily", 1, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    wnd_->PaintNow();
    EXPECT_EQ(driver_->Text(L"user_search_list"), step.text);
    EXPECT_TRUE(driver_->Focused(L"user_search_list"));
    EXPECT_TRUE(driver_->Visible(L"user_search_clean"));
    EXPECT_EQ(Results()->GetCount(), step.results);
    EXPECT_EQ(driver_->Visible(L"searchList"), step.shown);
    for (const wchar_t* lists : {L"connect_list", L"tourist_list", L"user_list", L"user_list_tabbox"}) {
      EXPECT_EQ(driver_->Visible(lists), !step.shown) << nbase::UTF16ToUTF8(lists);
    }
  }
  ASSERT_TRUE(driver_->Click(L"user_search_clean"));
  EXPECT_TRUE(AtRest(kSessions));
  EXPECT_EQ(Results()->GetCount(), 0u);
  EXPECT_TRUE(driver_->Visible(L"user_list_tabbox"));
}

TEST_F(MainWndSearchTest, FocusInOneAreaPutsTheOtherAreasBoxesAtRest) {
  ASSERT_NE(wnd_, nullptr);
  struct Case {
    const char* name;
    const wchar_t* control;
    const wchar_t* data_id;
    bool sessions_rest, orders_rest, goods_rest;
    bool input_focused;
  } cases[] = {
      {"group A", L"msg_bubble", L"", true, true, true, false},
      {"a session list", L"user_list", L"", false, true, true, false},
      {"a session row by its data id", L"20001", L"contactList", false, true, true, false},
      {"the order area", L"order_item", L"", true, false, true, false},
      {"the goods area", L"offical_price", L"", true, true, false, false},
      {"an input tool", L"btn_send", L"", true, true, true, true},
      {"no group", L"somewhere", L"textNews", false, false, false, false},
      {"names are exact", L"BTN_SEND", L"", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three active, as typing leaves them. The text goes in first: the
    // session box's text decides whether its results or its lists show.
    for (const Area* a : {&kSessions, &kOrders, &kGoods}) {
      driver_->Find(a->box)->SetText(L"");
      driver_->Find(a->ordinary)->SetVisible(false);
      driver_->Find(a->results)->SetVisible(true);
      driver_->Find(a->clean)->SetVisible(true);
    }
    wnd_->SetFocus(driver_->Find(L"user_search_clean"));
    FocusOn(c.control, c.data_id);
    EXPECT_EQ(AtRest(kSessions), c.sessions_rest);
    EXPECT_EQ(Active(kSessions), !c.sessions_rest);
    EXPECT_EQ(AtRest(kOrders), c.orders_rest);
    EXPECT_EQ(AtRest(kGoods), c.goods_rest);
    EXPECT_EQ(driver_->Focused(L"input_edit"), c.input_focused);
    EXPECT_EQ(wnd_->GetLastFocusedDataId(), c.data_id);
  }
}

TEST_F(MainWndSearchTest, EachBoxTakingTheFocusPutsTheOthersAtRest) {
  ASSERT_NE(wnd_, nullptr);
  ASSERT_TRUE(driver_->Click(L"user_search_list"));
  ShowPageOf(L"order_search_in");
  ASSERT_TRUE(driver_->Click(L"order_search_in"));
  EXPECT_TRUE(Active(kOrders));
  EXPECT_TRUE(AtRest(kSessions));
  ShowPageOf(L"all_good_search_in");
  ASSERT_TRUE(driver_->Click(L"all_good_search_in"));
  EXPECT_TRUE(Active(kGoods));
  EXPECT_TRUE(AtRest(kSessions));
  // The goods box leaves the order box as it was; the order area's own
  // focus rules put it at rest when the goods area takes the focus.
  EXPECT_TRUE(AtRest(kOrders));
  ASSERT_TRUE(driver_->Click(L"all_good_search_clean"));
  EXPECT_TRUE(AtRest(kGoods));
  ShowPageOf(L"order_search_in");
  ASSERT_TRUE(driver_->Click(L"order_search_in"));
  EXPECT_TRUE(Active(kOrders));
  ASSERT_TRUE(driver_->Click(L"order_search_clean"));
  EXPECT_TRUE(AtRest(kOrders));
}

// A box at rest shows its hint grey (#999999); what the agent types shows
// in the text colour (#333333), as in every other box.
TEST_F(MainWndSearchTest, EachBoxShowsItsHintGreyAndTheTypedTextInTheTextColour) {
  ASSERT_NE(wnd_, nullptr);
  for (const Area* a : {&kSessions, &kOrders, &kGoods}) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(a->box));
    ShowPageOf(a->box);
    EXPECT_GE(TextInk(a->box), 0x90);
    ASSERT_TRUE(driver_->Click(a->box));
    driver_->Type(L"2024");
    EXPECT_LE(TextInk(a->box), 0x60);
    ASSERT_TRUE(driver_->Click(a->clean));
    EXPECT_TRUE(AtRest(*a));
    EXPECT_GE(TextInk(a->box), 0x90);
  }
}

}  // namespace
