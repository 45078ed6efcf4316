/*
 * Builds one release-note row from its skin template and puts a line of text into the template's
 * text control, naming the row so both the updater and the client's prompt can find it.
 */
#include "updater/update_list_item_ui.h"

#include "framework/base/logger.h"
#include "framework/ui/window_builder.h"

namespace ui {

namespace {
constexpr wchar_t kRowName[] = L"updatelist";
constexpr wchar_t kTextControl[] = L"up_item";
}  // namespace

bool UpdateListItemUI::InitSubControls() {
  if (!WindowBuilder::FillBox(this, ThemeSkinPath(L"update", L"update_Item.xml"))) {
    QLOG_ERR("update_window", L"row template not built: {0}") << WindowBuilder::GetLastError();
    return false;
  }
  return true;
}

void UpdateListItemUI::SetItemText(const std::wstring& line) {
  // The updater finds rows by name, the client's prompt by data id.
  SetName(kRowName);
  SetDataID(kRowName);
  // A template built without this control leaves the row blank; the lack is only logged, and the
  // caller is not told.
  Control* text = FindSubControl(kTextControl);
  if (!text) {
    QLOG_ERR("update_window", L"row template lacks {0}") << kTextControl;
    return;
  }
  text->SetText(line);
}

}  // namespace ui
