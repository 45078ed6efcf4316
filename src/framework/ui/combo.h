#pragma once
// A box showing the chosen item of a list; a click drops the list down in
// a pop-up window. Choosing an item raises select on the combo.

#include <memory>

#include "framework/ui/label.h"
#include "framework/ui/list_box.h"
#include "framework/ui/window.h"

namespace ui {

class Combo : public LabelTemplate<Control> {
 public:
  Combo();
  ~Combo() override;
  std::wstring GetType() const override { return L"Combo"; }

  // The items, built from the combo's children in the skin.
  ListBox* GetListBox() const { return list_.get(); }
  bool Add(Control* item) { return list_->Add(item); }
  std::size_t GetCount() const { return list_->GetCount(); }
  int GetCurSel() const { return cur_sel_; }
  // trigger = false changes the choice without raising select.
  bool SelectItem(int index, bool trigger = false);
  std::wstring GetText() const override;
  void RemoveAll();

  // The drop-down is open (tests and hosts).
  bool IsDropped() const { return drop_hwnd_ != nullptr && Window::IsWindow(drop_hwnd_); }
  void ShowDropDown();
  void CloseDropDown();

  void SetWindow(Window* window, Box* parent, bool init = true) override;
  void HandleEvent(EventArgs& args) override;
  void PaintText(Render* render) override;
  bool ApplyAttribute(const std::wstring& name, const std::wstring& value) override;

 private:
  bool OnListSelect(EventArgs* args);
  std::unique_ptr<ListBox> list_;
  int cur_sel_ = -1;
  int drop_height_ = 150;
  HWND drop_hwnd_ = nullptr;
};

}  // namespace ui
