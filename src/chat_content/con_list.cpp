/*
 * A ListBox holding the open session's bubbles: it takes only list rows, keeps a reader who is at
 * the end there while rows grow, and builds bubbles from messages. AddMessage passes the list's
 * time context into the bubble factory and stores the factory's updated context, so whether a
 * message shows a time label depends on the message added before it. It also offers the wheel test
 * and scroll correction used when older rows are paged in at the front, and the scroll bar styling
 * shared by the chat lists.
 */
#include "chat_content/con_list.h"

#include <algorithm>

#include "chat_content/bubble_factory.h"
#include "framework/ui/scroll_bar.h"

namespace ui {

namespace {

bool IsListRow(Control* control) { return dynamic_cast<ListContainerElement*>(control) != nullptr; }

}  // namespace

ConList::~ConList() { RemoveAll(); }

bool ConList::AddAt(Control* control, std::size_t index) {
  if (!IsListRow(control)) return false;
  return ListBox::AddAt(control, index);
}

void ConList::RemoveAll() {
  // The selection is cleared before the rows go, so it never names a removed row.
  SelectItem(-1, false, false);
  ListBox::RemoveAll();
}

void ConList::SetPos(UiRect rect) {
  // Taken before the new layout. Example: position 500 of range 500 is at the end; if rows grow
  // the range to 700, the list scrolls to 700.
  const bool at_end = GetScrollPos().cy >= GetScrollRange().cy;
  ListBox::SetPos(rect);
  if (at_end) SetScrollPos(CSize(0, GetScrollRange().cy));
}

BubbleItem* ConList::AddMessage(MessageInfo* message) {
  if (!message) return nullptr;
  CNewsListItemUI factory(*message, year, monthDay, hourMinute, showTime);
  year = factory.year;
  monthDay = factory.monthDay;
  hourMinute = factory.hourMinute;
  showTime = factory.showTime;
  std::unique_ptr<BubbleItem> owned = factory.TakeBubble();
  if (!owned) return nullptr;
  BubbleItem* bubble = owned.get();
  // If the list refuses the bubble, owned still holds it and deletes it on return.
  if (!Add(bubble)) return nullptr;
  owned.release();  // the list owns it now
  // Controls are built only once the bubble is in the list; the time label comes after filling.
  bubble->BuildControls(message->isOwn);
  bubble->FillFromMessage(*message);
  bubble->ShowTime(showTime, message->timeStamp);
  return bubble;
}

BubbleItem* ConList::FindBubble(const std::wstring& msg_id) {
  // From the end: the bubbles asked for are mostly the newest ones.
  const auto& items = GetItems();
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    // Matched by control name; a row of that name that is not a bubble gives null.
    if ((*it)->GetName() == msg_id) return dynamic_cast<BubbleItem*>(*it);
  }
  return nullptr;
}

bool ConList::WheelsPastTop(const CPoint& pt, int delta) const {
  // Scroll position 0 means the first row is at the top.
  return delta > 0 && IsVisible() && GetPos().IsPointIn(pt) && GetScrollPos().cy == 0;
}

void ConList::KeepViewBelowFront(std::size_t count) {
  if (count == 0) return;
  // Laying out first gives the new rows their heights. Example: two 40 px rows with a 5 px margin
  // scroll down by 90, capped at the range.
  ReApplyPos();
  int height = 0;
  for (std::size_t i = 0; i < count && i < GetCount(); ++i) {
    height += GetItemAt(i)->GetPos().GetHeight() + GetChildMargin();
  }
  SetScrollPos(CSize(0, std::min(GetScrollPos().cy + height, GetScrollRange().cy)));
}

void StyleListScrollBar(ScrollableBox* box, int width) {
  constexpr const wchar_t* kThumbImage = L"file='SysBtn\\Thumb2.png' corner='0,5,0,5'";
  constexpr int kThumbLength = 32;
  ScrollBar* bar = box ? box->GetVerticalScrollBar() : nullptr;
  if (!bar) return;
  for (const wchar_t* state : {L"thumbnormalimage", L"thumbhotimage", L"thumbpushedimage"}) {
    bar->SetAttribute(state, kThumbImage);
  }
  bar->SetFixedWidth(width, true, true);
  bar->SetAttribute(L"thumbminlength", std::to_wstring(kThumbLength));
}

}  // namespace ui
