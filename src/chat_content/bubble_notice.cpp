/*
 * Builds the notice row: the box from notice_bubble.xml goes into BubbleBox, the head button and
 * sender name are hidden, and the notice label shows the message content. SetRecalledText puts a
 * recalled text on reEdit and shows it only when not empty.
 */
#include "chat_content/bubble_notice.h"

namespace ui {

void BubbleNotice::BuildControls(bool right) {
  BubbleItem::BuildControls(right);
  // The notice and its reEdit link side by side.
  content_ = AddContentBox<HBox>(L"notice_bubble.xml");
  if (msg_header_button()) msg_header_button()->SetVisible(false);
  if (content_) notice_ = dynamic_cast<Label*>(content_->FindSubControl(L"notice"));
  if (content_) re_edit_ = content_->FindSubControl(L"reEdit");
  if (sender_name()) sender_name()->SetVisible(false);
}

void BubbleNotice::FillFromMessage(MessageInfo& message) {
  BubbleItem::FillFromMessage(message);
  if (notice_) notice_->SetText(message.content);
}

void BubbleNotice::SetRecalledText(const std::wstring& text) {
  if (!re_edit_) return;
  re_edit_->SetDataID(text);
  re_edit_->SetVisible(!text.empty());
}

}  // namespace ui
