#pragma once
// The bar over the chat ("web_loding"): what keeps the agent's work from
// reaching the customer or from being kept. It says the first that holds:
// the store cannot write, the sign-in has ended, the link is down (the
// skin's own text and look); it is hidden while none holds.

#include <string>

namespace ui {

class Box;
class Control;
template <typename Base>
class LabelTemplate;
using Label = LabelTemplate<Control>;

class ChatStateBar {
 public:
  // The bar is found by name among the window's controls (its root), as
  // the skin made it, which is how it says the link is down. A skin
  // without one shows nothing, and nothing else there changes.
  explicit ChatStateBar(Box* root);

  void SetLinkDown(bool down);
  // For good: no later notice of the link changes what the bar says.
  void SetSignInEnded(const std::wstring& text);
  void SetStoreCannotWrite(bool cannot_write);

 private:
  void Show();

  Label* bar_;
  std::wstring link_text_;
  std::wstring link_text_color_;
  std::wstring link_bk_color_;
  // Until the link first opens, as the skin shows it.
  bool link_down_ = true;
  std::wstring ended_text_;
  bool store_cannot_write_ = false;
};

}  // namespace ui
