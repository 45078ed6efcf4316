#pragma once
// The shape behind a chat message: a rounded frame whose corner nearest
// the sender's head picture is sharper, so the bubble points at it. The
// paint function knows nothing of messages; BubbleFrame is the content
// box that draws it behind its children.

#include <string>

#include "framework/ui/box.h"

namespace ui {

class Render;

struct BubblePaintArgs {
  UiRect rect;
  // Radius of the round corners; the corner at the head picture uses
  // tail_radius.
  int radius = 8;
  int tail_radius = 2;
  // The agent's own message: head picture on the right.
  bool outgoing = false;
  DWORD fill = 0xFFFFFFFF;
  // 0 draws no border.
  DWORD border = 0;
};

void PaintBubble(Render* render, const BubblePaintArgs& args);

// A box that paints the bubble shape under its content; "outgoing",
// "fillcolor", "bubblebordercolor" and "radius" come from the content skin.
class BubbleFrame : public Box {
 public:
  BubbleFrame() : Box(LayoutKind::kHorizontal) {}
  std::wstring GetType() const override { return L"BubbleFrame"; }
  void PaintBkColor(Render* render) override;
  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override;

  const BubblePaintArgs& GetShape() const { return shape_; }

 private:
  BubblePaintArgs shape_;
};

}  // namespace ui
