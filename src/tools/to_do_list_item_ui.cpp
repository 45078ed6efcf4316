/*
 * Builds one to-do row from its template and sizes its box from the text's length in UTF-16 units,
 * scaled with the display. The item's number is kept twice: as the box's data id and in id_.
 * Containing walks up the parents, so any clicked part of a row leads back to that row.
 */
#include "tools/to_do_list_item_ui.h"

#include "framework/base/string_util.h"
#include "framework/ui/dpi_manager.h"
#include "tools/tools_row.h"

namespace ui {

namespace {
constexpr const wchar_t* kTemplate = L"auto\\to_do_Item.xml";
}  // namespace

ToDoListItemUI::ToDoListItemUI() { BuildToolsRow(this, kTemplate); }

int ToDoListItemUI::HeightForLength(std::size_t length) {
  // About 19 characters fit on one line of the panel; a line is 20 pixels.
  if (length < 38) return 40;
  // Example: a 40-unit text gives 60 here, which becomes 90 after MulDiv at a scale of 150.
  if (length <= 56) return 60;
  if (length <= 75) return 80;
  if (length <= 94) return 100;
  return 120;
}

void ToDoListItemUI::SetToDo(const ToDoItem& item) {
  int height = HeightForLength(nbase::Utf16Length(item.todoitem));
  const DpiManager* dpi = DpiManager::GetInstance();
  if (dpi->IsAdaptDPI() && dpi->GetScale() != 100) height = MulDiv(height, dpi->GetScale(), 100);
  Control* box = FindSubControl(L"to_do_ment");
  // The height is set only when it differs, so refilling a row with same-length text does not
  // resize it.
  if (box && box->GetFixedHeight() != height) box->SetFixedHeight(height, false);
  if (Control* text = FindSubControl(L"to_do_item")) text->SetText(item.todoitem);
  if (box) box->SetDataID(std::to_wstring(item.id));
  id_ = item.id;
}

ToDoListItemUI* ToDoListItemUI::Containing(Control* control) {
  for (Control* c = control; c; c = c->GetParent()) {
    // Parents that are not to-do rows fail the cast, and the walk goes on to the root.
    if (auto* row = dynamic_cast<ToDoListItemUI*>(c)) return row;
  }
  return nullptr;
}

}  // namespace ui
