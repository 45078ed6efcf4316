#pragma once
// A stored text in the chat-history window: the text bubble's rich edit and
// content rules, wrapping at a narrower margin and without a menu.

#include "chat_content/record_item.h"

namespace ui {

class RichEdit;

class RecordText : public RecordItem {
 public:
  // The rich edit wraps at the row's width less this margin (at 100 %).
  static constexpr int kWrapMargin = 80;

  void InitControl() override;
  void FillFromRecord(const RecordRow& record) override;
  CSize EstimateSize(CSize available) override;

  RichEdit* GetTextEdit() const { return text_; }
  bool HasFaces() const { return has_faces_; }

 private:
  Box* content_ = nullptr;
  RichEdit* text_ = nullptr;
  bool has_faces_ = false;
  bool empty_ = false;
};

}  // namespace ui
