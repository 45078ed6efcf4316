#pragma once
// The chat list of the open session: one bubble per shown message, in the
// order they were added, with the time context that decides which bubbles
// show a time label.

#include "framework/ui/list_box.h"
#include "main_window/message_info.h"

namespace ui {

class BubbleItem;

class ConList : public ListBox {
 public:
  ConList() = default;
  ~ConList() override;

  // Only list rows (bubbles among them) go into the list, at its end or at
  // a place.
  bool AddAt(Control* control, std::size_t index) override;
  void RemoveAll() override;
  // A list at its end stays there when its rows grow (a picture's bubble
  // takes its height only once the picture is read, after the list went
  // to its end): the newest message stays in view. A list the reader
  // scrolled up stays where it is.
  void SetPos(UiRect rect) override;

  // The message's bubble at the end of the list, filled and with its time
  // label; the message must outlive the bubble. Null for a kind shown as
  // nothing.
  BubbleItem* AddMessage(MessageInfo* message);
  // The bubble named after a message id; null when the list has none.
  BubbleItem* FindBubble(const std::wstring& msg_id);

  // Paging back, as the chat list and the history list do it: a wheel
  // turned towards the older rows (delta > 0) at pt, in the window's client
  // coordinates, over the shown list whose first row is at its top.
  bool WheelsPastTop(const CPoint& pt, int delta) const;
  // Once count rows went in at the front: lays the list out again and
  // scrolls down by their height, so the rows in view stay where the
  // reader had them.
  void KeepViewBelowFront(std::size_t count);

  // Time context of the last message added.
  int year = 0;
  int monthDay = 0;
  int hourMinute = 0;
  bool showTime = false;
};

// The chat lists' thin bar: thumb pictures, width and least thumb length;
// the kit scales pixel values by the display's scale.
void StyleListScrollBar(ScrollableBox* box, int width);

}  // namespace ui
