#pragma once
// The desktop as the screenshot tool sees it: the virtual screen's place
// and size, a picture of all of it with every window, and the top-level
// windows front to back. X11 on a display; tests hand in a fake screen
// with their own picture and window list.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Screen coordinates; right and bottom exclusive.
struct ScreenRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const ScreenRect& o) const {
    return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
  }
};

// Opaque pixels as 0xFFRRGGBB, row after row.
struct ScreenPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

struct ScreenWindow {
  unsigned long id = 0;
  std::string title;
  // The frame as the user sees it: decorations in, client-side shadows out.
  ScreenRect frame;
};

class Screen {
 public:
  virtual ~Screen() = default;
  // The virtual screen: origin and size.
  virtual ScreenRect GetVirtualScreen() = 0;
  // The whole virtual screen as it shows now; false when it cannot be read.
  virtual bool Capture(ScreenPicture* picture) = 0;
  // Top-level windows front to back that are shown, titled, larger than
  // 50 x 50 and not own_window.
  virtual std::vector<ScreenWindow> ListWindows(unsigned long own_window) = 0;
  // Whether a shown top-level window other than own_window covers the point.
  virtual bool WindowExistsAt(int x, int y, unsigned long own_window) = 0;
};

// A screen of the test's own picture and windows (front to back).
class FakeScreen : public Screen {
 public:
  void SetPicture(ScreenPicture picture, int origin_x = 0, int origin_y = 0);
  void SetWindows(std::vector<ScreenWindow> windows) { windows_ = std::move(windows); }
  // Capture fails, as when the display refuses.
  void SetCaptureFails(bool fails) { capture_fails_ = fails; }
  int CaptureCount() const { return captures_; }

  ScreenRect GetVirtualScreen() override;
  bool Capture(ScreenPicture* picture) override;
  std::vector<ScreenWindow> ListWindows(unsigned long own_window) override;
  bool WindowExistsAt(int x, int y, unsigned long own_window) override;

 private:
  ScreenPicture picture_;
  int origin_x_ = 0;
  int origin_y_ = 0;
  std::vector<ScreenWindow> windows_;
  bool capture_fails_ = false;
  int captures_ = 0;
};

// The rule of ListWindows: titled, larger than 50 x 50, not own_window.
bool IsListedWindow(const ScreenWindow& window, unsigned long own_window);

// The X11 screen of $DISPLAY (its own connection to the server).
std::unique_ptr<Screen> MakeX11Screen();
// The screen the tool uses: the one set, else the X11 screen.
Screen* GetScreen();
// Replaces the process's screen (tests); null goes back to X11.
void SetScreen(std::unique_ptr<Screen> screen);

// The virtual screen's metrics by the Win32 indexes: 76 left, 77 top,
// 78 width, 79 height; 0 for any other index.
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
int GetSystemMetrics(int index);

}  // namespace platform
