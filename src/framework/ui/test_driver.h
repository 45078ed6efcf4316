#pragma once
// Drives a window as a person would: find by name, click, type, press
// keys, turn the wheel, read state, take a PNG. Input goes through the
// window's message entry, as a host would send it.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/base/sanitizer_slowdown.h"
#include "framework/ui/win_defs.h"

namespace ui {

class Control;
class Window;

class TestDriver {
 public:
  explicit TestDriver(Window* window) : window_(window) {}

  // Makes the calling thread the UI thread when nothing is registered.
  static void EnsureUiThread();
  // Runs what is queued on the UI loop (and due timers) without waiting.
  static void Pump();
  // Runs the loop until pred holds or the time is up; the result of pred.
  // The default limit only ends a hang: a wait for something that comes
  // must not fail because a loaded machine, or a sanitizer build, was slow
  // to bring it.
  static constexpr std::chrono::milliseconds kHangLimit{30000 * nbase::kSanitizerSlowdown};
  // For what an outside program or a media library must bring (a
  // conversion, a player's device, a decoded frame): a loaded machine can
  // hold that up for minutes. Still below the test runner's time-out, so
  // a hang reports its own wait.
  static constexpr std::chrono::milliseconds kSlowWorkLimit{240000};
  static bool RunUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = kHangLimit);

  Control* Find(const std::wstring& name) const;
  // Centre of a control in client coordinates, after layout.
  CPoint CenterOf(Control* control) const;

  bool Click(const std::wstring& name);
  bool Click(Control* control);
  void ClickAt(CPoint pt);
  bool DoubleClick(const std::wstring& name);
  bool RightClick(const std::wstring& name);
  void RightClickAt(CPoint pt);
  void MoveMouse(CPoint pt);
  void Drag(CPoint from, CPoint to);
  bool Wheel(const std::wstring& name, int delta);
  // Typed text arrives as characters, as an input method commits them.
  void Type(const std::wstring& text);
  // Files dropped at a client point, as a file manager drops them.
  void DropFiles(const std::vector<std::wstring>& files, CPoint pt);
  void Key(UINT vk, bool ctrl = false, bool shift = false);

  std::wstring Text(const std::wstring& name) const;
  bool Visible(const std::wstring& name) const;
  bool Enabled(const std::wstring& name) const;
  bool Focused(const std::wstring& name) const;
  bool SavePng(const std::filesystem::path& file);

 private:
  Window* window_;
};

}  // namespace ui
