#pragma once
// What the goods, order and agent rows share: building their template into
// themselves and finding their controls by name.

#include <string>

namespace ui {

class Box;
class Control;

// Builds a row template ("order\\order_list_item.xml") into the row; false
// with a log line when the template is unusable.
bool BuildToolsRow(Box* row, const std::wstring& skin_file);

// The row's control of that name and type; null with a log line naming the
// control when the template lacks it (a skin fault).
template <typename T>
T* FindRowControl(Box* row, const wchar_t* name);

Control* FindRowControlUntyped(Box* row, const wchar_t* name);

template <typename T>
T* FindRowControl(Box* row, const wchar_t* name) {
  return dynamic_cast<T*>(FindRowControlUntyped(row, name));
}

}  // namespace ui
