// The screen of an X server: the root window is the virtual screen.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

#include "framework/base/logger.h"
#include "platform/screen.h"

namespace platform {

namespace {

// Windows come and go while they are listed; an error about one that went
// away must not end the program (Xlib's default handler exits). The trap
// stands only around our own calls.
int g_x_errors = 0;
// Counts and swallows each X error while a trap stands; returning 0 lets Xlib carry on instead of
// exiting.
int CountError(Display*, XErrorEvent*) {
  ++g_x_errors;
  return 0;
}

class ErrorTrap {
 public:
  // XSync first, so errors from earlier requests reach the previous handler and not this count.
  explicit ErrorTrap(Display* display) : display_(display) {
    XSync(display_, False);
    previous_ = XSetErrorHandler(CountError);
  }
  // XSync again before restoring, so errors from requests made inside the trap still arrive at
  // CountError.
  ~ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }

 private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
};

class X11Screen : public Screen {
 public:
  // Opens $DISPLAY; with a null display_, every method returns an empty rectangle, false or an
  // empty list.
  X11Screen() : display_(XOpenDisplay(nullptr)) {
    if (!display_) QLOG_WAR("screen", L"no X display: the screen cannot be read");
  }
  ~X11Screen() override {
    if (display_) XCloseDisplay(display_);
  }

  ScreenRect GetVirtualScreen() override {
    if (!display_) return ScreenRect();
    ::Screen* s = DefaultScreenOfDisplay(display_);
    // The default screen's size with origin 0,0, since the root window is the virtual screen.
    return ScreenRect{0, 0, WidthOfScreen(s), HeightOfScreen(s)};
  }

  bool Capture(ScreenPicture* picture) override {
    if (!display_) return false;
    const ScreenRect r = GetVirtualScreen();
    ErrorTrap trap(display_);
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(r.Width()),
                              static_cast<unsigned>(r.Height()), AllPlanes, ZPixmap);
    if (!image) {
      QLOG_WAR("screen", L"the root window could not be read");
      return false;
    }
    picture->width = r.Width();
    picture->height = r.Height();
    picture->pixels.resize(static_cast<std::size_t>(r.Width()) * static_cast<std::size_t>(r.Height()));
    // Fast path when the server's pixels are already 32-bit little-endian words laid out as
    // 0xRRGGBB: rows are copied with alpha forced on. Any other depth, mask or byte order goes
    // through XGetPixel and Convert.
    const bool plain = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                       image->blue_mask == 0xFF && image->byte_order == LSBFirst;
    for (int y = 0; y < r.Height(); ++y) {
      std::uint32_t* out = picture->pixels.data() + static_cast<std::size_t>(y) * r.Width();
      if (plain) {
        // Rows lie bytes_per_line apart, which can exceed width times 4 when the server pads them.
        const auto* in = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
        for (int x = 0; x < r.Width(); ++x) out[x] = in[x] | 0xFF000000u;
        continue;
      }
      for (int x = 0; x < r.Width(); ++x) out[x] = 0xFF000000u | Convert(image, XGetPixel(image, x, y));
    }
    XDestroyImage(image);
    return true;
  }

  std::vector<ScreenWindow> ListWindows(unsigned long own_window) override {
    std::vector<ScreenWindow> out;
    if (!display_) return out;
    ErrorTrap trap(display_);
    // One trap covers the whole walk, so a window that closes between the listing and Describe is
    // skipped instead of ending the program.
    for (Window w : FrontToBack()) {
      ScreenWindow entry;
      if (!Describe(w, &entry)) continue;
      if (IsListedWindow(entry, own_window)) out.push_back(entry);
    }
    return out;
  }

  // Walks viewable, unhidden windows of any title or size, front to back, stopping at the first
  // one that covers the point.
  bool WindowExistsAt(int x, int y, unsigned long own_window) override {
    if (!display_) return false;
    ErrorTrap trap(display_);
    for (Window w : FrontToBack()) {
      ScreenWindow entry;
      if (w != own_window && Describe(w, &entry) && entry.frame.Contains(x, y)) return true;
    }
    return false;
  }

 private:
  // Scales each channel to 0..255 by its mask, shifting by the mask's lowest set bit. Example: a
  // 5-6-5 red mask 0xF800 gives shift 11 and max 31, so a value of 31 maps to 255 and 16 maps to
  // 131.
  static std::uint32_t Convert(XImage* image, unsigned long pixel) {
    auto channel = [pixel](unsigned long mask) -> std::uint32_t {
      // A zero mask has no set bit, and the shift loop would never end, so it yields 0.
      if (!mask) return 0;
      int shift = 0;
      while (!((mask >> shift) & 1)) ++shift;
      unsigned long value = (pixel & mask) >> shift, max = mask >> shift;
      return static_cast<std::uint32_t>(value * 255 / max);
    };
    return (channel(image->red_mask) << 16) | (channel(image->green_mask) << 8) | channel(image->blue_mask);
  }

  Atom Intern(const char* name) { return XInternAtom(display_, name, False); }

  // A window property's items of a format-32 type; empty when missing.
  std::vector<unsigned long> Longs(Window w, const char* name, Atom type) {
    std::vector<unsigned long> out;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads at most 4096 items; a property that is missing or has another type or format gives an
    // empty vector. Xlib hands format-32 items back as unsigned long, so they are read that way.
    if (XGetWindowProperty(display_, w, Intern(name), 0, 4096, False, type, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      out.assign(items, items + count);
    }
    if (data) XFree(data);
    return out;
  }

  // Top-level windows front first: the window manager's stacking list when it sets one, otherwise
  // the root's children; both are reversed before returning.
  std::vector<Window> FrontToBack() {
    Window root = DefaultRootWindow(display_);
    // The window manager's stacking list runs bottom to top.
    std::vector<unsigned long> stacking = Longs(root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
    std::vector<Window> order(stacking.begin(), stacking.end());
    if (order.empty()) {
      // No window manager: the root's children, also bottom to top.
      Window root_return = 0, parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (XQueryTree(display_, root, &root_return, &parent, &children, &count) && children) {
        order.assign(children, children + count);
      }
      if (children) XFree(children);
    }
    std::reverse(order.begin(), order.end());
    return order;
  }

  // Prefers the UTF-8 _NET_WM_NAME, reading up to 1024 32-bit units; when that is missing or
  // empty, it falls back to WM_NAME through XFetchName.
  std::string Title(Window w) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display_, w, Intern("_NET_WM_NAME"), 0, 1024, False, Intern("UTF8_STRING"), &actual,
                           &format, &count, &after, &data) == Success &&
        data && format == 8) {
      title.assign(reinterpret_cast<const char*>(data), count);
    }
    if (data) XFree(data);
    if (title.empty()) {
      char* name = nullptr;
      if (XFetchName(display_, w, &name) && name) title = name;
      if (name) XFree(name);
    }
    return title;
  }

  // True when _NET_WM_STATE lists _NET_WM_STATE_HIDDEN, as for a minimized window, which is then
  // left out even though it is mapped.
  bool Hidden(Window w) {
    const Atom hidden = Intern("_NET_WM_STATE_HIDDEN");
    for (unsigned long state : Longs(w, "_NET_WM_STATE", XA_ATOM)) {
      if (state == hidden) return true;
    }
    return false;
  }

  // False for windows that are unmapped, hidden or gone, where the trap counts the error. The
  // client's origin is translated to root coordinates, widened by frame extents and narrowed by
  // GTK shadow extents. Example: a client at 100,50 of 400 x 300 with extents 1,1,30,1 gives the
  // frame 99,20 to 501,351.
  bool Describe(Window w, ScreenWindow* entry) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(display_, w, &attrs) || attrs.map_state != IsViewable || Hidden(w)) return false;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y, &child)) return false;
    ScreenRect frame{x, y, x + attrs.width, y + attrs.height};
    // Decorations the window manager draws around the client...
    std::vector<unsigned long> deco = Longs(w, "_NET_FRAME_EXTENTS", XA_CARDINAL);
    // Only a complete four-item property, in the order left, right, top, bottom, is applied.
    if (deco.size() == 4) {
      frame.left -= static_cast<int>(deco[0]);
      frame.right += static_cast<int>(deco[1]);
      frame.top -= static_cast<int>(deco[2]);
      frame.bottom += static_cast<int>(deco[3]);
    }
    // ...and the shadows a client draws around itself, which are no part of it.
    std::vector<unsigned long> shadow = Longs(w, "_GTK_FRAME_EXTENTS", XA_CARDINAL);
    if (shadow.size() == 4) {
      frame.left += static_cast<int>(shadow[0]);
      frame.right -= static_cast<int>(shadow[1]);
      frame.top += static_cast<int>(shadow[2]);
      frame.bottom -= static_cast<int>(shadow[3]);
    }
    entry->id = w;
    entry->title = Title(w);
    entry->frame = frame;
    return true;
  }

  Display* display_;
};

}  // namespace

// Each call opens its own connection to the server; GetScreen keeps one screen for the process.
std::unique_ptr<Screen> MakeX11Screen() { return std::make_unique<X11Screen>(); }

}  // namespace platform
