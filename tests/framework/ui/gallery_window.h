/*
 * Builds a window from gallery.xml in the test skin folder, finds its named controls in InitWindow
 * and answers their events by changing the rows, the page, the password mask and a status label.
 * Clicks and selections bubble to the root and are dispatched by the sender's name. The account
 * box, each row's delete button, the slider and the menu items have handlers of their own.
 * account_changes, last_menu and menu_hwnd are public so tests can read what the handlers did.
 * Rows are GalleryRow boxes filled from gallery_row.xml.
 */
#pragma once
// The gallery: a window using every control kind, written the way the
// program's windows are written. Shared by the headless and the Xvfb tests.

#include <string>

#include "framework/base/string_util.h"
#include "framework/ui/box.h"
#include "framework/ui/check_box.h"
#include "framework/ui/combo.h"
#include "framework/ui/label.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/menu.h"
#include "framework/ui/progress.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/tab_box.h"
#include "framework/ui/window_builder.h"
#include "framework/ui/window_impl_base.h"

namespace gallery {

inline std::wstring SkinDir() {
  // The skin folder is found under the source tree through ORV_SOURCE_DIR, not beside the test
  // binary.
  return nbase::UTF8ToUTF16(std::string(ORV_SOURCE_DIR) + "/tests/framework/ui/data/skins");
}

class GalleryRow : public ui::ListContainerElement {
 public:
  void InitControls(const std::wstring& text) {
    ui::WindowBuilder::FillBox(this, nbase::UTF16ToUTF8(SkinDir()) + "/gallery_row.xml");
    // The row's name and its shown text are the same string, so tests can find a row by the text
    // it shows.
    SetName(text);
    SetDataID(L"galleryRow");
    FindSubControl(L"row_text")->SetText(text);
  }
};

class GalleryWindow : public ui::WindowImplBase {
 public:
  std::wstring GetSkinFolder() override { return SkinDir(); }
  std::wstring GetSkinFile() override { return L"gallery.xml"; }
  std::wstring GetWindowClassName() const override { return L"GalleryWindow"; }

  void InitWindow() override {
    pages_ = static_cast<ui::TabBox*>(FindControl(L"pages"));
    rows_ = static_cast<ui::ListBox*>(FindControl(L"rows"));
    status_ = static_cast<ui::Label*>(FindControl(L"status"));
    account_ = static_cast<ui::RichEdit*>(FindControl(L"account"));
    pass_ = static_cast<ui::RichEdit*>(FindControl(L"pass"));
    GetRoot()->AttachBubbledEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs* a) { return OnClicked(a); }));
    GetRoot()->AttachBubbledEvent(ui::kEventSelect, ToWeakCallback([this](ui::EventArgs* a) { return OnSelected(a); }));
    account_->AttachTextChange(ToWeakCallback([this](ui::EventArgs*) {
      ++account_changes;
      return true;
    }));
    rows_->AttachBubbledEvent(ui::kEventMouseMenu, ToWeakCallback([this](ui::EventArgs* a) { return OnRowMenu(a); }));
    FindControl(L"slider")->AttachValueChange(ToWeakCallback([this](ui::EventArgs* a) {
      SetStatus(L"滑块 " + std::to_wstring(a->wParam));
      return true;
    }));
    // These three starting rows get the numbers 1 to 3 from row_counter_.
    for (int i = 0; i < 3; ++i) AddRow();
  }

  ui::Control* CreateControl(const std::wstring& class_name) override { return nullptr; }

  // An index of -1 appends the row. Any other index inserts it there.
  void AddRow(int index = -1) {
    auto* row = new GalleryRow;
    // row_counter_ only grows, so row names stay unique after removals. With 24 rows made, the
    // next one is 第 25 行 whatever was removed.
    row->InitControls(L"第 " + std::to_wstring(++row_counter_) + L" 行");
    if (index < 0) rows_->Add(row);
    else rows_->AddAt(row, static_cast<std::size_t>(index));
    // The handler captures the row itself, so it removes that row wherever the row has moved.
    row->FindSubControl(L"row_del")->AttachClick(ToWeakCallback([this, row](ui::EventArgs*) {
      rows_->Remove(row);
      return false;  // the row is gone: nothing above needs this click
    }));
  }

  void SetStatus(const std::wstring& text) { status_->SetText(text); }

  int account_changes = 0;
  std::wstring last_menu;

 private:
  bool OnClicked(ui::EventArgs* a) {
    const std::wstring& name = a->pSender->GetName();
    if (name == L"add_row") AddRow();
    else if (name == L"insert_row") AddRow(0);
    else if (name == L"remove_row" && rows_->GetCount() > 0) rows_->RemoveAt(0);
    else if (name == L"clear_rows") rows_->RemoveAll();
    else if (name == L"scroll_end") rows_->EndDown();
    else if (name == L"eye") pass_->SetPassword(!pass_->IsPassword());
    else if (name == L"ok") SetStatus(L"确定: " + account_->GetText());
    return true;
  }

  bool OnSelected(ui::EventArgs* a) {
    const std::wstring& name = a->pSender->GetName();
    // The tab buttons map in order to page indexes 0, 1 and 2.
    if (name == L"tab_edit") pages_->SelectItem(0);
    else if (name == L"tab_list") pages_->SelectItem(1);
    else if (name == L"tab_misc") pages_->SelectItem(2);
    else if (name == L"size") SetStatus(L"字号 " + static_cast<ui::Combo*>(a->pSender)->GetText());
    return true;
  }

  bool OnRowMenu(ui::EventArgs* a) {
    auto* menu = new nim_comp::CMenuWnd(GetHWND());
    // The menu is placed in screen coordinates, so the click point is converted from client
    // coordinates.
    ui::CPoint pt = ClientToScreen(a->ptMouse);
    menu->Init(L"gallery_menu.xml", pt, SkinDir());
    // Only these two items get a select handler. Any other item in the menu's skin, such as
    // menu_hidden, gets none.
    for (const wchar_t* item : {L"menu_copy", L"menu_delete"}) {
      menu->FindControl(item)->AttachSelect(ToWeakCallback([this](ui::EventArgs* e) {
        last_menu = e->pSender->GetName();
        SetStatus(L"菜单 " + last_menu);
        return true;
      }));
    }
    // menu_hwnd keeps its value after the menu closes, so callers check it with IsWindow.
    menu_hwnd = menu->GetHWND();
    return true;
  }

 public:
  HWND menu_hwnd = nullptr;

 private:
  ui::TabBox* pages_ = nullptr;
  ui::ListBox* rows_ = nullptr;
  ui::Label* status_ = nullptr;
  ui::RichEdit* account_ = nullptr;
  ui::RichEdit* pass_ = nullptr;
  int row_counter_ = 0;
};

}  // namespace gallery
