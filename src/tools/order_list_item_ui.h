#pragma once
// One order of the order panel and of the order search: its first goods
// line, and all of them once expanded.

#include <vector>

#include "core/list_item_user_data.h"
#include "framework/ui/list_container_element.h"
#include "tools/order_record.h"

namespace ui {

class ListBox;

class OrderListItemUI : public ListContainerElement, public ListItemUserData {
 public:
  // Heights of the row's body and of its goods list, before the display
  // scale.
  static constexpr int kGoodsRowHeight = 70;
  static constexpr int kCollapsedHeight = 275;
  static constexpr int kBodyHeight = 205;  // everything but the goods lines

  // Builds "order\transaction_order_info.xml" into the row.
  OrderListItemUI();
  ~OrderListItemUI() override;

  // goods are the lines to show (callers pass the order's own). An order
  // without goods lines shows no goods row and no expand button.
  void SetOrder(std::vector<GoodsRecord> goods, OrderRecord order);
  // The click of btn_expand: all goods lines, or the first one again.
  bool ToggleExpand();

  bool IsExpanded() const { return expanded_; }

 private:
  void ShowGoods(std::size_t count);

  Control* order_item_ = nullptr;
  Control* expand_ = nullptr;
  Control* btn_expand_ = nullptr;
  ListBox* good_list_info_ = nullptr;
  std::vector<GoodsRecord> goods_;
  bool expanded_ = false;
};

}  // namespace ui
