#include "chat_content/bubble_notice.h"

namespace ui {

void BubbleNotice::BuildControls(bool right) {
  BubbleItem::BuildControls(right);
  content_ = AddContentBox<Box>(L"notice_bubble.xml");
  if (msg_header_button()) msg_header_button()->SetVisible(false);
  if (content_) notice_ = dynamic_cast<Label*>(content_->FindSubControl(L"notice"));
  if (sender_name()) sender_name()->SetVisible(false);
}

void BubbleNotice::FillFromMessage(MessageInfo& message) {
  BubbleItem::FillFromMessage(message);
  if (notice_) notice_->SetText(message.content);
}

}  // namespace ui
