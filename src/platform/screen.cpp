/*
 * Holds the process-wide screen and a fake screen for tests. GetScreen builds the X11 screen on
 * its first call unless SetScreen installed one first, and GetSystemMetrics reads the virtual
 * screen through whichever screen is current. FakeScreen serves the picture and windows it was
 * given, filtering windows by the same IsListedWindow rule the X11 screen applies.
 */
#include "platform/screen.h"

namespace platform {

namespace {

// Both sides must be larger than this: a 50-pixel-wide window is left out, while 51 x 51 is
// listed.
constexpr int kMinWindowSide = 50;

// A function-local static, so the slot is built on first use rather than during static
// initialization.
std::unique_ptr<Screen>& Slot() {
  static std::unique_ptr<Screen> screen;
  return screen;
}

}  // namespace

bool IsListedWindow(const ScreenWindow& w, unsigned long own_window) {
  return w.id != own_window && !w.title.empty() && w.frame.Width() > kMinWindowSide &&
         w.frame.Height() > kMinWindowSide;
}

void FakeScreen::SetPicture(ScreenPicture picture, int origin_x, int origin_y) {
  picture_ = std::move(picture);
  origin_x_ = origin_x;
  origin_y_ = origin_y;
}

ScreenRect FakeScreen::GetVirtualScreen() {
  return ScreenRect{origin_x_, origin_y_, origin_x_ + picture_.width, origin_y_ + picture_.height};
}

// Every call is counted, failed ones too; a picture never set has no pixels and fails like a
// refused display.
bool FakeScreen::Capture(ScreenPicture* picture) {
  ++captures_;
  if (capture_fails_ || picture_.pixels.empty()) return false;
  *picture = picture_;
  return true;
}

std::vector<ScreenWindow> FakeScreen::ListWindows(unsigned long own_window) {
  std::vector<ScreenWindow> out;
  for (const ScreenWindow& w : windows_) {
    if (IsListedWindow(w, own_window)) out.push_back(w);
  }
  return out;
}

// Unlike ListWindows, there is no title or size filter: any window but own_window that covers the
// point counts.
bool FakeScreen::WindowExistsAt(int x, int y, unsigned long own_window) {
  for (const ScreenWindow& w : windows_) {
    if (w.id != own_window && w.frame.Contains(x, y)) return true;
  }
  return false;
}

// SetScreen(nullptr) empties the slot, so the next call here makes a fresh X11 screen.
Screen* GetScreen() {
  std::unique_ptr<Screen>& screen = Slot();
  if (!screen) screen = MakeX11Screen();
  return screen.get();
}

void SetScreen(std::unique_ptr<Screen> screen) { Slot() = std::move(screen); }

int GetSystemMetrics(int index) {
  const ScreenRect r = GetScreen()->GetVirtualScreen();
  switch (index) {
    case SM_XVIRTUALSCREEN: return r.left;
    case SM_YVIRTUALSCREEN: return r.top;
    case SM_CXVIRTUALSCREEN: return r.Width();
    case SM_CYVIRTUALSCREEN: return r.Height();
    default: return 0;
  }
}

}  // namespace platform
