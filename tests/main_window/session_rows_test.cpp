// The three session rows and their labels.

#include <gtest/gtest.h>

#include "core/time_util.h"
#include "framework/base/string_util.h"
#include "framework/ui/label_markup.h"
#include "main_window/all_chat_list_item_ui.h"
#include "main_window/contact_list_item_ui.h"
#include "main_window/main_window_test_util.h"
#include "main_window/search_list_list_item_ui.h"
#include "main_window/session_row.h"

namespace {

using main_window_test::ScopedScale;

// Fixture for the session-row tests: SetUp writes a real head picture and opens a ListsWindow
// whose lists (tourist, user, search) receive the rows. Rows added to those lists are left to the
// window, which TearDown destroys; only a row never added is deleted by hand.
class SessionRowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    main_window_test::StartKit();
    head_ = main_window_test::InstallFolder() / "heads" / "a.png";
    // The picture must exist on disk, because a row whose headPath does not resolve to a file
    // shows the default head image instead.
    ASSERT_TRUE(main_window_test::WriteHeadPicture(head_, 0x3A7BD5, "A"));
    window_ = new main_window_test::ListsWindow;
  }
  void TearDown() override { window_->Destroy(); }

  // A missing label comes back as "<missing>" rather than null, so a wrong control name fails the
  // comparison with a readable value.
  std::wstring Label(ui::Control* row, const wchar_t* name) {
    ui::Control* label = static_cast<ui::Box*>(row)->FindSubControl(name);
    return label ? label->GetText() : L"<missing>";
  }
  // The picture control's background image is the path the row chose: the session's own headPath,
  // or the fallback when that file is absent.
  std::wstring Picture(ui::Control* row) {
    return static_cast<ui::Box*>(row)->FindSubControl(ui::kRowPicture)->GetBkImage();
  }

  std::filesystem::path head_;
  main_window_test::ListsWindow* window_ = nullptr;
};

// Every session gets the same preview, so the tests can tell chat rows, which show it, from
// all-chat rows, which leave the preview empty. The head path and times stay unset unless a case
// sets them.
ui::SessionInfo Session(const std::wstring& id, const std::wstring& nickname, const std::wstring& remark) {
  ui::SessionInfo s;
  s.Id = id;
  s.nickname = nickname;
  s.remark = remark;
  s.preview = L"最后一条";
  return s;
}

// Each session feeds both a ContactListItemUI and an AllChatListItemUI. Both must agree on id,
// data id, picture, shown name (a non-empty remark wins over the nickname) and time; they differ
// only in the preview.
TEST_F(SessionRowsTest, SessionRowsShowNamePictureTimeAndOnlyChatRowsThePreview) {
  const std::wstring head = nbase::UTF8ToUTF16(head_.string());
  const std::wstring fallback = nbase::UTF8ToUTF16(ui::DefaultHeadImagePath().string());
  // The expected time text comes from the same FormatTimeLabel call the row is expected to make,
  // so the test does not depend on its format.
  const std::int64_t shown = 1765500000000;
  struct Case {
    const char* name;
    ui::SessionInfo session;
    std::wstring picture, shown_name, time;
  } cases[] = {
      {"remark before nickname, own picture", Session(L"2001", L"小明", L"老客户"), head, L"老客户", L""},
      {"nickname, missing picture", Session(L"2002", L"小红", L""), fallback, L"小红", L""},
      {"a time when there was a message", Session(L"2003", L"阿花", L""), fallback, L"阿花",
       FormatTimeLabel(shown, true)},
      {"no time without a last message, even with a shown time", Session(L"2004", L"阿草", L""), fallback, L"阿草",
       L""},
  };
  cases[0].session.headPath = head;
  // This path names a file that does not exist, so the row must fall back to DefaultHeadImagePath.
  cases[1].session.headPath = head + L".missing";
  cases[2].session.lastMsgTime = shown;
  cases[2].session.shownTime = shown;
  // Only shownTime is set here, with no lastMsgTime, and the case expects an empty time label: the
  // row keys the time on a last message.
  cases[3].session.shownTime = shown;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* chat = new ui::ContactListItemUI;
    chat->InitFromSession(c.session);
    auto* all = new ui::AllChatListItemUI;
    all->InitFromSession(c.session);
    window_->tourist->Add(chat);
    window_->user->Add(all);
    for (ui::Control* row : {static_cast<ui::Control*>(chat), static_cast<ui::Control*>(all)}) {
      EXPECT_EQ(row->GetName(), c.session.Id);
      EXPECT_EQ(row->GetDataID(), L"contactList");
      EXPECT_EQ(Picture(row), c.picture);
      EXPECT_EQ(Label(row, ui::kRowName), c.shown_name);
      EXPECT_EQ(Label(row, ui::kRowTime), c.time);
      // Initialising from a session never shows the unread badge; the badge only appears when its
      // text and visibility are set explicitly.
      EXPECT_FALSE(static_cast<ui::Box*>(row)->FindSubControl(ui::kRowBadge)->IsVisible());
    }
    EXPECT_EQ(Label(chat, ui::kRowPreview), L"最后一条");
    EXPECT_EQ(Label(all, ui::kRowPreview), L"");
  }
}

// The name label's fixed width is 125 scaled by the percentage and rounded, whatever the text
// length. At 150% this gives 187.5, rounded to 188; at 125% it gives 156.25, rounded to 156. The
// laid-out width must match it after UpdateLayout.
TEST_F(SessionRowsTest, TheNameLabelIs125WideScaledWhateverTheName) {
  struct Case {
    int scale;
    std::wstring nickname;
    int width;
  } cases[] = {{100, L"甲", 125}, {100, L"一个非常非常非常非常长的客户昵称", 125}, {150, L"甲", 188}, {125, L"甲", 156}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    // The scale applies only for this iteration. Rows from earlier iterations stay in the list at
    // their own widths.
    ScopedScale scale(c.scale);
    auto* row = new ui::ContactListItemUI;
    row->InitFromSession(Session(L"2001", c.nickname, L""));
    window_->tourist->Add(row);
    window_->UpdateLayout();
    ui::Control* label = row->FindSubControl(ui::kRowName);
    EXPECT_EQ(label->GetFixedWidth(), c.width);
    EXPECT_EQ(label->GetPos().GetWidth(), c.width);
  }
}

// HighlightMatch wraps characters [start, start+length) in a blue c run and clips the length at
// the text's end. An 11-digit number beginning 13 also has its last four digits replaced by stars,
// even with no run. A negative start, a zero length or empty text leaves the text as it is.
TEST(HighlightMatchTest, ColoursTheMatchOfTheMaskedTextAndNothingOutOfRange) {
  const std::wstring open = L"<c style=\"color:#0000FF;\">";
  struct Case {
    const char* name;
    std::wstring text;
    int start, length;
    std::wstring expected;
  } cases[] = {
      {"mobile number masked", L"13812345678", 0, 3, open + L"138</c>1234****"},
      {"inside a name", L"张小明", 1, 1, L"张" + open + L"小</c>明"},
      {"length cut at the end", L"abc", 1, 10, L"a" + open + L"bc</c>"},
      {"start at the end", L"13812345678", 11, 1, L"1381234****"},
      {"negative start", L"abc", -1, 2, L"abc"},
      {"no length", L"abc", 0, 0, L"abc"},
      {"empty", L"", 0, 1, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui::HighlightMatch(c.text, c.start, c.length), c.expected);
  }
}

// Markup already inside a name must come out escaped. Stripping the result gives the name back,
// and Pango sees no red from the name itself. Starts 0 and 1 lie inside every name and 100 lies
// beyond each, so there is exactly one blue run or none.
TEST(HighlightMatchTest, ANamesOwnMarkupIsShownLiterally) {
  const std::wstring names[] = {L"<c style=\"color:#FF0000;\">红</c>名", L"a<c>b", L"</c>x<c ", L"<<c>>", L"1<2"};
  for (const std::wstring& name : names) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(name));
    for (int start : {0, 1, 100}) {
      std::wstring shown = ui::HighlightMatch(name, start, 2);
      // What the label says is the name, and only our own run is coloured.
      EXPECT_EQ(ui::StripLabelMarkup(shown), name);
      std::string pango = ui::LabelMarkupToPango(shown);
      EXPECT_EQ(pango.find("foreground=\"#FF0000"), std::string::npos) << pango;
      std::size_t blue = 0, runs = 0;
      while ((blue = pango.find("foreground=\"#0000FF", blue)) != std::string::npos) ++runs, ++blue;
      EXPECT_EQ(runs, start < 5 ? 1u : 0u) << pango;
    }
  }
}

// The match kind picks which fields fill the name and preview labels: remark or nickname as the
// name, and a prefixed nickname or masked account as the description. The unknown kind 7 leaves
// both empty, and search rows always hide the time.
TEST_F(SessionRowsTest, SearchRowsShowTheMatchedFieldByKind) {
  ui::SearchEntry entry;
  entry.Id = L"3001";
  entry.nickname = L"小明";
  entry.remark = L"老王";
  entry.account = L"13812345678";
  entry.headPath = nbase::UTF8ToUTF16(head_.string());
  entry.matchStart = 0;
  entry.matchLength = 1;
  struct Case {
    int kind;
    std::wstring name, description;
  } cases[] = {
      {0, L"老王", L""},
      {1, L"老王", L"昵称: 小明"},
      {2, L"小明", L""},
      {3, L"小明", L"Lumora号: 1381234****"},
      {4, L"老王", L"Lumora号: 1381234****"},
      {7, L"", L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto* row = new ui::SearchListListItemUI;
    row->InitFromSearchEntry(entry, c.kind);
    window_->search->Add(row);
    EXPECT_EQ(row->GetName(), L"3001");
    EXPECT_EQ(row->GetDataID(), L"searchList");
    EXPECT_EQ(ui::StripLabelMarkup(Label(row, ui::kRowName)), c.name);
    EXPECT_EQ(ui::StripLabelMarkup(Label(row, ui::kRowPreview)), c.description);
    EXPECT_EQ(Picture(row), entry.headPath);
    EXPECT_FALSE(row->FindSubControl(ui::kRowTime)->IsVisible());
  }
  // The raw markup shows the highlight falling on the description's nickname (match 0, length 1).
  // This row is never added to a list, so it is deleted here.
  auto* row = new ui::SearchListListItemUI;
  row->InitFromSearchEntry(entry, 1);
  EXPECT_EQ(Label(row, ui::kRowPreview), L"昵称: <c style=\"color:#0000FF;\">小</c>明");
  delete row;
}

}  // namespace
