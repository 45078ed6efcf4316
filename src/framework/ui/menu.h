#pragma once
// Pop-up menus built from a menu skin and shown at a screen point. Items
// are found by name and shown or hidden one by one; choosing an item
// raises select (and click) on it, then the menu goes away. It also goes
// when it loses the focus.

#include <string>
#include <vector>

#include "framework/ui/list_container_element.h"
#include "framework/ui/window_impl_base.h"

namespace nim_comp {

class CMenuElementUI : public ui::ListContainerElement {
 public:
  CMenuElementUI();
  std::wstring GetType() const override { return L"MenuElement"; }
  void Activate() override;
};

class CMenuWnd : public ui::WindowImplBase {
 public:
  explicit CMenuWnd(HWND parent = nullptr) : parent_(parent) {}

  // skin_file is looked up under the theme's skin_folder ("menu" unless
  // given). The menu opens with its top-left corner at the point, moved
  // to stay on the work area.
  void Init(const std::wstring& skin_file, ui::CPoint point, const std::wstring& skin_folder = L"menu");
  void ShowAt(ui::CPoint point);

  std::wstring GetSkinFolder() override { return skin_folder_; }
  std::wstring GetSkinFile() override { return skin_file_; }
  std::wstring GetWindowClassName() const override { return L"MenuWnd"; }
  ui::Control* CreateControl(const std::wstring& class_name) override;
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;
  void OnEsc(BOOL& handled) override;

 private:
  // The items in order that can be chosen now (visible and enabled).
  std::vector<CMenuElementUI*> ChoosableItems();
  // Up and Down move the highlight, Return chooses.
  bool HandleMenuKey(UINT vk);

  HWND parent_;
  int key_index_ = -1;
  std::wstring skin_folder_;
  std::wstring skin_file_;
};

}  // namespace nim_comp
