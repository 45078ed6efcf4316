#pragma once
// A notice in the middle of the chat (a customer assigned, a transfer):
// one label, without head picture, sender name or menu.

#include "chat_content/bubble_item.h"

namespace ui {

class BubbleNotice : public BubbleItem {
 public:
  void BuildControls(bool right) override;
  void FillFromMessage(MessageInfo& message) override;

  Label* GetNoticeLabel() const { return notice_; }

 private:
  Box* content_ = nullptr;
  Label* notice_ = nullptr;
};

}  // namespace ui
