/*
 * Fills a change row from the update template and shows the text in its up_item control; false,
 * with a log line, when the template or that control is missing.
 */
#include "connection/update_list_item_ui.h"

#include "framework/base/logger.h"
#include "framework/ui/window_builder.h"

namespace ui {

bool UpdateListItemUI::InitControls(const std::wstring& text) {
  if (!WindowBuilder::FillBox(this, ThemeSkinPath(L"update", L"update_Item.xml"))) {
    QLOG_ERR("update_tip", L"update row template unusable: {0}") << WindowBuilder::GetLastError();
    return false;
  }
  SetDataID(L"updatelist");
  Control* item = FindSubControl(L"up_item");
  if (!item) {
    QLOG_ERR("update_tip", L"update row template lacks up_item");
    return false;
  }
  item->SetText(text);
  return true;
}

}  // namespace ui
