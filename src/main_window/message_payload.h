#pragma once
// Texts that travel in a posted message's wParam: the sender allocates
// one, the receiver owns it once the post has gone through and frees it
// exactly once, whatever it does with it.

#include <memory>
#include <utility>

#include "framework/ui/window.h"

namespace ui {

// False when the window is gone; the text is freed here then.
template <typename Text>
bool PostOwnedText(HWND hwnd, UINT msg, Text text) {
  auto payload = std::make_unique<Text>(std::move(text));
  if (!ui::PostMessage(hwnd, msg, reinterpret_cast<WPARAM>(payload.get()), 0)) return false;
  payload.release();  // the receiver's now
  return true;
}

// The receiver's side; null for a message that carried none.
template <typename Text>
std::unique_ptr<Text> TakeOwnedText(WPARAM wparam) {
  return std::unique_ptr<Text>(reinterpret_cast<Text*>(wparam));
}

}  // namespace ui
