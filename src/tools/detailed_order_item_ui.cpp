/*
 * Fills the order details body. SetOrder looks up the row's controls, then builds one
 * DetailedOrderListItemUI page per goods record into the good_list_info_ tab box and shows the
 * first one. It makes one numbered button per page, adds a LogisticsItemUI row per logistics line,
 * and sets the consignee and total texts. A page button's click goes to SelectPage, which switches
 * the tab and recolours every button so only the shown page's is strong. shown_page_ and the two
 * pointer vectors are this row's only state. The tab box and indicator_box own the controls.
 */
#include "tools/detailed_order_item_ui.h"

#include "framework/ui/button.h"
#include "framework/ui/list_box.h"
#include "framework/ui/tab_box.h"
#include "tools/detailed_order_list_item_ui.h"
#include "tools/logistics_item_ui.h"
#include "tools/tools_row.h"

namespace ui {

namespace {

// The current page's button in the strong colour, the others light.
constexpr const wchar_t* kCurrentColor = L"indicators_2";
constexpr const wchar_t* kOtherColor = L"indicators_1";

// The colour is set only when it differs from the button's current one.
void SetButtonColor(Control* button, const wchar_t* color) {
  if (button->GetBkColor() != color) button->SetBkColor(color);
}

}  // namespace

DetailedOrderItemUI::DetailedOrderItemUI() { BuildToolsRow(this, L"order\\order_item.xml"); }

DetailedOrderItemUI::~DetailedOrderItemUI() = default;

void DetailedOrderItemUI::SetOrder(OrderRecord order, std::vector<GoodsRecord> goods,
                                   std::vector<std::wstring> logistics) {
  // Controls are looked up on each call, and a missing one is skipped below rather than failing.
  consignee_ = FindRowControlUntyped(this, L"consignee");
  phone_number_ = FindRowControlUntyped(this, L"phone_number");
  rc_address_ = FindRowControlUntyped(this, L"rc_address");
  dt_address_ = FindRowControlUntyped(this, L"dt_address");
  total_price_ = FindRowControlUntyped(this, L"total_price");
  good_list_info_ = FindRowControl<TabBox>(this, L"good_list_info_");
  logistics_list_ = FindRowControl<ListBox>(this, L"logistics_list");

  pages_.clear();
  // Each fill starts on the first page, matching the first button, which BuildIndicators makes
  // current.
  shown_page_ = 0;
  if (good_list_info_) {
    for (const GoodsRecord& line : goods) {
      auto* page = new DetailedOrderListItemUI;
      page->SetGoods(line);
      good_list_info_->Add(page);
      pages_.push_back(page);
    }
    if (!pages_.empty()) good_list_info_->SelectItem(0);
  }
  // Buttons are built even for zero goods, which just empties indicator_box.
  BuildIndicators(static_cast<int>(pages_.size()));

  if (logistics_list_) {
    for (const std::wstring& line : logistics) {
      auto* row = new LogisticsItemUI;
      row->SetLine(line);
      logistics_list_->Add(row);
    }
  }

  if (consignee_) consignee_->SetText(order.address.name);
  if (phone_number_) phone_number_->SetText(order.address.mobile);
  if (rc_address_) rc_address_->SetText(order.address.region);
  if (dt_address_) dt_address_->SetText(order.address.addr);
  if (total_price_) total_price_->SetText(order.totalText);
}

void DetailedOrderItemUI::BuildIndicators(int count) {
  auto* box = dynamic_cast<Box*>(FindSubControl(L"indicator_box"));
  if (!box) return;
  box->RemoveAll();
  page_buttons_.clear();
  // Buttons are numbered from 1 while their pages are indexed from 0: the button labelled "2"
  // selects page 1.
  for (int i = 0; i < count; ++i) {
    auto* button = new Button;
    button->SetName(L"indicator_btn");
    button->SetText(std::to_wstring(i + 1));
    button->SetAttribute(L"align", L"center");
    button->SetAttribute(L"valign", L"center");
    button->SetAttribute(L"singleline", L"true");
    button->SetAttribute(L"font", L"system_12");
    button->SetAttribute(L"normaltextcolor", L"white");
    button->SetFixedWidth(kIndicatorSize);
    button->SetFixedHeight(kIndicatorSize);
    button->SetBorderRound(CSize(5, 5));
    button->SetMargin(UiRect(5, 0, 5, 0));
    button->SetBkColor(i == 0 ? kCurrentColor : kOtherColor);
    // The index is captured by value per button, and the callback is weakly bound so a click after
    // this row is gone does nothing.
    button->AttachClick(ToWeakCallback([this, i](EventArgs*) { return SelectPage(i); }));
    box->Add(button);
    page_buttons_.push_back(button);
  }
  // Width follows the page count: 3 pages give 30 × 3 = 90.
  box->SetFixedWidth(kIndicatorPitch * count);
}

bool DetailedOrderItemUI::SelectPage(int index) {
  // An index outside the pages or a missing tab box returns true with nothing changed.
  if (index < 0 || index >= static_cast<int>(pages_.size()) || !good_list_info_) return true;
  good_list_info_->SelectItem(index);
  shown_page_ = index;
  for (std::size_t i = 0; i < page_buttons_.size(); ++i) {
    SetButtonColor(page_buttons_[i], static_cast<int>(i) == index ? kCurrentColor : kOtherColor);
  }
  return true;
}

}  // namespace ui
