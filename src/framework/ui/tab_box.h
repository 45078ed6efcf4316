#pragma once
// A box that shows one child at a time, chosen by index.

#include "framework/ui/box.h"

namespace ui {

class TabBox : public Box {
 public:
  TabBox() : Box(LayoutKind::kOverlay) {}
  std::wstring GetType() const override { return L"TabBox"; }

  int GetCurSel() const { return cur_sel_; }
  // False for an index outside the pages.
  bool SelectItem(int index);
  bool SelectItem(Control* page) { return SelectItem(GetItemIndex(page)); }

  bool AddAt(Control* control, std::size_t index) override;
  bool Remove(Control* control) override;
  void RemoveAll() override;
  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override;

 protected:
  void DoInit() override;

 private:
  void ShowOnly(int index);
  int cur_sel_ = -1;
  int initial_sel_ = 0;
};

}  // namespace ui
