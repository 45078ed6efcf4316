#pragma once
// A notice in the middle of the chat (a customer assigned, a transfer, a
// recalled message): one label, without head picture, sender name or menu;
// a recalled text adds the reEdit link that carries it.

#include <string>

#include "chat_content/bubble_item.h"

namespace ui {

class BubbleNotice : public BubbleItem {
 public:
  void BuildControls(bool right) override;
  void FillFromMessage(MessageInfo& message) override;

  Label* GetNoticeLabel() const { return notice_; }
  // The recalled text, faces as their codes, as reEdit's data id; the link
  // shows only with a text to give back.
  void SetRecalledText(const std::wstring& text);

 private:
  Box* content_ = nullptr;
  Label* notice_ = nullptr;
  Control* re_edit_ = nullptr;
};

}  // namespace ui
