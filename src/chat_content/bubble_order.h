#pragma once
// An order card: the goods picture, title, amount and state of one shop
// order a customer or the agent sent. A click opens the order's details;
// the card has no menu.

#include <boost/property_tree/ptree_fwd.hpp>
#include <string>

#include "chat_content/bubble_item.h"

namespace ui {

// The card itself, shared with the order item of the chat history: its
// controls in a content box, what a content shows in them, and the click
// that opens the details.
class OrderCardContent : public nbase::SupportWeakCallback {
 public:
  // Finds the card's controls in content and binds its click.
  void Bind(ButtonBox* content);
  void Fill(const boost::property_tree::ptree& content, const std::wstring& from_id);
  bool OnClick(EventArgs* args);

  const std::wstring& GetOrderNo() const { return order_no_; }
  const std::wstring& GetPicturePath() const { return picture_path_; }
  const std::string& GetPictureUrl() const { return picture_url_; }

 private:
  Control* order_ = nullptr;
  Label* order_title_ = nullptr;
  Label* order_money_ = nullptr;
  Label* order_states_ = nullptr;
  std::wstring order_no_;
  std::wstring picture_path_;
  std::string picture_url_;
};

class BubbleOrder : public BubbleItem {
 public:
  // The card's skin root; only a click on it opens the details.
  static constexpr const wchar_t* kCardName = L"msg_order";

  void BuildControls(bool right) override;
  void FillFromMessage(MessageInfo& message) override;
  bool OnContentClick(EventArgs* args) { return card_.OnClick(args); }

  const std::wstring& GetOrderNo() const { return card_.GetOrderNo(); }
  // Where the goods picture is kept and where it is fetched from.
  const std::wstring& GetPicturePath() const { return card_.GetPicturePath(); }
  const std::string& GetPictureUrl() const { return card_.GetPictureUrl(); }

 protected:
  // The card narrows to what the row leaves (the smallest window's column).
  CSize MeasureRow(CSize available) override;

 private:
  ButtonBox* content_ = nullptr;
  int card_width_ = -1;  // the skin's
  OrderCardContent card_;
};

}  // namespace ui
