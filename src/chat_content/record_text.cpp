/*
 * Builds the history text item. InitControl adds the text frame and sets up its rich edit,
 * FillFromRecord fills that edit from the record, and EstimateSize rewraps the text before each
 * layout.
 */
#include "chat_content/record_text.h"

#include "chat_content/bubble_paint.h"
#include "chat_content/bubble_text.h"
#include "framework/base/string_util.h"
#include "framework/ui/rich_edit.h"

namespace ui {

namespace {

// Size handed to FillBubbleFromContent, used when the content gives no text (10 by 20).
constexpr int kEmptyWidth = 10;
constexpr int kEmptyHeight = 20;

}  // namespace

void RecordText::InitControl() {
  RecordItem::InitControl();
  content_ = AddContent(new BubbleFrame, L"record_text.xml");
  // A failed build leaves text_ null, so FillFromRecord fills nothing.
  if (!content_) return;
  text_ = dynamic_cast<RichEdit*>(content_->FindSubControl(L"text"));
  if (!text_) return;
  SetUpShownTextEdit(text_);
  text_->AttachMenu([](EventArgs*) { return false; });
  // Returns false whenever the text has faces, so MeasureShownText sizes only text without faces.
  text_->SetNaturalSizeHook(ToWeakCallback([this](int width, CSize* size) {
    return !has_faces_ && MeasureShownText(text_, width, size);
  }));
}

void RecordText::FillFromRecord(const RecordRow& record) {
  RecordItem::FillFromRecord(record);
  if (!text_) return;
  // empty_ is true when FillBubbleFromContent reports false, and EstimateSize then skips the
  // rewrap.
  empty_ = !FillBubbleFromContent(text_, nbase::UTF8ToUTF16(record.content), CSize(kEmptyWidth, kEmptyHeight),
                                  &has_faces_);
}

CSize RecordText::EstimateSize(CSize available) {
  if (!empty_) FitBubbleTextEdit(text_, available.cx, kWrapMargin);
  return RecordItem::EstimateSize(available);
}

}  // namespace ui
