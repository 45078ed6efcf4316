#include "tools/to_do_last_list_item_ui.h"

#include "tools/tools_row.h"

namespace ui {

namespace {
constexpr const wchar_t* kTemplate = L"auto\\to_do_last_Item.xml";
}  // namespace

ToDoLastListItemUI::ToDoLastListItemUI() { BuildToolsRow(this, kTemplate); }

void ToDoLastListItemUI::InitControls(const EventCallback& on_create) {
  Control* create = FindSubControl(L"create_to_do_item");
  if (!create || !on_create) return;
  create->AttachClick([on_create](EventArgs* args) {
    on_create(args);
    // Handled: no other handler opens a second editor.
    return false;
  });
}

}  // namespace ui
