#pragma once
// A tip of the system in the middle of the chat: text without head
// picture, sender name or menu.

#include "chat_content/bubble_item.h"

namespace ui {

class RichEdit;

class BubbleTip : public BubbleItem {
 public:
  void BuildControls(bool right) override;
  void FillFromMessage(MessageInfo& message) override;

  RichEdit* GetTextEdit() const { return text_; }
  bool HasFaces() const { return has_faces_; }

 protected:
  CSize MeasureRow(CSize available) override;

 private:
  Box* content_ = nullptr;
  RichEdit* text_ = nullptr;
  bool has_faces_ = false;
  bool empty_ = false;
};

}  // namespace ui
