#pragma once
// One stored chat record in the chat-history window: the row every kind
// shares (head picture, sender name, time label) from "session/record.xml",
// the content of each kind in its "BubbleBox". Items are the history twins
// of the bubbles: filled from a database row, always on one side, without
// status marks or menu.

#include <boost/property_tree/ptree_fwd.hpp>
#include <memory>
#include <string>

#include "core/records.h"
#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/list_container_element.h"

namespace ui {

class RecordItem : public ListContainerElement {
 public:
  // Called once each, in this order, after the row skin is built into the
  // item and the item is in its list.
  virtual void InitControl();
  virtual void FillFromRecord(const RecordRow& record);

  Label* msg_time() const { return msg_time_; }
  Button* msg_header_button() const { return msg_header_button_; }
  Label* sender_name() const { return sender_name_; }
  Box* bubble_box() const { return bubble_box_; }

 protected:
  // The content skin of a kind built into box, which goes into BubbleBox;
  // null (logged, box freed) when that fails. Menus on the content do
  // nothing: history items have none.
  Box* AddContent(Box* box, const std::wstring& skin_file);
  // The same into a box that takes clicks as a whole.
  ButtonBox* AddButtonContent(const std::wstring& skin_file);
  const RecordRow* record_ = nullptr;

 private:
  Label* msg_time_ = nullptr;
  Button* msg_header_button_ = nullptr;
  Label* sender_name_ = nullptr;
  Box* bubble_box_ = nullptr;
};

// The history factory: the item of a record's kind with the row skin built
// into it and named by the record's MsgId; none for kinds without one.
class RecordListItemUI {
 public:
  explicit RecordListItemUI(const RecordRow& record);
  // The item, whose ownership passes to the caller (the list it joins).
  RecordItem* TakeItem() { return item_.release(); }

 private:
  const RecordRow& record_;
  std::unique_ptr<RecordItem> item_;
};

// A record's content (UTF-8 JSON) as a tree; content that is no JSON gives
// an empty tree, so every key reads as empty text.
boost::property_tree::ptree ReadRecordContent(const RecordRow& record);

// The head picture of a record's sender: the file the receive road stores
// under the sender's id, else the installation's default picture.
std::wstring RecordHeadImage(const std::string& from_id);

}  // namespace ui
