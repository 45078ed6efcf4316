#pragma once
// The body of the order details window: the consignee block, the goods
// lines one page at a time with numbered page buttons, and the logistics
// lines.

#include <string>
#include <vector>

#include "core/list_item_user_data.h"
#include "framework/ui/list_container_element.h"
#include "tools/order_record.h"

namespace ui {

class DetailedOrderListItemUI;
class ListBox;
class TabBox;

class DetailedOrderItemUI : public ListContainerElement, public ListItemUserData {
 public:
  // Page buttons: their side and the room each takes in indicator_box,
  // before the display scale.
  static constexpr int kIndicatorSize = 20;
  static constexpr int kIndicatorPitch = 30;

  // Builds "order\order_item.xml" into the row.
  DetailedOrderItemUI();
  ~DetailedOrderItemUI() override;

  // The details window passes the record's own goods and logistics lines.
  void SetOrder(OrderRecord order, std::vector<GoodsRecord> goods, std::vector<std::wstring> logistics);
  // count numbered page buttons in indicator_box, the first one current.
  void BuildIndicators(int count);
  // A page button's click: shows that goods page. Indexes outside the
  // pages do nothing.
  bool SelectPage(int index);

  int GetShownPage() const { return shown_page_; }
  int GetPageCount() const { return static_cast<int>(pages_.size()); }

 private:
  Control* consignee_ = nullptr;
  Control* phone_number_ = nullptr;
  Control* rc_address_ = nullptr;
  Control* dt_address_ = nullptr;
  Control* total_price_ = nullptr;
  TabBox* good_list_info_ = nullptr;
  ListBox* logistics_list_ = nullptr;
  std::vector<DetailedOrderListItemUI*> pages_;  // owned by good_list_info_
  int shown_page_ = 0;
  std::vector<Control*> page_buttons_;  // owned by indicator_box
};

}  // namespace ui
