#include "tools/to_do_last_list_item_ui.h"

#include "framework/base/logger.h"
#include "framework/ui/window_builder.h"

namespace ui {

namespace {
constexpr const char* kLogSource = "to_do";
constexpr const wchar_t* kTemplate = L"auto\\to_do_last_Item.xml";
}  // namespace

ToDoLastListItemUI::ToDoLastListItemUI() {
  if (!WindowBuilder::FillBox(this, ThemeSkinPath(L"", kTemplate))) {
    QLOG_ERR(kLogSource, L"row template {0} unusable: {1}") << kTemplate << WindowBuilder::GetLastError();
  }
}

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
