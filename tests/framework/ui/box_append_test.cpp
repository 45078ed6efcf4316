// Rows appended to a long list are placed without measuring the rows above
// them; every other change lays the whole list out again, so no row is ever
// left where an earlier layout put it.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "framework/ui/scrollable_box.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "ui_test_util.h"

namespace {

using ui_test::KitTest;

// A row of a fixed height that counts how often its parent measures it.
class Row : public ui::Control {
 public:
  explicit Row(int height) { SetFixedHeight(height, false); }
  ui::CSize EstimateSize(ui::CSize available) override {
    ++measured;
    return Control::EstimateSize(available);
  }
  int measured = 0;
};

class ListWindow : public ui::Window {
 public:
  ListWindow() {
    Create(nullptr, L"append", 0, 0, true, ui::UiRect(0, 0, 300, 400));
    auto* root = new ui::VBox;
    list = new ui::ScrollableBox;
    list->SetPadding(ui::UiRect(5, 7, 5, 7), false);
    root->Add(list);
    AttachRoot(root);
    ShowWindow(true, false);
  }
  // Gone with its final message, as the kit's own windows are.
  void OnFinalMessage(HWND) override { delete this; }
  ui::ScrollableBox* list = nullptr;
};

class BoxAppendTest : public KitTest {
 public:
  void SetUp() override {
    KitTest::SetUp();
    window_ = new ListWindow;
    list_ = window_->list;
    list_->SetChildMargin(3);
    for (int i = 0; i < 60; ++i) Append(10 + i % 7);
    window_->PaintNow();
  }
  void TearDown() override {
    window_->Close();
    ui::TestDriver::Pump();
    KitTest::TearDown();
  }
  Row* Append(int height) {
    auto* row = new Row(height);
    list_->Add(row);
    rows_.push_back(row);
    return row;
  }
  Row* RowAt(std::size_t i) { return static_cast<Row*>(list_->GetItemAt(i)); }
  // Where a layout from scratch puts each row: one after another below the
  // padding, the gap between visible neighbours, the width of the list.
  void ExpectEveryRowInPlace() {
    const ui::UiRect box = list_->GetPos();
    const ui::UiRect& padding = list_->GetPadding();
    int y = box.top + padding.top - list_->GetScrollPos().cy;
    bool first = true;
    for (std::size_t i = 0; i < list_->GetCount(); ++i) {
      ui::Control* row = list_->GetItemAt(i);
      if (!row->IsVisible()) continue;
      if (!first) y += list_->GetChildMargin();
      first = false;
      SCOPED_TRACE(i);
      const ui::UiRect& m = row->GetMargin();
      const ui::UiRect pos = row->GetPos();
      EXPECT_EQ(pos.top, y + m.top);
      EXPECT_EQ(pos.GetHeight(), row->GetFixedHeight());
      EXPECT_EQ(pos.left, box.left + padding.left + m.left);
      EXPECT_EQ(pos.right, box.right - padding.right - m.right);
      y += m.top + row->GetFixedHeight() + m.bottom;
    }
  }

  ListWindow* window_ = nullptr;
  ui::ScrollableBox* list_ = nullptr;
  std::vector<Row*> rows_;
};

TEST_F(BoxAppendTest, AppendedRowsAreMeasuredAloneAndLandBelowTheOthers) {
  for (Row* row : rows_) row->measured = 0;
  const int range_before = list_->GetScrollRange().cy;
  Row* a = Append(20);
  Row* b = Append(30);
  list_->EndDown();
  window_->PaintNow();
  for (std::size_t i = 0; i + 2 < list_->GetCount(); ++i) EXPECT_EQ(RowAt(i)->measured, 0) << i;
  EXPECT_GT(a->measured, 0);
  EXPECT_GT(b->measured, 0);
  EXPECT_EQ(list_->GetScrollRange().cy, range_before + 3 + 20 + 3 + 30);
  ExpectEveryRowInPlace();
  // Scrolled to the end, the last rows are what a click finds there.
  const ui::UiRect last = b->GetPos();
  EXPECT_EQ(window_->FindControl(ui::CPoint(last.left + 2, last.top + 2)), b);
}

TEST_F(BoxAppendTest, EveryOtherChangeLaysTheWholeListOutAgain) {
  struct Case {
    const char* name;
    void (*change)(BoxAppendTest*);
  } cases[] = {
      {"a row above grows", [](BoxAppendTest* t) { t->RowAt(3)->SetFixedHeight(44, false); }},
      {"a row above hides", [](BoxAppendTest* t) { t->RowAt(5)->SetVisible(false); }},
      {"a hidden row shows again", [](BoxAppendTest* t) { t->RowAt(5)->SetVisible(true); }},
      {"a row above gets a margin", [](BoxAppendTest* t) { t->RowAt(2)->SetMargin(ui::UiRect(4, 5, 2, 6), false); }},
      {"a row inserted in the middle", [](BoxAppendTest* t) { t->list_->AddAt(new Row(25), 10); }},
      {"a row removed", [](BoxAppendTest* t) { t->list_->RemoveAt(1); }},
      {"rows moved", [](BoxAppendTest* t) { t->list_->SetItemIndex(t->RowAt(0), 20); }},
      {"the gap", [](BoxAppendTest* t) { t->list_->SetChildMargin(6); }},
      {"the padding", [](BoxAppendTest* t) { t->list_->SetPadding(ui::UiRect(9, 2, 9, 2), false); }},
      {"the window's width", [](BoxAppendTest* t) { t->window_->SetPos(ui::UiRect(0, 0, 260, 400)); }},
      {"scrolled half way", [](BoxAppendTest* t) { t->list_->SetScrollPosY(t->list_->GetScrollRange().cy / 2); }},
      {"emptied", [](BoxAppendTest* t) { t->list_->RemoveAll(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change(this);
    window_->PaintNow();
    ExpectEveryRowInPlace();
    // The change and an append in one pass, then an append after it.
    c.change(this);
    Append(12);
    window_->PaintNow();
    ExpectEveryRowInPlace();
    Append(17);
    window_->PaintNow();
    ExpectEveryRowInPlace();
  }
}

}  // namespace
