/*
 * Gives test code one call per user action, each turned into the window messages a host would
 * send, plus helpers that run the glib main loop until a condition holds. Controls are found by
 * name in the driven window and aimed at at their centre after a layout pass. Calls after which a
 * handler may have destroyed the window look it up again by handle before sending the matching
 * release message.
 */
#include "framework/ui/test_driver.h"

#include <glib.h>

#include <thread>

#include "framework/base/thread_manager.h"
#include "framework/ui/control.h"
#include "framework/ui/window.h"
#include "framework/ui/window_host.h"

namespace ui {

void TestDriver::EnsureUiThread() {
  if (nbase::ThreadManager::QueryThreadId() != nbase::kThreadUI) {
    nbase::ThreadManager::RegisterThread(nbase::kThreadUI);
  }
}

void TestDriver::Pump() {
  // Runs non-blocking iterations until one dispatches nothing; the 10000 cap stops a source that
  // is always ready from spinning forever.
  for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

bool TestDriver::RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    Pump();
    if (pred()) return true;
    // pred is checked once more at the deadline, so work done in the last pump still counts.
    if (std::chrono::steady_clock::now() >= end) return pred();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

Control* TestDriver::Find(const std::wstring& name) const { return window_->FindControl(name); }

CPoint TestDriver::CenterOf(Control* control) const {
  // Layout runs first so the position is current; a rect 10..110 by 20..60 gives (60, 40).
  window_->UpdateLayout();
  const UiRect& r = control->GetPos();
  return CPoint(r.left + r.GetWidth() / 2, r.top + r.GetHeight() / 2);
}

void TestDriver::MoveMouse(CPoint pt) { window_->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y)); }

void TestDriver::ClickAt(CPoint pt) {
  // The move comes first so hover state is set as a real pointer would set it.
  MoveMouse(pt);
  HWND hwnd = window_->GetHWND();
  window_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  // A handler may have closed the window.
  if (Window* w = Window::FromHandle(hwnd)) w->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
}

bool TestDriver::Click(Control* control) {
  if (!control) return false;
  ClickAt(CenterOf(control));
  return true;
}

bool TestDriver::Click(const std::wstring& name) { return Click(Find(name)); }

bool TestDriver::DoubleClick(const std::wstring& name) {
  Control* c = Find(name);
  if (!c) return false;
  CPoint pt = CenterOf(c);
  // A full click first, then the double-click and its release, in the order a host reports a
  // double click.
  ClickAt(pt);
  HWND hwnd = window_->GetHWND();
  window_->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  if (Window* w = Window::FromHandle(hwnd)) w->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  return true;
}

bool TestDriver::RightClick(const std::wstring& name) {
  Control* c = Find(name);
  if (!c) return false;
  RightClickAt(CenterOf(c));
  return true;
}

void TestDriver::RightClickAt(CPoint pt) {
  MoveMouse(pt);
  HWND hwnd = window_->GetHWND();
  window_->SendMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(pt.x, pt.y));
  if (Window* w = Window::FromHandle(hwnd)) w->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
}

void TestDriver::Drag(CPoint from, CPoint to) {
  MoveMouse(from);
  window_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  window_->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  window_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
}

bool TestDriver::Wheel(const std::wstring& name, int delta) {
  Control* c = Find(name);
  if (!c) return false;
  // Wheel messages carry screen coordinates; the delta goes in the high word, where 120 makes
  // ScrollableBox move 3 lines.
  CPoint pt = window_->ClientToScreen(CenterOf(c));
  window_->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(pt.x, pt.y));
  return true;
}

void TestDriver::Type(const std::wstring& text) {
  for (wchar_t ch : text) {
    if (ch == L'\r' || ch == L'\n') {
      // Each line-break character becomes one Enter press, so "\r\n" presses it twice.
      Key(VK_RETURN);
      continue;
    }
    window_->SendMessage(WM_CHAR, static_cast<WPARAM>(ch), 1);
  }
}

void TestDriver::DropFiles(const std::vector<std::wstring>& files, CPoint pt) {
  // data lives in this frame, so the window must read it before SendMessage returns.
  DropFilesData data{files};
  window_->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(&data), MAKELPARAM(pt.x, pt.y));
}

void TestDriver::Key(UINT vk, bool ctrl, bool shift) {
  // Modifiers are set before the key goes down and released after its key-up.
  if (ctrl) SetKeyDown(VK_CONTROL, true);
  if (shift) SetKeyDown(VK_SHIFT, true);
  HWND hwnd = window_->GetHWND();
  window_->SendMessage(WM_KEYDOWN, vk, 1);
  if (Window* w = Window::FromHandle(hwnd)) w->SendMessage(WM_KEYUP, vk, 1);
  if (ctrl) SetKeyDown(VK_CONTROL, false);
  if (shift) SetKeyDown(VK_SHIFT, false);
}

std::wstring TestDriver::Text(const std::wstring& name) const {
  Control* c = Find(name);
  // An unknown name gives empty text here, and false from the state queries below.
  return c ? c->GetText() : std::wstring();
}

bool TestDriver::Visible(const std::wstring& name) const {
  Control* c = Find(name);
  return c && c->IsReallyVisible();
}

bool TestDriver::Enabled(const std::wstring& name) const {
  Control* c = Find(name);
  return c && c->IsEnabled();
}

bool TestDriver::Focused(const std::wstring& name) const {
  Control* c = Find(name);
  return c && c->IsFocused();
}

bool TestDriver::SavePng(const std::filesystem::path& file) { return window_->SaveSurfacePng(file); }

}  // namespace ui
