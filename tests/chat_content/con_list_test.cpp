// The chat list: what it takes as rows and how messages are added.

#include <gtest/gtest.h>

#include "chat_content/bubble_item.h"
#include "chat_content/bubble_test_util.h"
#include "core/time_util.h"
#include "framework/base/string_util.h"
#include "framework/ui/label.h"

namespace {

using bubble_test::ChatListTest;
using bubble_test::Message;

using ConListTest = ChatListTest;

// Add and AddAt reject null, plain controls and boxes and leave the count at zero. A rejected
// control stays the caller's to delete.
TEST_F(ConListTest, TakesOnlyListRows) {
  ui::ConList* list = window_->list;
  EXPECT_FALSE(list->Add(nullptr));
  auto* label = new ui::Label;
  EXPECT_FALSE(list->Add(label));
  auto* box = new ui::VBox;
  EXPECT_FALSE(list->Add(box));
  // Nor at a place: the recall notice goes in where its message stood.
  EXPECT_FALSE(list->AddAt(label, 0));
  EXPECT_FALSE(list->AddAt(box, 0));
  EXPECT_EQ(list->GetCount(), 0u);
  EXPECT_FALSE(list->Remove(label));
  delete label;
  delete box;
  auto* row = new ui::ListContainerElement;
  EXPECT_TRUE(list->Add(row));
  // An accepted row gets the list as owner and its position as index.
  EXPECT_EQ(row->GetOwner(), list);
  EXPECT_EQ(row->GetIndex(), 0);
  auto* stranger = new ui::ListContainerElement;
  // Removing a row the list never held fails.
  EXPECT_FALSE(list->Remove(stranger));
  delete stranger;
  EXPECT_TRUE(list->Remove(row));
  EXPECT_EQ(list->GetCount(), 0u);
}

TEST_F(ConListTest, RemoveAllClearsTheSelectionAndTheRows) {
  Show(Message(0, true, L"a"));
  Show(Message(0, false, L"b"));
  // A row is selected first, so RemoveAll is seen to reset the selection to -1 as well as empty
  // the rows.
  ASSERT_TRUE(window_->list->SelectItem(1, false, false));
  window_->list->RemoveAll();
  EXPECT_EQ(window_->list->GetCurSel(), -1);
  EXPECT_EQ(window_->list->GetCount(), 0u);
}

TEST_F(ConListTest, MessagesOfKindsWithoutBubbleAddNothingButMoveTheTimeContext) {
  ui::MessageInfo none = Message(999, true, L"x");
  none.Time = L"09:00";
  // Kind 999 makes no bubble, and Show returns nullptr.
  EXPECT_EQ(Show(none), nullptr);
  EXPECT_EQ(window_->list->GetCount(), 0u);
  // The "09:00" of the message without a bubble is still recorded as 900, hour times 100 plus
  // minute.
  EXPECT_EQ(window_->list->hourMinute, 900);
  ui::MessageInfo text = Message(0, true, L"y");
  text.Time = L"09:00";
  ui::BubbleItem* bubble = Show(text);
  ASSERT_NE(bubble, nullptr);
  // The time was already recorded by the message without a bubble, so this bubble's label is
  // hidden.
  EXPECT_FALSE(bubble->msg_time()->IsVisible());
}

TEST_F(ConListTest, TimeLabelsShowTheMessagesTimeOncePerMinute) {
  // All three messages share one stamp; only their Time strings differ, so the minute in Time
  // decides whether a label shows.
  const std::int64_t stamp = 1765535100000LL;  // any time; the label rule is the clock's
  struct Step {
    const wchar_t* id;
    const wchar_t* time;
    bool shows;
  };
  // The first 10:05 shows its label and the repeat of 10:05 does not. The 10:06 message shows its
  // label again.
  const Step steps[] = {{L"a", L"10:05", true}, {L"b", L"10:05", false}, {L"c", L"10:06", true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(nbase::UTF16ToUTF8(step.id));
    ui::MessageInfo message = Message(0, true, step.id);
    message.Time = step.time;
    message.timeStamp = stamp;
    ui::BubbleItem* bubble = Show(message);
    ASSERT_NE(bubble, nullptr);
    // A row without its time has no label made for it.
    EXPECT_EQ(bubble->FindSubControl(L"msg_time") != nullptr, step.shows);
    EXPECT_EQ(bubble->msg_time()->IsVisible(), step.shows);
    // A hidden row's msg_time() is still callable and has empty text; a shown row's label has the
    // stamp formatted by FormatTimeLabel.
    EXPECT_EQ(bubble->msg_time()->GetText(), step.shows ? FormatTimeLabel(stamp, false) : L"");
  }
  EXPECT_FALSE(FormatTimeLabel(stamp, false).empty());
}

}  // namespace
