/*
 * A list row, built from its skin, that shows one logistics line in its logistics_list_item label.
 */
#include "tools/logistics_item_ui.h"

#include "tools/tools_row.h"

namespace ui {

namespace {

constexpr const wchar_t* kNoLogistics = L"暂无物流信息";

}  // namespace

LogisticsItemUI::LogisticsItemUI() { BuildToolsRow(this, L"order\\logistics_item.xml"); }

LogisticsItemUI::~LogisticsItemUI() = default;

void LogisticsItemUI::SetLine(const std::wstring& line) {
  // A skin without the label leaves the row unchanged.
  if (Control* label = FindRowControlUntyped(this, L"logistics_list_item")) {
    label->SetText(line.empty() ? kNoLogistics : line);
  }
}

}  // namespace ui
