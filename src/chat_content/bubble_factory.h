#pragma once
// Turns one shown message into a new bubble of its kind, with its row skin,
// and decides whether it shows a time label. Made for one message and
// dropped: the caller takes the bubble (it owns it from then on) and the
// time context for the next message.

#include <memory>
#include <string>

#include "chat_content/bubble_item.h"
#include "framework/ui/list_container_element.h"
#include "main_window/message_info.h"

namespace ui {

// Stored message kinds that have a bubble here.
enum BubbleKind {
  kMsgKindText = 0,
  kMsgKindPicture = 1,
  kMsgKindAnimatedPicture = 2,
  kMsgKindVoice = 3,
  kMsgKindVideo = 4,
  kMsgKindFile = 5,
  kMsgKindOrder = 8,
  kMsgKindNotice = 101,
  kMsgKindTip = 102,
};

class CNewsListItemUI : public ListContainerElement {
 public:
  // The four numbers are the time context of the message shown before in
  // the same list; the incoming show_time is not used.
  CNewsListItemUI(MessageInfo& message, int year, int month_day, int hour_minute, bool show_time);

  // The new bubble, or null for a kind without one; the caller takes it.
  std::unique_ptr<BubbleItem> TakeBubble() { return std::move(bubble_); }
  BubbleItem* GetBubble() const { return bubble_.get(); }
  // The row skin the bubble was built from; empty without a bubble.
  const std::wstring& GetSkinFile() const { return skin_file_; }

  // This message's time context on exit.
  int year = 0;
  int monthDay = 0;
  int hourMinute = 0;
  bool showTime = false;

 private:
  MessageInfo& message_;
  std::unique_ptr<BubbleItem> bubble_;
  std::wstring skin_file_;
};

// The bubble class of a stored kind and its row skin, or null for a kind
// shown as nothing.
std::unique_ptr<BubbleItem> CreateBubbleOfKind(int msg_type, bool own, std::wstring* skin_file);

}  // namespace ui
