/*
 * Keeps a selected flag on top of a button and, while it is set, paints with its own per-state
 * pictures, background colour and text colour, falling back to the button's painting for anything
 * not given. A click goes through Activate, which flips the flag through Selected with events on,
 * then raises the button's click. Skins set the flag and the selected looks through
 * ApplyAttribute, which changes the flag without raising select or unselect.
 */
#pragma once
// A button with a selected state and its own pictures and text colour while
// selected. A click toggles the state and raises select or unselect.

#include "framework/ui/button.h"
#include "framework/ui/interned_text.h"

namespace ui {

template <typename Base>
class CheckBoxTemplate : public ButtonTemplate<Base> {
 public:
  std::wstring GetType() const override { return L"CheckBox"; }

  bool IsSelected() const { return selected_; }
  // trigger = false changes the state without raising select/unselect.
  virtual void Selected(bool selected, bool trigger = false) {
    // Setting the value it already has returns here, so it neither repaints nor raises an event.
    if (selected_ == selected) return;
    selected_ = selected;
    this->Invalidate();
    if (trigger) this->SendEvent(selected ? kEventSelect : kEventUnSelect);
  }

  void Activate() override {
    if (!this->IsEnabled()) return;
    // Taken before the select or unselect event, because a handler of that event may destroy this
    // control; when the flag has expired, the click is skipped and no member is touched.
    std::weak_ptr<nbase::WeakFlag> self = this->GetWeakFlag();
    Selected(!selected_, true);
    if (self.expired()) return;
    ButtonTemplate<Base>::Activate();
  }

  void SetSelectedStateImage(ControlStateType state, const std::wstring& image) {
    selected_images_[state].Set(image);
    this->Invalidate();
  }

  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override {
    if (name == L"selected") {
      // Only the exact text "true" selects; any other value unselects.
      Selected(value == L"true", false);
    } else if (name == L"selectednormalimage") {
      SetSelectedStateImage(kControlStateNormal, value);
    } else if (name == L"selectedhotimage") {
      SetSelectedStateImage(kControlStateHot, value);
    } else if (name == L"selectedpushedimage") {
      SetSelectedStateImage(kControlStatePushed, value);
    } else if (name == L"selecteddisabledimage") {
      SetSelectedStateImage(kControlStateDisabled, value);
    } else if (name == L"selectedtextcolor") {
      selected_text_color_ = value;
    } else if (name == L"selectedbkcolor") {
      selected_bk_color_ = value;
    } else {
      return ButtonTemplate<Base>::ApplyAttribute(name, value);
    }
    return true;
  }

  void PaintStatusColor(Render* render) override {
    if (selected_ && !selected_bk_color_.empty()) {
      render->FillRect(this->GetPos(), GlobalManager::GetTextColor(selected_bk_color_.get()));
    }
    ButtonTemplate<Base>::PaintStatusColor(render);
  }

  void PaintStatusImage(Render* render) override {
    // A window is needed for the skin folder that image paths are read against.
    if (selected_ && this->GetWindow()) {
      auto it = selected_images_.find(this->GetState());
      // A state without its own selected picture uses the selected normal one; for example, hot
      // with only selectednormalimage set draws that one, and with neither set the button's own
      // picture is drawn.
      if (it == selected_images_.end()) it = selected_images_.find(kControlStateNormal);
      if (it != selected_images_.end()) {
        render->DrawImage(this->GetPos(), it->second, this->GetWindow()->GetSkinFolderPath());
        return;
      }
    }
    ButtonTemplate<Base>::PaintStatusImage(render);
  }

  void PaintText(Render* render) override {
    if (selected_ && !selected_text_color_.empty()) {
      // Painting must not change state: draw with a copy of the style.
      TextStyle style = this->label_.Style(kControlStateNormal);
      style.color = GlobalManager::GetTextColor(selected_text_color_.get());
      UiRect rc = this->GetPos();
      rc.Deflate(this->label_.text_padding);
      render->DrawText(rc, this->GetText(), style);
      return;
    }
    ButtonTemplate<Base>::PaintText(render);
  }

 protected:
  bool selected_ = false;
  std::map<ControlStateType, Image> selected_images_;
  // Colour names from skins, repeated by every row of a list.
  InternedText selected_text_color_;
  InternedText selected_bk_color_;
};

using CheckBox = CheckBoxTemplate<Control>;
using CheckBoxBox = CheckBoxTemplate<Box>;

}  // namespace ui
