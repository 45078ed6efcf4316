#pragma once
// A chat text: the message content in a read-only rich edit inside the
// bubble shape, with web addresses as links and the copy / to-do menu.

#include <string>

#include "chat_content/bubble_item.h"

namespace ui {

class RichEdit;

class BubbleText : public BubbleItem {
 public:
  // What a double click on the text is routed by.
  static constexpr const wchar_t* kTextDataId = L"textNews";
  // The rich edit wraps at the row's width less this margin (at 100 %).
  static constexpr int kWrapMargin = 200;

  void BuildControls(bool right) override;
  void FillFromMessage(MessageInfo& message) override;
  void OnMenuCopy() override { Notify(kBubbleCopyText); }

  RichEdit* GetTextEdit() const { return text_; }
  bool HasFaces() const { return has_faces_; }
  // Shows a content again, faces as their pictures (an empty one leaves the
  // bubble as it is).
  void ShowContent(const std::wstring& content);

  // The size the text needs at a width, measured on a copy whose spaces
  // are "!" so that a line never breaks where the shown text would not;
  // false (the box measures itself) when faces are shown.
  bool MeasureNaturalSize(int width, CSize* size) const;

 protected:
  CSize MeasureRow(CSize available) override;

 private:
  Box* content_ = nullptr;
  RichEdit* text_ = nullptr;
  bool has_faces_ = false;
  bool empty_ = false;
  std::wstring shown_content_;
};

// The text and tip bubbles' fit: the rich edit takes its natural size at
// the available width less the margin (at 100 %) as its fixed size.
void FitBubbleTextEdit(RichEdit* edit, int available_width, int margin = BubbleText::kWrapMargin);

// Shows a message content in a bubble's rich edit, each face code as its
// picture; the number of faces shown.
int FillBubbleTextEdit(RichEdit* edit, const std::wstring& content);

// A shown text's rich edit: read-only, multi-line, links found, and copies
// that keep faces and pictures.
void SetUpShownTextEdit(RichEdit* edit);

// The size a shown text needs at a width, measured on a copy whose spaces
// are "!" so that a line never breaks where the shown text would not. The
// kit's shared cache of sizes is left out: the row keeps the size.
bool MeasureShownText(const RichEdit* edit, int width, CSize* size);

// A message's content into a text or tip bubble's rich edit; an empty
// content keeps the edit at empty_box instead. False when the content is
// empty; has_faces tells whether a face shows.
bool FillBubbleFromContent(RichEdit* edit, const std::wstring& content, CSize empty_box, bool* has_faces);

}  // namespace ui
