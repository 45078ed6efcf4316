/*
 * Checks that a ListBox keeps its selection on the selected row while rows are moved, detached,
 * added and removed, and that the up and down keys walk the rows. Each case rebuilds the fixture,
 * a list 120 pixels high holding five rows of 20 pixels, with r2 selected. Every case compares
 * three views of the selection: the index from GetCurSel, the row at that index, and the rows
 * whose IsSelected is true. It then clicks another row to check that exactly one row ends up
 * selected.
 */
#include "framework/ui/list_box.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/list_container_element.h"
#include "framework/ui/test_driver.h"
#include "ui_test_util.h"

namespace {

using ui_test::KitTest;

// A list of five rows r0..r4 with r2 selected, inside a real window.
class ListBoxTest : public KitTest {
 public:
  void SetUp() override {
    KitTest::SetUp();
    window_ = ui_test::OpenSkin("skins/events.xml", 300, 300);
    driver_ = std::make_unique<ui::TestDriver>(window_);
    list_ = new ui::ListBox;
    list_->SetName(L"list");
    list_->SetFixedHeight(120);
    static_cast<ui::Box*>(driver_->Find(L"root"))->Add(list_);
    for (int i = 0; i < 5; ++i) list_->Add(NewRow(L"r" + std::to_wstring(i)));
    list_->SelectItem(2, false, false);
  }

  static ui::ListContainerElement* NewRow(const std::wstring& name) {
    auto* row = new ui::ListContainerElement;
    row->SetName(name);
    row->SetFixedHeight(20);
    return row;
  }
  ui::ListContainerElement* Row(const std::wstring& name) const {
    return static_cast<ui::ListContainerElement*>(list_->FindSubControl(name));
  }
  // The row the list calls selected, by name ("" for none).
  std::wstring CurSel() const {
    int i = list_->GetCurSel();
    // A negative index is turned into GetCount(), one past the end, where GetItemAt is expected to
    // give null, so CurSel gives "".
    ui::Control* row = list_->GetItemAt(static_cast<std::size_t>(i < 0 ? list_->GetCount() : i));
    return row ? row->GetName() : L"";
  }
  // The rows that show selected, in list order.
  std::vector<std::wstring> Shown() const {
    std::vector<std::wstring> names;
    for (ui::Control* c : list_->GetItems()) {
      if (static_cast<ui::ListContainerElement*>(c)->IsSelected()) names.push_back(c->GetName());
    }
    return names;
  }
  std::vector<std::wstring> Order() const {
    std::vector<std::wstring> names;
    for (ui::Control* c : list_->GetItems()) names.push_back(c->GetName());
    return names;
  }
  // After any change, choosing another row leaves exactly that one selected.
  void ExpectChoosingAnotherRowLeavesOne() {
    for (std::size_t i = 0; i < list_->GetCount(); ++i) {
      ui::Control* row = list_->GetItemAt(i);
      // The first row that is not selected is clicked, and the loop then returns. An empty list
      // runs no check.
      if (static_cast<ui::ListContainerElement*>(row)->IsSelected()) continue;
      ASSERT_TRUE(driver_->Click(row));
      EXPECT_EQ(CurSel(), row->GetName());
      EXPECT_EQ(Shown(), std::vector<std::wstring>{row->GetName()});
      return;
    }
  }

  ui::Window* window_ = nullptr;
  std::unique_ptr<ui::TestDriver> driver_;
  ui::ListBox* list_ = nullptr;
};

TEST_F(ListBoxTest, MovingRowsKeepsTheSelectionOnItsRow) {
  // Take "row above to below" as an example. Moving r0 to index 4 gives r1 r2 r3 r4 r0, so r2 is
  // at index 1. In "row below stays below", moving r4 to index 3 gives r0 r1 r2 r4 r3, and r2
  // stays at index 2.
  struct Case {
    const char* name;
    const wchar_t* row;
    std::size_t to;
    int cur_sel;
  } cases[] = {
      {"selected row to the top", L"r2", 0, 0},
      {"selected row to the end", L"r2", 4, 4},
      {"row above to below", L"r0", 4, 1},
      {"row below to above", L"r4", 0, 3},
      {"row above to just below", L"r1", 2, 1},
      {"row below to just above", L"r3", 2, 3},
      {"row below stays below", L"r4", 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case tears the fixture down and sets it up again, so it starts from a new window with
    // r2 selected.
    TearDown();
    SetUp();
    ASSERT_TRUE(list_->SetItemIndex(Row(c.row), c.to));
    EXPECT_EQ(list_->GetItemAt(c.to)->GetName(), c.row);
    EXPECT_EQ(list_->GetCurSel(), c.cur_sel);
    EXPECT_EQ(CurSel(), L"r2");
    EXPECT_EQ(Shown(), std::vector<std::wstring>{L"r2"});
    ExpectChoosingAnotherRowLeavesOne();
  }
}

TEST_F(ListBoxTest, DetachingRowsKeepsTheSelectionOnItsRow) {
  struct Case {
    const char* name;
    const wchar_t* row;
    int cur_sel;
    const wchar_t* selected;
  } cases[] = {
      {"row above", L"r0", 1, L"r2"},
      {"row just above", L"r1", 1, L"r2"},
      {"row below", L"r3", 2, L"r2"},
      {"last row", L"r4", 2, L"r2"},
      {"selected row", L"r2", -1, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    // Detach hands the row back without deleting it, and the unique_ptr frees it at the end of the
    // case.
    std::unique_ptr<ui::Control> gone(list_->Detach(Row(c.row)));
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(list_->GetCount(), 4u);
    EXPECT_EQ(list_->GetCurSel(), c.cur_sel);
    EXPECT_EQ(CurSel(), c.selected);
    std::vector<std::wstring> shown;
    if (*c.selected) shown.push_back(c.selected);
    EXPECT_EQ(Shown(), shown);
    ExpectChoosingAnotherRowLeavesOne();
  }
}

TEST_F(ListBoxTest, AddingAndRemovingRowsKeepsTheSelectionOnItsRow) {
  // Adding at index 2 pushes r2 to index 3, while adding at index 3 leaves r2 at index 2. Removing
  // any row above r2 lowers its index by one.
  struct Case {
    const char* name;
    std::function<void(ListBoxTest*)> change;
    int cur_sel;
    const wchar_t* selected;
  } cases[] = {
      {"add at the end", [](ListBoxTest* t) { t->list_->Add(NewRow(L"n")); }, 2, L"r2"},
      {"add at the top", [](ListBoxTest* t) { t->list_->AddAt(NewRow(L"n"), 0); }, 3, L"r2"},
      {"add at the selected row's place", [](ListBoxTest* t) { t->list_->AddAt(NewRow(L"n"), 2); }, 3, L"r2"},
      {"add just below", [](ListBoxTest* t) { t->list_->AddAt(NewRow(L"n"), 3); }, 2, L"r2"},
      {"remove the row above", [](ListBoxTest* t) { t->list_->Remove(t->Row(L"r0")); }, 1, L"r2"},
      {"remove the row below", [](ListBoxTest* t) { t->list_->Remove(t->Row(L"r3")); }, 2, L"r2"},
      {"remove the selected row", [](ListBoxTest* t) { t->list_->Remove(t->Row(L"r2")); }, -1, L""},
      {"remove at above", [](ListBoxTest* t) { t->list_->RemoveAt(1); }, 1, L"r2"},
      {"remove at the selected row", [](ListBoxTest* t) { t->list_->RemoveAt(2); }, -1, L""},
      {"remove all", [](ListBoxTest* t) { t->list_->RemoveAll(); }, -1, L""},
      {"remove all and add again",
       [](ListBoxTest* t) {
         t->list_->RemoveAll();
         // Rows added after RemoveAll must not pick up the old index, so the selection stays -1.
         for (int i = 0; i < 3; ++i) t->list_->Add(NewRow(L"n" + std::to_wstring(i)));
       },
       -1, L""},
      // A row that arrives selected (moved by detaching and adding it
      // again) brings the selection with it and the old one goes.
      {"selected row detached and added at the top",
       [](ListBoxTest* t) { t->list_->AddAt(t->list_->Detach(t->Row(L"r2")), 0); }, 0, L"r2"},
      {"a selected row from elsewhere",
       [](ListBoxTest* t) {
         ui::ListContainerElement* row = NewRow(L"n");
         // The new row arrives already selected, so inserting it at index 4 takes the selection
         // away from r2.
         row->Selected(true, false);
         t->list_->AddAt(row, 4);
       },
       4, L"n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    c.change(this);
    EXPECT_EQ(list_->GetCurSel(), c.cur_sel);
    EXPECT_EQ(CurSel(), c.selected);
    std::vector<std::wstring> shown;
    if (*c.selected) shown.push_back(c.selected);
    EXPECT_EQ(Shown(), shown);
    ExpectChoosingAnotherRowLeavesOne();
  }
}

TEST_F(ListBoxTest, UpAndDownKeysWalkTheRowsAndStopAtTheEnds) {
  // The walk starts from r1. The steps show that Down stops at r4 and Up stops at r0, without
  // wrapping.
  ASSERT_TRUE(driver_->Click(L"r1"));
  struct Step {
    UINT key;
    const wchar_t* selected;
  } steps[] = {
      {VK_DOWN, L"r2"}, {VK_DOWN, L"r3"}, {VK_DOWN, L"r4"}, {VK_DOWN, L"r4"},
      {VK_UP, L"r3"},   {VK_UP, L"r2"},   {VK_UP, L"r1"},   {VK_UP, L"r0"}, {VK_UP, L"r0"},
  };
  int i = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(i++);
    driver_->Key(s.key);
    EXPECT_EQ(CurSel(), s.selected);
    EXPECT_EQ(Shown(), std::vector<std::wstring>{s.selected});
  }
  // After the selected row moves, the keys go on from where it is now.
  list_->SetItemIndex(Row(L"r0"), 3);
  ASSERT_EQ(Order(), (std::vector<std::wstring>{L"r1", L"r2", L"r3", L"r0", L"r4"}));
  driver_->Key(VK_DOWN);
  EXPECT_EQ(CurSel(), L"r4");
  EXPECT_EQ(Shown(), std::vector<std::wstring>{L"r4"});
}

}  // namespace
