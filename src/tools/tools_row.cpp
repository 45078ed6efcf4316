/*
 * Fills a row box from a skin template under the theme and finds its named controls. The
 * template's error or the missing name goes to the log, so skin faults show there.
 */
#include "tools/tools_row.h"

#include "framework/base/logger.h"
#include "framework/ui/box.h"
#include "framework/ui/window_builder.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "tools_row";

}  // namespace

bool BuildToolsRow(Box* row, const std::wstring& skin_file) {
  // The template is looked up under the theme with an empty folder.
  if (WindowBuilder::FillBox(row, ThemeSkinPath(L"", skin_file))) return true;
  QLOG_ERR(kLogSource, L"row template {0} unusable: {1}") << skin_file << WindowBuilder::GetLastError();
  return false;
}

Control* FindRowControlUntyped(Box* row, const wchar_t* name) {
  Control* control = row->FindSubControl(name);
  // Only the name is logged; the caller still receives null.
  if (!control) QLOG_ERR(kLogSource, L"row lacks the control {0}") << name;
  return control;
}

}  // namespace ui
