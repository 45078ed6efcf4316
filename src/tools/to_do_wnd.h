#pragma once
// The editor of one to-do item: a new item of a customer, or a change of
// one. Not modal; several may be open, each for its own customer. After a
// save the main window rebuilds its list for the chat open then, which may
// be another customer's.

#include <string>

#include "framework/ui/button.h"
#include "framework/ui/window_impl_base.h"

namespace ui {

class RichEdit;

class ToDoWnd : public WindowImplBase {
 public:
  static constexpr const wchar_t* kNewTitle = L"新增待办事项";
  static constexpr const wchar_t* kEditTitle = L"修改待办事项";
  static constexpr const wchar_t* kHint = L"请输入待办事项";

  // The one opener: child of host (the main window), centred on it, shown
  // (not modal). A new item starts with the hint; an edit with the item's
  // text.
  static ToDoWnd* OpenNew(HWND host, const std::wstring& customer);
  static ToDoWnd* OpenEdit(HWND host, const std::wstring& customer, int id, const std::wstring& text);

  ToDoWnd(HWND host, std::wstring customer, int id, std::wstring text, bool new_mode)
      : host_(host), customer_(std::move(customer)), id_(id), text_(std::move(text)), new_mode_(new_mode) {}

  std::wstring GetWindowClassName() const override { return L"ToDoWnd"; }
  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"auto\\to_do_wnd.xml"; }
  bool ClosesOnEsc() const override { return true; }
  void InitWindow() override;

  // Rebuilds the main window's list (for its open chat).
  void RefreshOwnerList();

 private:
  static ToDoWnd* Open(ToDoWnd* wnd, const std::wstring& title);
  bool OnEditFocus(EventArgs* args);
  bool OnEditBlur(EventArgs* args);
  bool OnSaveNew(EventArgs* args);
  bool OnSaveEdit(EventArgs* args);

  HWND host_;
  std::wstring customer_;
  int id_;
  std::wstring text_;
  bool new_mode_;
  RichEdit* edit_new_todo_ = nullptr;
  Button* cancel_ = nullptr;
  Button* save_ = nullptr;
};

}  // namespace ui
