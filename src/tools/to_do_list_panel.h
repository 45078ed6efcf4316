#pragma once
// The main window's to-do list and its count badge, filled from a
// customer's items: one row per item, then the closing row.

#include <string>
#include <vector>

#include "core/records.h"
#include "framework/ui/event_args.h"

namespace ui {

class ListBox;
class Control;

class ToDoListPanel {
 public:
  // The background the badge shows from this many items on.
  static constexpr std::size_t kManyItems = 11;
  static constexpr const wchar_t* kManyItemsBackground = L"SysBtn\\tip2.png";

  // on_create runs for the closing row's button. The badge's background
  // from the skin is kept for lists below kManyItems.
  ToDoListPanel(ListBox* list, Control* tip, EventCallback on_create);

  // Rebuilds the list; no item hides the badge.
  void Fill(const std::vector<ToDoItem>& items);

 private:
  ListBox* list_;
  Control* tip_;
  EventCallback on_create_;
  std::wstring skin_background_;
};

}  // namespace ui
