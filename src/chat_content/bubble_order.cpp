#include "chat_content/bubble_order.h"

#include <boost/property_tree/ptree.hpp>

#include "chat_content/bubble_media_files.h"
#include "chat_content/path_text.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "tools/goods_picture.h"
#include "tools/order_info_wnd.h"
#include "tools/order_status.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "bubble_order";
constexpr const wchar_t* kMoneyPrefix = L"￥";

}  // namespace

void BubbleOrder::BuildControls(bool right) {
  BubbleItem::BuildControls(right);
  content_ = AddContentBox<ButtonBox>(right ? L"order_right.xml" : L"order_left.xml");
  if (!content_) return;
  card_.Bind(content_);
  card_width_ = content_->GetFixedWidth();
  // Order cards have no copy, delete or to-do: the right click ends here.
  content_->AttachMenu([](EventArgs*) { return false; });
}

CSize BubbleOrder::MeasureRow(CSize available) {
  FitCardWidth(content_, card_width_, ContentRoom(available.cx));
  return BubbleItem::MeasureRow(available);
}

void BubbleOrder::FillFromMessage(MessageInfo& message) {
  card_.Fill(ReadBubbleContent(message.content), message.fromId);
  BubbleItem::FillFromMessage(message);
}

void OrderCardContent::Bind(ButtonBox* content) {
  order_ = content->FindSubControl(L"order");
  order_title_ = dynamic_cast<Label*>(content->FindSubControl(L"order_title"));
  order_money_ = dynamic_cast<Label*>(content->FindSubControl(L"order_money"));
  order_states_ = dynamic_cast<Label*>(content->FindSubControl(L"order_states"));
  content->AttachClick(ToWeakCallback([this](EventArgs* args) { return OnClick(args); }));
}

void OrderCardContent::Fill(const boost::property_tree::ptree& content, const std::wstring& from_id) {
  if (order_) order_->SetDataID(from_id);
  order_no_ = nbase::UTF8ToUTF16(ContentText(content, "orderNo"));
  const std::string good_img = ContentText(content, "goodImg");
  picture_path_ = TextFromPath(GoodsPictureFile(good_img));
  picture_url_ = GoodsPictureUrl(good_img);
  // The order rows' copy of the same picture: fetched on the tools' road
  // when missing, "overdue.png" when it cannot be had.
  ShowGoodsPicture(order_, good_img);
  if (order_title_) order_title_->SetText(nbase::UTF8ToUTF16(ContentText(content, "goodTitle")));
  if (order_money_) order_money_->SetText(kMoneyPrefix + nbase::UTF8ToUTF16(ContentText(content, "orderAmount")));
  if (order_states_) order_states_->SetText(OrderStatus(WholeNumber(ContentText(content, "orderStatus"), 0)));
}

bool OrderCardContent::OnClick(EventArgs* args) {
  if (!args || !args->pSender) return true;
  QLOG_APP(kLogSource, L"order card click on {0}") << args->pSender->GetName();
  if (args->pSender->GetName() != BubbleOrder::kCardName) return true;
  // One more details window per click ("订单详情", 380 x 570); it fetches
  // the order by itself and lives on its own.
  OrderInfoWnd::Open(order_no_);
  return false;
}

}  // namespace ui
