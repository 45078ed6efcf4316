#pragma once
// One message of the chat list: the row every bubble kind shares (head
// picture, sender name, time label, status marks, read label, menu) built
// from the row skin the factory gives it. The content of each kind goes
// into its "BubbleBox". What the agent does on a bubble travels up as a
// notify event whose wParam is one of the codes below; the bubble itself
// never acts on the message.

#include <cstdint>
#include <string>

#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/list_container_element.h"
#include "main_window/message_info.h"

namespace ui {

// wParam of the notify event a bubble raises; the main window's handler
// tests these numbers, so they are fixed.
enum BubbleNotifyCode {
  kBubbleResendClick = 0,
  kBubbleReadLabelClick = 1,
  kBubbleDelete = 2,
  kBubbleCopyText = 3,
  kBubbleCopyPicture = 4,
  kBubbleOpenPictureFolder = 6,
  kBubbleSavePictureAs = 8,
  kBubbleAddToDo = 10,
  kBubbleHeadClick = 12,
  kBubbleReadCountClick = 16,
};

class BubbleItem : public ListContainerElement {
 public:
  BubbleItem() = default;

  // Rows are measured again only when something inside them changed, so
  // laying out a long chat costs what changed in it.
  CSize EstimateSize(CSize available) override;
  // The row takes the mouse as a whole, except for its clickable marks
  // and the text of its content (selection, links, the menu).
  Control* FindControlAt(CPoint pt) override;

  // Called once each, in this order, after the row skin is built into the
  // bubble and the bubble is in its list.
  virtual void BuildControls(bool right);
  virtual void FillFromMessage(MessageInfo& message);

  virtual void OnMenuCopy() {}
  virtual void OnMenuOpenFolder() {}
  virtual void OnMenuSaveAs() {}
  virtual void OnMenuDelete() { Notify(kBubbleDelete); }

  bool OnStatusClick(EventArgs* args);
  // Pops the bubble menu at the pointer with the items the flags allow;
  // "delete" always. Returns the menu window (it closes itself).
  Window* ShowMenu(bool copy, bool todo, bool save_as, bool open_folder);
  bool OnMenuItem(EventArgs* args);
  // Raises notify (53) on the bubble; it bubbles up to the window.
  void Notify(int code);

  bool IsRight() const { return right_; }
  const MessageInfo* GetMessage() const { return message_; }

  // The row skin's controls; null where a skin lacks one.
  // Made hidden when first wanted.
  Label* msg_time();
  // The time label over the row, shown with the time of a stamp (in
  // milliseconds) or hidden.
  void ShowTime(bool shown, std::int64_t stamp);
  Button* msg_header_button() const { return msg_header_button_; }
  Label* sender_name() const { return sender_name_; }
  Box* bubble_box() const { return bubble_box_; }
  // The status marks are left out of the row until first wanted (a
  // received text shows none of them): each accessor makes its mark,
  // hidden as the skin has it, at its place in the row. Null where the row
  // skin has no such mark.
  Control* status_sending() { return Mark(kMarkSending); }
  Control* status_resend() { return Mark(kMarkResend); }
  // The message was not acknowledged in time: the loading mark gives way
  // to the resend mark.
  void ShowResendMark();
  // The service has the message after all: the resend mark goes.
  void HideResendMark();
  Control* status_send_failed() { return Mark(kMarkSendFailed); }
  Control* status_read_count() { return Mark(kMarkReadCount); }
  Control* status_loading() { return Mark(kMarkLoading); }
  Label* status_reload();
  Control* status_load_failed() { return Mark(kMarkLoadFailed); }
  Control* play_status() { return Mark(kMarkPlayStatus); }
  Control* status_receipt() { return Mark(kMarkReceipt); }
  // The store has not kept the message's record yet (a full disk); the
  // mark goes once it has.
  void ShowNotKeptMark(bool visible) { ShowMark(kMarkNotKept, visible); }

  // The row skin the factory built the bubble from (a file of the
  // "session" skins), where the marks are made from.
  void SetRowSkin(const wchar_t* row_skin) { row_skin_ = row_skin; }

 protected:
  enum StatusMark {
    kMarkSending,
    kMarkResend,
    kMarkSendFailed,
    kMarkReadCount,
    kMarkLoading,
    kMarkReload,
    kMarkLoadFailed,
    kMarkPlayStatus,
    kMarkReceipt,
    kMarkNotKept,
    kMarkCount
  };
  // The mark, made when not made yet.
  Control* Mark(StatusMark mark);
  // Shows or hides a mark; hiding one that was never made makes nothing.
  void ShowMark(StatusMark mark, bool visible);
  // Hides every mark made so far.
  void HideMarks();

  // The content skin of a kind, built into a fresh box that goes into
  // BubbleBox. Null (logged) when the skin cannot be built.
  template <typename BoxType>
  BoxType* AddContentBox(const std::wstring& skin_file);
  // The row's size before the cache: subclasses fit their content here.
  virtual CSize MeasureRow(CSize available) { return ListContainerElement::EstimateSize(available); }
  // The width BubbleBox may take in a row this wide: what the head picture,
  // the marks beside the content and the paddings, margins and gaps on the
  // way leave it. A card wider than that would run past the chat column.
  int ContentRoom(int row_width);

 private:
  Box* AddContentBoxInto(Box* box, const std::wstring& skin_file);

  Label* msg_time_ = nullptr;
  Button* msg_header_button_ = nullptr;
  Label* sender_name_ = nullptr;
  Box* bubble_box_ = nullptr;
  Control* marks_[kMarkCount] = {};
  const wchar_t* row_skin_ = nullptr;
  // Not owned: an entry of the main window's shown messages, which
  // outlives the bubble.
  MessageInfo* message_ = nullptr;
  bool right_ = false;
  CSize estimated_for_{-1, -1};
  CSize estimate_;
};

template <typename BoxType>
BoxType* BubbleItem::AddContentBox(const std::wstring& skin_file) {
  auto* box = new BoxType;
  return AddContentBoxInto(box, skin_file) ? box : nullptr;
}

// The picture shown for a customer without a head picture of their own.
std::wstring DefaultBubbleHeadImage();

// A card of the skin's fixed width (full_width) narrowed to room when the
// row leaves less, and given its width back when it leaves enough again.
// Returns the card's width.
int FitCardWidth(Control* card, int full_width, int room);

}  // namespace ui
