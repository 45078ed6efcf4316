#pragma once
// One message of the chat list: the row every bubble kind shares (head
// picture, sender name, time label, status marks, read label, menu) built
// from the row skin the factory gives it. The content of each kind goes
// into its "BubbleBox". What the agent does on a bubble travels up as a
// notify event whose wParam is one of the codes below; the bubble itself
// never acts on the message.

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
  Label* msg_time() const { return msg_time_; }
  Button* msg_header_button() const { return msg_header_button_; }
  Label* sender_name() const { return sender_name_; }
  Box* bubble_box() const { return bubble_box_; }
  Control* status_sending() const { return status_sending_; }
  Control* status_resend() const { return status_resend_; }
  // The message was not acknowledged in time: the loading mark gives way
  // to the resend mark.
  void ShowResendMark();
  Control* status_send_failed() const { return status_send_failed_; }
  Control* status_read_count() const { return status_read_count_; }
  Control* status_loading() const { return status_loading_; }
  Label* status_reload() const { return status_reload_; }
  Control* status_load_failed() const { return status_load_failed_; }
  Control* play_status() const { return play_status_; }
  Control* status_receipt() const { return status_receipt_; }

 protected:
  // The content skin of a kind, built into a fresh box that goes into
  // BubbleBox. Null (logged) when the skin cannot be built.
  template <typename BoxType>
  BoxType* AddContentBox(const std::wstring& skin_file);
  // The row's size before the cache: subclasses fit their content here.
  virtual CSize MeasureRow(CSize available) { return ListContainerElement::EstimateSize(available); }

 private:
  Box* AddContentBoxInto(Box* box, const std::wstring& skin_file);

  Label* msg_time_ = nullptr;
  Button* msg_header_button_ = nullptr;
  Label* sender_name_ = nullptr;
  Box* bubble_box_ = nullptr;
  Control* status_sending_ = nullptr;
  Control* status_resend_ = nullptr;
  Control* status_send_failed_ = nullptr;
  Control* status_read_count_ = nullptr;
  Control* status_loading_ = nullptr;
  Label* status_reload_ = nullptr;
  Control* status_load_failed_ = nullptr;
  Control* play_status_ = nullptr;
  Control* status_receipt_ = nullptr;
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

}  // namespace ui
