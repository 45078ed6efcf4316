#pragma once
// One row of a list: an option box that knows its list. Clicking it
// selects it in the list and raises click; rows of windows derive from it
// and build their XML template into themselves.

#include <string>

#include "framework/ui/option.h"

namespace ui {

class ListBox;

class ListContainerElement : public OptionTemplate<Box> {
 public:
  ListContainerElement();
  std::wstring GetType() const override { return L"ListContainerElement"; }

  // The list holding this row (null when the row is elsewhere).
  ListBox* GetOwner() const;
  // The row's index in its list, -1 when it has none.
  int GetIndex() const;

  void Selected(bool selected, bool trigger = false) override;
  void Activate() override;
  void HandleEvent(EventArgs& args) override;
};

}  // namespace ui
