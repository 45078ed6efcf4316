#pragma once
// The kit's live windows by class name, closing ones left out: what a test
// looks for after a click opened (or should have closed) a window.

#include <string>

#include "framework/ui/window.h"
#include "framework/ui/window_impl_base.h"

namespace kit_test {

inline int CountWindows(const std::wstring& class_name) {
  int count = 0;
  for (ui::Window* w : ui::GetAllWindows()) {
    auto* impl = dynamic_cast<ui::WindowImplBase*>(w);
    if (impl && impl->GetWindowClassName() == class_name && !impl->IsClosing()) ++count;
  }
  return count;
}

// The oldest (newest: false) or newest live window of that class name; null
// for none.
inline ui::WindowImplBase* FindWindowOfClass(const std::wstring& class_name, bool newest = false) {
  ui::WindowImplBase* found = nullptr;
  for (ui::Window* w : ui::GetAllWindows()) {
    auto* impl = dynamic_cast<ui::WindowImplBase*>(w);
    if (impl && impl->GetWindowClassName() == class_name && !impl->IsClosing()) {
      found = impl;
      if (!newest) break;
    }
  }
  return found;
}

}  // namespace kit_test
