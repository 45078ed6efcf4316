#include "main_window/chat_state_bar.h"

#include "framework/ui/box.h"
#include "framework/ui/label.h"

namespace ui {

namespace {

constexpr const wchar_t* kBarName = L"web_loding";
constexpr const wchar_t* kStoreCannotWriteText = L"磁盘已满或无法写入，消息暂时无法保存，能写入后自动补存";
// The sign-in window's colour for what went wrong, on a light shade of it.
constexpr const wchar_t* kFaultTextColor = L"redcolor";
constexpr const wchar_t* kFaultBkColor = L"#FFFDECEA";

}  // namespace

ChatStateBar::ChatStateBar(Box* root) : bar_(root ? dynamic_cast<Label*>(root->FindSubControl(kBarName)) : nullptr) {
  if (!bar_) return;
  link_text_ = bar_->GetText();
  link_text_color_ = bar_->GetStateTextColor(kControlStateNormal);
  link_bk_color_ = bar_->GetBkColor();
  link_down_ = bar_->IsVisible();
}

void ChatStateBar::SetLinkDown(bool down) {
  link_down_ = down;
  Show();
}

void ChatStateBar::SetSignInEnded(const std::wstring& text) {
  ended_text_ = text;
  Show();
}

void ChatStateBar::SetStoreCannotWrite(bool cannot_write) {
  store_cannot_write_ = cannot_write;
  Show();
}

void ChatStateBar::Show() {
  if (!bar_) return;
  // What may lose the agent's work comes first; a link that is down says
  // so on the presence button as well.
  const bool fault = store_cannot_write_;
  if (fault) {
    bar_->SetText(kStoreCannotWriteText);
  } else if (!ended_text_.empty()) {
    bar_->SetText(ended_text_);
  } else {
    bar_->SetText(link_text_);
  }
  bar_->SetTextColor(fault ? kFaultTextColor : link_text_color_);
  bar_->SetBkColor(fault ? kFaultBkColor : link_bk_color_);
  bar_->SetVisible(fault || !ended_text_.empty() || link_down_);
}

}  // namespace ui
