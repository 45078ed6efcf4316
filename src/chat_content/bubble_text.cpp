#include "chat_content/bubble_text.h"

#include <memory>

#include "chat_content/rich_edit_ole_callback_ex.h"

#include <algorithm>

#include "chat_content/bubble_paint.h"
#include "chat_content/rich_edit_objects.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/rich_edit.h"

namespace ui {

namespace {

constexpr int kEmptyWidth = 20;
constexpr int kEmptyHeight = 20;

}  // namespace

void FitBubbleTextEdit(RichEdit* edit, int available_width, int margin) {
  if (!edit) return;
  margin = DpiManager::GetInstance()->ScaleInt(margin);
  CSize natural = edit->GetNaturalSize(std::max(1, available_width - margin));
  // Sizes measured in pixels already carry the scale.
  edit->SetFixedWidth(natural.cx, true, false);
  edit->SetFixedHeight(natural.cy, false);
}

int FillBubbleTextEdit(RichEdit* edit, const std::wstring& content) {
  if (!edit) return 0;
  return InsertTextWithEmoji(edit, content);
}

bool FillBubbleFromContent(RichEdit* edit, const std::wstring& content, CSize empty_box, bool* has_faces) {
  if (content.empty()) {
    edit->SetFixedWidth(empty_box.cx);
    edit->SetFixedHeight(empty_box.cy);
    return false;
  }
  *has_faces = FillBubbleTextEdit(edit, content) > 0;
  return true;
}

void BubbleText::BuildControls(bool right) {
  BubbleItem::BuildControls(right);
  content_ = AddContentBox<BubbleFrame>(right ? L"text_right.xml" : L"text_left.xml");
  if (!content_) return;
  text_ = dynamic_cast<RichEdit*>(content_->FindSubControl(L"text"));
  if (!text_) return;
  text_->SetDataID(kTextDataId);
  SetUpShownTextEdit(text_);
  text_->AttachMenu(ToWeakCallback([this](EventArgs*) {
    ShowMenu(true, true, false, false);
    return true;
  }));
  text_->SetNaturalSizeHook(
      ToWeakCallback([this](int width, CSize* size) { return MeasureNaturalSize(width, size); }));
}

void BubbleText::FillFromMessage(MessageInfo& message) {
  BubbleItem::FillFromMessage(message);
  if (!text_) return;
  empty_ = !FillBubbleFromContent(text_, message.content, CSize(kEmptyWidth, kEmptyHeight), &has_faces_);
  if (!empty_) shown_content_ = message.content;
}

void BubbleText::ShowContent(const std::wstring& content) {
  if (!text_ || content.empty()) return;
  // The same content shows the same: filling it again would only make the
  // whole chat list lay itself out once more.
  if (content == shown_content_) return;
  text_->SetText(L"");
  has_faces_ = FillBubbleTextEdit(text_, content) > 0;
  shown_content_ = content;
}

bool MeasureShownText(const RichEdit* edit, int width, CSize* size) {
  if (!edit || !size) return false;
  std::wstring copy = edit->GetText();
  std::replace(copy.begin(), copy.end(), L' ', L'!');
  // The row keeps what it measured; the kit's shared cache need not.
  *size = edit->MeasureText(copy, width, false);
  return true;
}

void SetUpShownTextEdit(RichEdit* edit) {
  // Copies out of the text keep its faces and pictures (the private
  // document beside the plain text).
  edit->SetOleCallback(std::make_shared<IRichEditOleCallbackEx>());
  edit->SetReadOnly(true);
  edit->SetMultiLine(true);
  edit->SetAutoURLDetect(true);
}

bool BubbleText::MeasureNaturalSize(int width, CSize* size) const {
  if (has_faces_) return false;
  return MeasureShownText(text_, width, size);
}

CSize BubbleText::MeasureRow(CSize available) {
  // An empty text keeps its small fixed box.
  if (!empty_) FitBubbleTextEdit(text_, available.cx);
  return BubbleItem::MeasureRow(available);
}

}  // namespace ui
