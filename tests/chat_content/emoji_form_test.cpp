/*
 * Tests the EmojiForm face and sticker picker against the temporary installation from chat_test.
 * The grid is built from the emoji table's first group. A face click inserts the face's "f[NNN]"
 * text into the target box, a sticker click inserts the picture, and the form then closes. Sticker
 * pages are built from their option when first chosen. Losing focus, deactivation, a face missing
 * from the table, or a target whose weak flag expired make a click insert nothing. The fixture
 * keeps the form's weak flag, so a pump followed by a check on that flag tells whether the form is
 * destroyed.
 */
#include "chat_content/emoji_form.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "chat_content/chat_content_test_util.h"
#include "chat_content/path_text.h"
#include "chat_content/emoji_table.h"
#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_objects.h"
#include "framework/ui/box.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/option.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/tab_box.h"
#include "framework/ui/test_driver.h"
#include "framework/base/string_util.h"

namespace {

using chat_test::ChatContentTest;

class EmojiFormTest : public ChatContentTest {
 protected:
  void TearDown() override {
    // Destroys every window, including forms a test left open, before the base fixture removes the
    // box and the tree.
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
    ChatContentTest::TearDown();
  }
  // Opens the picker as the face button does and aims it at the box.
  ui::EmojiForm* Open(int x = 200, int y = 200) {
    // The target is set after ShowAt, and the form is painted at once so its grid and tabs are
    // built before a test looks for them.
    auto* form = new ui::EmojiForm;
    form->ShowAt(x, y);
    form->SetTarget(box_.get());
    form_flag_ = form->GetWeakFlag();
    driver_ = std::make_unique<ui::TestDriver>(form);
    form->PaintNow();
    return form;
  }
  bool Gone() {
    // Pumping first lets a queued close run before the flag is checked.
    ui::TestDriver::Pump();
    return form_flag_.expired();
  }
  ui::Box* Grid(ui::EmojiForm* form) { return dynamic_cast<ui::Box*>(form->FindControl(L"tile_emoj")); }
  // Writes a new emoji.xml into the tree and reloads the table, so the next Open builds its grid
  // from it.
  void Load(const std::string& xml) {
    install_->WriteEmojiTable(xml);
    ui::LoadEmojiTable();
  }
  std::weak_ptr<nbase::WeakFlag> form_flag_;
  std::unique_ptr<ui::TestDriver> driver_;
};

TEST_F(EmojiFormTest, GridShowsTheFirstGroupWithIdsTooltipsAndPictures) {
  ui::EmojiForm* form = Open();
  ui::Box* grid = Grid(form);
  ASSERT_TRUE(grid);
  // Twelve tiles: faces 1 to 12 of the first group, without face 20 of the second group.
  ASSERT_EQ(grid->GetCount(), 12u);
  ui::Control* tile = grid->GetItemAt(4);
  EXPECT_EQ(tile->GetDataID(), L"5");
  // The tooltip is the tag without its brackets: "[脸5]" gives "脸5".
  EXPECT_EQ(tile->GetToolTipText(), L"脸5");
  ui::Control* picture = static_cast<ui::Box*>(tile)->FindSubControl(L"ctrl_emoj");
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->GetBkImage(), ui::TextFromPath(install_->res() / "emoji" / "face05.png"));
  EXPECT_EQ(form->GetWindowClassName(), L"EmojiForm");
}

TEST_F(EmojiFormTest, FaceClickInsertsIntoTheTargetAndCloses) {
  box_->SetText(L"hi ");
  ui::EmojiForm* form = Open();
  // Item 2 is face 3, so the box's "hi " becomes one text element, "hi f[003]".
  ASSERT_TRUE(driver_->Click(Grid(form)->GetItemAt(2)));
  EXPECT_TRUE(Gone());
  std::vector<ui::ContentElement> elements = ui::GetRichEditElements(box_.get());
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].text, L"hi f[003]");
}

TEST_F(EmojiFormTest, ShortTagsGiveEmptyTooltipsAndTheirClicksOnlyClose) {
  struct Case {
    const char* tag;
    std::wstring tooltip;
  } cases[] = {{"[微笑]", L"微笑"}, {"[]", L""}, {"x", L""}, {"", L""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // Only a bracketed tag of at least one character gives a tooltip. "[]", "x" and an empty tag
    // give none.
    EXPECT_EQ(ui::EmojiForm::FaceToolTip(nbase::UTF8ToUTF16(c.tag)), c.tooltip);
  }
  // The element names differ from kEmojiTable's, yet the grid still gets three tiles. All three
  // tags are empty or too short for a tooltip.
  Load(R"(<r><a><f ID="1" Tag="" File="face01.png" code="263A"/><f ID="2" Tag="x" File="face02.png" code="263A"/>
       <f ID="3" Tag="[]" File="face03.png" code="263A"/></a></r>)");
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ui::EmojiForm* form = Open();
    ASSERT_EQ(Grid(form)->GetCount(), 3u);
    EXPECT_TRUE(Grid(form)->GetItemAt(i)->GetToolTipText().empty());
    ASSERT_TRUE(driver_->Click(Grid(form)->GetItemAt(i)));
    EXPECT_TRUE(Gone());
    // A click on each of these tiles closes the form but adds no object to the box.
    EXPECT_EQ(box_->GetDocument().GetObjectCount(), 0u);
  }
}

TEST_F(EmojiFormTest, FaceMissingFromTheTableClosesWithoutInserting) {
  ui::EmojiForm* form = Open();
  // The table changed under the open picker.
  ui::emojiIdToFile.erase(3);
  ASSERT_TRUE(driver_->Click(Grid(form)->GetItemAt(2)));
  EXPECT_TRUE(Gone());
  EXPECT_EQ(box_->GetDocument().GetObjectCount(), 0u);
}

TEST_F(EmojiFormTest, StickerTabBuildsItsPageOnceAndAStickerGoesInAsAPicture) {
  ui::EmojiForm* form = Open();
  auto* tabs = dynamic_cast<ui::TabBox*>(form->FindControl(L"list_tabbox"));
  auto* lt = dynamic_cast<ui::Box*>(form->FindControl(L"sticker_lt"));
  ASSERT_TRUE(tabs && lt);
  ASSERT_TRUE(driver_->Click(L"sticker_op_lt"));
  // Choosing the "lt" option selects tab 2 and fills the page with 8 tiles, although the tree
  // holds one sticker picture.
  EXPECT_EQ(tabs->GetCurSel(), 2);
  ASSERT_EQ(lt->GetCount(), 8u);
  EXPECT_EQ(lt->GetDataID(), L"lt");
  // A sticker tile's data ID is the set name, a backslash and the file name.
  EXPECT_EQ(lt->GetItemAt(0)->GetDataID(), L"lt\\lt001.png");
  // After the page is built, its option's data ID is empty.
  EXPECT_TRUE(form->FindControl(L"sticker_op_lt")->GetDataID().empty());
  // Back and forth: the page is not built again.
  ASSERT_TRUE(driver_->Click(L"sticker_op_emoji"));
  EXPECT_EQ(tabs->GetCurSel(), 0);
  ASSERT_TRUE(driver_->Click(L"sticker_op_lt"));
  EXPECT_EQ(lt->GetCount(), 8u);

  ASSERT_TRUE(driver_->Click(lt->GetItemAt(0)));
  EXPECT_TRUE(Gone());
  std::vector<ui::ContentElement> elements = ui::GetRichEditElements(box_.get());
  ASSERT_EQ(elements.size(), 1u);
  // The sticker goes in as an element of type 2, carrying the picture's full path in the tree.
  EXPECT_EQ(elements[0].type, 2);
  EXPECT_EQ(elements[0].path, ui::TextFromPath(install_->res() / "stickers" / "lt" / "lt001.png"));
}

TEST_F(EmojiFormTest, OptionWithoutAUsableCountBuildsNoPage) {
  // The "xxy" option's data ID is replaced before the click. Zero, empty, non-numeric and negative
  // values all build no tiles.
  for (const wchar_t* count : {L"0", L"", L"abc", L"-3"}) {
    SCOPED_TRACE(std::string(count, count + std::wcslen(count)));
    ui::EmojiForm* form = Open();
    form->FindControl(L"sticker_op_xxy")->SetDataID(count);
    ASSERT_TRUE(driver_->Click(L"sticker_op_xxy"));
    EXPECT_EQ(dynamic_cast<ui::Box*>(form->FindControl(L"sticker_xxy"))->GetCount(), 0u);
    form->Close();
    EXPECT_TRUE(Gone());
  }
}

TEST_F(EmojiFormTest, LosingTheFocusClosesAndLateClicksDoNothing) {
  ui::EmojiForm* form = Open();
  ui::Control* tile = Grid(form)->GetItemAt(0);
  // Focus loss marks the popup as closing right away; the form is destroyed only once the queue is
  // pumped.
  form->SendMessage(WM_KILLFOCUS);
  EXPECT_TRUE(form->IsClosingPopup());
  // A click still queued behind the focus change inserts nothing.
  ui::EventArgs args;
  args.Type = ui::kEventClick;
  args.pSender = tile;
  tile->SendEvent(args);
  EXPECT_TRUE(Gone());
  EXPECT_EQ(box_->GetDocument().GetObjectCount(), 0u);

  // A click outside a popup deactivates it.
  form = Open();
  // A WM_ACTIVATE whose wParam is 0, which is WA_INACTIVE, closes the popup.
  form->SendMessage(WM_ACTIVATE, 0, 0);
  EXPECT_TRUE(Gone());
}

// The input box may go while the picker stays open (its window closed).
TEST_F(EmojiFormTest, AClickAfterTheTargetWentInsertsNothing) {
  struct Case {
    const char* name;
    bool sticker;
  } cases[] = {{"face", false}, {"sticker", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The GoneBox replaces box_ as the target. It lives on the stack of each loop pass, so it
    // outlives its form.
    chat_test::GoneBox target;
    ui::EmojiForm* form = Open();
    form->SetTarget(&target);
    ui::Control* tile = Grid(form)->GetItemAt(2);
    if (c.sticker) {
      ASSERT_TRUE(driver_->Click(L"sticker_op_lt"));
      // For the sticker case, the "lt" page is built first and its first tile clicked instead of a
      // face.
      tile = dynamic_cast<ui::Box*>(form->FindControl(L"sticker_lt"))->GetItemAt(0);
    }
    // Expiring the flag before the click mimics an input box destroyed while the picker stays
    // open.
    target.Go();
    ASSERT_TRUE(driver_->Click(tile));
    EXPECT_TRUE(Gone());
    EXPECT_EQ(target.GetDocument().GetObjectCount(), 0u);
    // Neither an object nor any text reached the box.
    EXPECT_EQ(target.GetDocument().GetLength(), 0u);
  }
}

TEST_F(EmojiFormTest, ShowAtKeepsThePopupInsideTheWorkArea) {
  ui::UiRect work(0, 0, 1600, 1000);
  ui::GetHeadlessPlatform()->SetWorkArea(work);
  struct Case {
    const char* name;
    int x, y;
    // With -1 the expected edge is derived from the window's size: right - width, or bottom -
    // height.
    int left, top;  // -1: pushed against the far edge
  } cases[] = {
      {"room enough", 300, 400, 300, 400},
      {"left and above the screen", -150, -350, 0, 0},
      {"past the right and lower edges", 1590, 990, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::EmojiForm* form = Open(c.x, c.y);
    ui::UiRect rc = form->GetWindowPos();
    EXPECT_GT(rc.GetWidth(), 0);
    // A position with room is kept, negative coordinates are raised to 0, and a position past the
    // right or lower edge moves the window back until it ends at that edge.
    EXPECT_EQ(rc.left, c.left >= 0 ? c.left : work.right - rc.GetWidth());
    EXPECT_EQ(rc.top, c.top >= 0 ? c.top : work.bottom - rc.GetHeight());
    EXPECT_TRUE(form->IsTopmost());
    EXPECT_TRUE(form->IsWindowVisible());
    form->Close();
    EXPECT_TRUE(Gone());
  }
}

}  // namespace
