#pragma once
// A label that takes clicks: pushed inside and released inside raises the
// click event; Space or Return while focused does the same.

#include "framework/ui/label.h"

namespace ui {

template <typename Base>
class ButtonTemplate : public LabelTemplate<Base> {
 public:
  ButtonTemplate() { this->SetCursorType(32649); }  // hand
  std::wstring GetType() const override { return L"Button"; }

  // What a click does; buttons only raise the event.
  virtual void Activate() {
    if (!this->IsEnabled()) return;
    this->SendEvent(kEventClick);
  }

  void HandleEvent(EventArgs& args) override {
    if (!this->IsEnabled()) {
      if (args.Type == kEventMouseWheel) LabelTemplate<Base>::HandleEvent(args);  // still scrolls
      return;
    }
    if (args.Type == kEventMouseButtonUp) {
      bool pressed = this->GetState() == kControlStatePushed;
      bool inside = this->GetPos().IsPointIn(args.ptMouse);
      LabelTemplate<Base>::HandleEvent(args);
      if (pressed && inside) Activate();
      return;
    }
    if (args.Type == kEventKeyDown && (args.chKey == VK_SPACE || args.chKey == VK_RETURN)) {
      Activate();
      return;
    }
    LabelTemplate<Base>::HandleEvent(args);
  }

  // A button box takes the mouse as a whole: its children do not.
  Control* FindControlAt(CPoint pt) override {
    Control* hit = Base::FindControlAt(pt);
    if (!hit) return nullptr;
    if constexpr (std::is_base_of_v<Box, Base>) {
      // Inner buttons keep their own clicks (a row's delete button).
      if (hit != this && IsClickable(hit)) return hit;
      return this;
    }
    return hit;
  }

 private:
  static bool IsClickable(Control* c) { return c->GetCursorType() == 32649 && c->IsMouseEnabled(); }
};

using Button = ButtonTemplate<Control>;
using ButtonBox = ButtonTemplate<Box>;

}  // namespace ui
