/*
 * Builds and fills the centred system tip: BuildControls hides the head picture and sender name
 * and sets up the read-only "text" rich edit; FillFromMessage fills it through the shared
 * FillBubbleFromContent, and MeasureRow fits the edit to the row unless the content was empty.
 */
#include "chat_content/bubble_tip.h"

#include "chat_content/bubble_text.h"
#include "framework/ui/rich_edit.h"

namespace ui {

namespace {

constexpr int kEmptyWidth = 10;
constexpr int kEmptyHeight = 20;
constexpr const wchar_t* kTextColor = L"text_color";

}  // namespace

void BubbleTip::BuildControls(bool right) {
  BubbleItem::BuildControls(right);
  content_ = AddContentBox<Box>(L"tip_bubble.xml");
  if (msg_header_button()) msg_header_button()->SetVisible(false);
  if (sender_name()) sender_name()->SetVisible(false);
  text_ = content_ ? dynamic_cast<RichEdit*>(content_->FindSubControl(L"text")) : nullptr;
  if (!text_) return;
  text_->SetReadOnly(true);
  text_->SetMultiLine(true);
  // The colour is given by its global name, not by a value.
  text_->SetTextColor(kTextColor);
}

void BubbleTip::FillFromMessage(MessageInfo& message) {
  BubbleItem::FillFromMessage(message);
  if (!text_) return;
  // An empty content leaves the edit at the fixed 10 x 20 box.
  empty_ = !FillBubbleFromContent(text_, message.content, CSize(kEmptyWidth, kEmptyHeight), &has_faces_);
}

CSize BubbleTip::MeasureRow(CSize available) {
  // An empty tip keeps its small box instead of being measured.
  if (!empty_) FitBubbleTextEdit(text_, available.cx);
  return BubbleItem::MeasureRow(available);
}

}  // namespace ui
