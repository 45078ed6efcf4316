/*
 * A list row for one order. SetOrder looks up the row's controls, fills the labels and shows the
 * first goods line. ToggleExpand then switches between one goods line and all of them, resizing
 * the goods list and the row and asking the owning list to lay out again. SetOrder must run before
 * ToggleExpand, because it finds the controls and attaches the expand click.
 */
#include "tools/order_list_item_ui.h"

#include <algorithm>

#include "framework/base/string_util.h"
#include "framework/ui/button.h"
#include "framework/ui/list_box.h"
#include "tools/goods_list_item_ui.h"
#include "tools/tools_row.h"

namespace ui {

namespace {

constexpr const wchar_t* kExpandText = L"展开";
constexpr const wchar_t* kCollapseText = L"折叠";
constexpr const wchar_t* kExpandImage = L"file='SysBtn\\ward_down.png' dest='30,0,50,20'";
constexpr const wchar_t* kCollapseImage = L"file='SysBtn\\ward_up.png' dest='30,0,50,20'";

}  // namespace

OrderListItemUI::OrderListItemUI() { BuildToolsRow(this, L"order\\transaction_order_info.xml"); }

OrderListItemUI::~OrderListItemUI() = default;

void OrderListItemUI::SetOrder(std::vector<GoodsRecord> goods, OrderRecord order) {
  // The controls are found here rather than in the constructor; ToggleExpand works through these
  // pointers, and any of them may be null.
  order_item_ = FindRowControlUntyped(this, L"order_item");
  expand_ = FindRowControlUntyped(this, L"expand");
  btn_expand_ = FindRowControlUntyped(this, L"btn_expand");
  good_list_info_ = FindRowControl<ListBox>(this, L"good_list_info");
  // Looked up as the skin names it; nothing is put into it.
  FindRowControlUntyped(this, L"good_combo");
  if (Control* send = FindRowControlUntyped(this, L"send_order")) send->SetUTF8DataID(order.cardJson);

  goods_ = std::move(goods);
  expanded_ = false;
  // At most one line while collapsed, and none for an order without goods.
  ShowGoods(std::min<std::size_t>(goods_.size(), 1));
  // Only with two or more lines is there anything to expand, and only then is the collapsed height
  // set here.
  if (goods_.size() > 1) {
    if (order_item_) order_item_->SetFixedHeight(kCollapsedHeight);
  } else {
    if (btn_expand_) btn_expand_->SetVisible(false);
    if (expand_) expand_->SetVisible(false);
  }
  if (btn_expand_) btn_expand_->AttachClick(ToWeakCallback([this](EventArgs*) { return ToggleExpand(); }));

  const struct {
    const wchar_t* name;
    std::wstring text;
  } texts[] = {
      {L"order_status", order.statusText},
      {L"order_time", nbase::UTF8ToUTF16(order.addDate)},
      {L"payment_time", nbase::UTF8ToUTF16(order.payDate)},
      {L"order_no", nbase::UTF8ToUTF16(order.orderNo)},
      {L"order_amount", nbase::UTF8ToUTF16(order.orderAmount)},
  };
  for (const auto& text : texts) {
    if (Control* label = FindRowControlUntyped(this, text.name)) label->SetText(text.text);
  }
}

void OrderListItemUI::ShowGoods(std::size_t count) {
  if (!good_list_info_) return;
  good_list_info_->RemoveAll();
  for (std::size_t i = 0; i < count && i < goods_.size(); ++i) {
    auto* row = new GoodsListItemUI;
    row->SetGoods(goods_[i]);
    good_list_info_->Add(row);
  }
}

bool OrderListItemUI::ToggleExpand() {
  expanded_ = !expanded_;
  const int lines = expanded_ ? static_cast<int>(goods_.size()) : 1;
  ShowGoods(expanded_ ? goods_.size() : 1);
  if (btn_expand_) {
    btn_expand_->SetText(expanded_ ? kCollapseText : kExpandText);
    btn_expand_->SetBkImage(expanded_ ? kCollapseImage : kExpandImage);
  }
  if (good_list_info_) good_list_info_->SetFixedHeight(kGoodsRowHeight * lines);
  // Expanded, the row is its body plus one 70-unit line per goods item: three items give 70 × 3 +
  // 205 = 415. Collapsed, it returns to 275, which is the body plus one line.
  if (order_item_) order_item_->SetFixedHeight(expanded_ ? kGoodsRowHeight * lines + kBodyHeight : kCollapsedHeight);
  if (ListBox* list = GetOwner()) list->Arrange();
  return true;
}

}  // namespace ui
