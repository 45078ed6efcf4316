#pragma once
// The popup above the face button: a grid of faces and, on further tabs,
// the sticker sets. A click inserts into the target box and closes it; so
// does losing the focus.

#include <string>

#include "framework/ui/window_impl_base.h"

namespace ui {

class Box;
class RichEdit;
class TabBox;

class EmojiForm : public WindowImplBase {
 public:
  EmojiForm();
  ~EmojiForm() override;

  std::wstring GetSkinFolder() override { return L"emoji"; }
  std::wstring GetSkinFile() override { return L"emoji_form.xml"; }
  bool ClosesOnEsc() const override { return true; }
  std::wstring GetWindowClassName() const override { return L"EmojiForm"; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;

  // Creates the popup and shows it with its top-left corner at (x, y) in
  // screen pixels, moved as little as needed to stay inside the work area.
  void ShowAt(int x, int y);
  void Close(UINT ret = IDOK) override;
  // The box a click inserts into; set right after ShowAt.
  void SetTarget(RichEdit* target);
  bool IsClosingPopup() const { return closing_; }

  // The tooltip of a face tile: the tag without its brackets, empty for a
  // tag shorter than two characters.
  static std::wstring FaceToolTip(const std::wstring& tag);

 private:
  bool OnTabClick(EventArgs* args);
  bool OnTabSelect(EventArgs* args);
  void BuildStickerPage(const std::wstring& set, int count);
  bool OnEmojiClick(EventArgs* args);
  bool OnStickerClick(EventArgs* args);

  Box* face_grid_ = nullptr;
  TabBox* tab_box_ = nullptr;
  RichEdit* target_ = nullptr;
  std::weak_ptr<nbase::WeakFlag> target_flag_;
  bool closing_ = false;
};

}  // namespace ui
