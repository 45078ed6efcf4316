#pragma once
// An order card: the goods picture, title, amount and state of one shop
// order a customer or the agent sent. A click opens the order's details;
// the card has no menu.

#include <string>

#include "chat_content/bubble_item.h"

namespace ui {

class BubbleOrder : public BubbleItem {
 public:
  // The card's skin root; only a click on it opens the details.
  static constexpr const wchar_t* kCardName = L"msg_order";

  void BuildControls(bool right) override;
  void FillFromMessage(MessageInfo& message) override;
  bool OnContentClick(EventArgs* args);

  const std::wstring& GetOrderNo() const { return order_no_; }
  // Where the goods picture is kept and where it is fetched from.
  const std::wstring& GetPicturePath() const { return picture_path_; }
  const std::string& GetPictureUrl() const { return picture_url_; }

 private:
  ButtonBox* content_ = nullptr;
  Control* order_ = nullptr;
  Label* order_title_ = nullptr;
  Label* order_money_ = nullptr;
  Label* order_states_ = nullptr;
  std::wstring order_no_;
  std::wstring picture_path_;
  std::string picture_url_;
};

}  // namespace ui
