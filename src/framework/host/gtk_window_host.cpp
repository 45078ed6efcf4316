/*
 * Connects one ui::Window to a GTK toplevel window that holds a single drawing area. The
 * constructor builds both widgets and routes their GTK signals through ConnectGuarded to the
 * static On* handlers, which turn GDK events into Win32-style messages (mouse, key, WM_CHAR,
 * focus, move, close) and deliver them through Send. Send looks the window up by its HWND on each
 * call, because any handler may destroy it. Calls from the window go the other way, as GTK window
 * calls for bounds, cursor, drags and the input-method caret, while OnDraw copies the window's
 * cairo surface to the screen. bounds_ holds the last rectangle, so Show can place the window and
 * OnConfigure can follow moves; popups also hold a seat grab while shown.
 */
#include "framework/host/gtk_window_host.h"

#include <gdk/gdkx.h>

#include <cmath>
#include <map>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "framework/host/gtk_signal_guard.h"
#include "framework/ui/cursor_picture.h"
#include "framework/ui/window.h"

namespace host {

namespace {

// Maps a GDK keysym to a Win32 virtual-key code. Letters of either case give the uppercase letter
// (GDK_KEY_c gives 'A' + 2 = 'C'), and F-keys count up from VK_F1 (F5 gives VK_F1 + 4). Shift+Tab
// and keypad Enter fold into VK_TAB and VK_RETURN. Any keysym not listed gives 0, for which OnKey
// sends no key message.
UINT KeyvalToVk(guint keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) return VK_F1 + (keyval - GDK_KEY_F1);
  switch (keyval) {
    case GDK_KEY_BackSpace: return VK_BACK;
    case GDK_KEY_Tab: case GDK_KEY_ISO_Left_Tab: return VK_TAB;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return VK_RETURN;
    case GDK_KEY_Escape: return VK_ESCAPE;
    case GDK_KEY_space: return VK_SPACE;
    case GDK_KEY_Page_Up: return VK_PRIOR;
    case GDK_KEY_Page_Down: return VK_NEXT;
    case GDK_KEY_End: return VK_END;
    case GDK_KEY_Home: return VK_HOME;
    case GDK_KEY_Left: return VK_LEFT;
    case GDK_KEY_Up: return VK_UP;
    case GDK_KEY_Right: return VK_RIGHT;
    case GDK_KEY_Down: return VK_DOWN;
    case GDK_KEY_Insert: return VK_INSERT;
    case GDK_KEY_Delete: return VK_DELETE;
    case GDK_KEY_Shift_L: case GDK_KEY_Shift_R: return VK_SHIFT;
    case GDK_KEY_Control_L: case GDK_KEY_Control_R: return VK_CONTROL;
    case GDK_KEY_Alt_L: case GDK_KEY_Alt_R: return VK_MENU;
    default: return 0;
  }
}

// The keys that OnKey offers to the input method before the window gets them, and that reach the
// window only as WM_KEYDOWN/WM_KEYUP.
bool IsEditingKey(UINT vk) {
  switch (vk) {
    case VK_RETURN: case VK_TAB: case VK_BACK: case VK_ESCAPE: case VK_DELETE:
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN:
    case VK_HOME: case VK_END: case VK_PRIOR: case VK_NEXT:
      return true;
    default:
      return false;
  }
}

// Turns a Win32 cursor id into a CSS cursor name for gdk_cursor_new_from_name. Any id not listed
// falls back to "default".
const char* CursorName(int cursor) {
  switch (cursor) {
    case IDC_IBEAM: return "text";
    case IDC_HAND: return "pointer";
    case IDC_WAIT: return "wait";
    case IDC_CROSS: return "crosshair";
    case IDC_SIZEWE: return "ew-resize";
    case IDC_SIZENS: return "ns-resize";
    case IDC_SIZENWSE: return "nwse-resize";
    case IDC_SIZENESW: return "nesw-resize";
    case IDC_SIZEALL: return "move";
    default: return "default";
  }
}

// Builds the MK_* flags of a mouse message from GDK state. Only buttons 1 and 3, Shift and Control
// are carried, so the middle button and Alt never appear in wparam.
WPARAM Buttons(guint state) {
  WPARAM w = 0;
  if (state & GDK_BUTTON1_MASK) w |= MK_LBUTTON;
  if (state & GDK_BUTTON3_MASK) w |= MK_RBUTTON;
  if (state & GDK_SHIFT_MASK) w |= MK_SHIFT;
  if (state & GDK_CONTROL_MASK) w |= MK_CONTROL;
  return w;
}

}  // namespace

GtkWindowHost::GtkWindowHost(ui::Window* window) : window_(window), hwnd_(window->GetHWND()) {
  DWORD style = window->GetStyle();
  // A screen cover is override-redirect: the window manager neither moves
  // it off panels nor lists it; the grab brings it the keys.
  const bool cover = (style & WS_POPUP) && (window->GetExStyle() & WS_EX_KIT_SCREEN_COVER);
  // POPUP windows are not managed by the window manager at all, and TOPLEVEL windows are.
  gtk_window_ = gtk_window_new(cover ? GTK_WINDOW_POPUP : GTK_WINDOW_TOPLEVEL);
  // Every window draws its own caption and frame.
  gtk_window_set_decorated(GTK_WINDOW(gtk_window_), FALSE);
  // GTK paints no theme background, so what OnDraw paints is the whole content.
  gtk_widget_set_app_paintable(gtk_window_, TRUE);
  // Any WS_POPUP window counts, screen covers included: it is hidden from the taskbar, grabs the
  // seat in Show and closes on an outside click in OnButton.
  popup_ = (style & WS_POPUP) != 0;
  if (popup_) {
    gtk_window_set_type_hint(GTK_WINDOW(gtk_window_), GDK_WINDOW_TYPE_HINT_POPUP_MENU);
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(gtk_window_), TRUE);
  }
  GdkScreen* screen = gtk_widget_get_screen(gtk_window_);
  // The RGBA visual is used only under a running compositor and must be set before the window is
  // realized. transparent_ then makes OnDraw copy alpha straight through.
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen); rgba && gdk_screen_is_composited(screen)) {
    gtk_widget_set_visual(gtk_window_, rgba);
    transparent_ = true;
  }
  area_ = gtk_drawing_area_new();
  // Without can-focus, gtk_widget_grab_focus has no effect and key events do not reach the area.
  gtk_widget_set_can_focus(area_, TRUE);
  // A drawing area gets none of these events unless it asks for them.
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                   GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK | GDK_KEY_PRESS_MASK |
                                   GDK_KEY_RELEASE_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_ENTER_NOTIFY_MASK |
                                   GDK_FOCUS_CHANGE_MASK);
  gtk_container_add(GTK_CONTAINER(gtk_window_), area_);
  // Handlers that return FALSE after an exception leave GTK's own handling
  // of that event in place, as they do normally.
  ConnectGuarded<&OnDraw>(area_, "draw", this);
  ConnectGuarded<&OnButton>(area_, "button-press-event", this);
  ConnectGuarded<&OnButton>(area_, "button-release-event", this);
  ConnectGuarded<&OnMotion>(area_, "motion-notify-event", this);
  ConnectGuarded<&OnScroll>(area_, "scroll-event", this);
  ConnectGuarded<&OnKey>(area_, "key-press-event", this);
  ConnectGuarded<&OnKey>(area_, "key-release-event", this);
  ConnectGuarded<&OnCrossing, FALSE>(area_, "leave-notify-event", this);
  ConnectGuarded<&OnFocus, FALSE>(area_, "focus-in-event", this);
  ConnectGuarded<&OnFocus, FALSE>(area_, "focus-out-event", this);
  ConnectGuarded<&OnConfigure, FALSE>(gtk_window_, "configure-event", this);
  ConnectGuarded<&OnDelete>(gtk_window_, "delete-event", this);
  // Files dragged in from a file manager, as the URI list they offer.
  // GTK's own URI targets add the document portal's, whose first use waits
  // on the session bus (or starts one) while the first window is made.
  static const GtkTargetEntry kFileList[] = {{const_cast<gchar*>("text/uri-list"), 0, 0}};
  // GTK_DEST_DEFAULT_ALL lets GTK handle drag motion, highlighting and the data request, so only
  // drag-data-received needs a handler.
  gtk_drag_dest_set(area_, GTK_DEST_DEFAULT_ALL, kFileList, G_N_ELEMENTS(kFileList), GDK_ACTION_COPY);
  ConnectGuarded<&OnDrop>(area_, "drag-data-received", this);
  // The multicontext picks the input method from the user's settings.
  im_ = gtk_im_multicontext_new();
  // The input method shows what is being composed in its own window, next
  // to the caret the edits report.
  gtk_im_context_set_use_preedit(im_, FALSE);
  ConnectGuarded<&OnCommit>(im_, "commit", this);
}

// The grab is released while the GdkWindow still exists. Handlers tied to this host are
// disconnected before the widgets are destroyed, so no handler reaches this host during the
// destroy. The input method loses its client window before its last reference goes.
GtkWindowHost::~GtkWindowHost() {
  Grab(false);
  if (im_) {
    g_signal_handlers_disconnect_by_data(im_, this);
    gtk_im_context_set_client_window(im_, nullptr);
    g_object_unref(im_);
  }
  if (gtk_window_) {
    g_signal_handlers_disconnect_by_data(gtk_window_, this);
    g_signal_handlers_disconnect_by_data(area_, this);
    gtk_widget_destroy(gtk_window_);
  }
}

// Uses hwnd_ rather than window_, so a message sent after the window is gone returns 0 instead of
// reaching a freed object.
LRESULT GtkWindowHost::Send(UINT msg, WPARAM wparam, LPARAM lparam) {
  ui::Window* w = ui::Window::FromHandle(hwnd_);
  if (!w) return 0;
  return w->SendMessage(msg, wparam, lparam);
}

// Does nothing when the state already matches. A grab needs the realized GdkWindow, so before the
// first Show it fails and grabbed_ stays false.
void GtkWindowHost::Grab(bool grab) {
  if (grab == grabbed_) return;
  GdkDisplay* display = gtk_widget_get_display(gtk_window_);
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  if (!seat) return;
  if (grab) {
    GdkWindow* gdk_window = gtk_widget_get_window(gtk_window_);
    // Owner events: our other windows still get their own clicks.
    grabbed_ = gdk_window && gdk_seat_grab(seat, gdk_window, GDK_SEAT_CAPABILITY_ALL, TRUE, nullptr, nullptr,
                                           nullptr, nullptr) == GDK_GRAB_SUCCESS;
  } else {
    gdk_seat_ungrab(seat);
    grabbed_ = false;
  }
}

void GtkWindowHost::Show(bool show, bool activate) {
  if (!show) {
    Grab(false);
    gtk_widget_hide(gtk_window_);
    shown_ = false;
    return;
  }
  // Whether mapping takes the focus follows activate; accept-focus is reset to TRUE on every show.
  gtk_window_set_focus_on_map(GTK_WINDOW(gtk_window_), activate);
  gtk_window_set_accept_focus(GTK_WINDOW(gtk_window_), TRUE);
  gtk_widget_show_all(gtk_window_);
  // bounds_ is applied again after mapping, so the window appears where SetBounds last put it,
  // whatever placement the window manager picked.
  gtk_window_move(GTK_WINDOW(gtk_window_), bounds_.left, bounds_.top);
  // area_'s GdkWindow exists only once show_all has realized it, so the input method gets its
  // client window here.
  gtk_im_context_set_client_window(im_, gtk_widget_get_window(area_));
  shown_ = true;
  if (activate) {
    gtk_window_present(GTK_WINDOW(gtk_window_));
    gtk_widget_grab_focus(area_);
  }
  // The grab comes last, because gdk_seat_grab needs a window that is already viewable.
  if (popup_) Grab(true);
}

// set_default_size covers windows not yet mapped. The 1x1 size request lets the window shrink
// below the area's natural size. resize clamps to 1 because GTK refuses zero sizes, so a 0x0 rect
// becomes 1x1.
void GtkWindowHost::SetBounds(const ui::UiRect& r) {
  bounds_ = r;
  gtk_window_set_default_size(GTK_WINDOW(gtk_window_), r.GetWidth(), r.GetHeight());
  gtk_widget_set_size_request(area_, 1, 1);
  gtk_window_resize(GTK_WINDOW(gtk_window_), std::max(1, r.GetWidth()), std::max(1, r.GetHeight()));
  gtk_window_move(GTK_WINDOW(gtk_window_), r.left, r.top);
}

void GtkWindowHost::SetTitle(const std::wstring& title) {
  gtk_window_set_title(GTK_WINDOW(gtk_window_), nbase::UTF16ToUTF8(title).c_str());
}

// A failure is only logged, and the window keeps whatever icon it had.
void GtkWindowHost::SetIcon(const std::filesystem::path& picture) {
  GError* error = nullptr;
  if (!gtk_window_set_icon_from_file(GTK_WINDOW(gtk_window_), picture.c_str(), &error)) {
    QLOG_WAR("gtk_host", L"window icon not loaded: {0}") << (error ? error->message : "");
    if (error) g_error_free(error);
  }
}

// Only queues a redraw of the dirty rectangle, in area coordinates; the paint happens later in
// OnDraw.
void GtkWindowHost::Present(const ui::UiRect& dirty) {
  gtk_widget_queue_draw_area(area_, dirty.left, dirty.top, dirty.GetWidth(), dirty.GetHeight());
}

// Only a flag checked by the mouse and key handlers: a disabled window drops input but still
// draws, takes focus and tracks modifier keys.
void GtkWindowHost::SetEnabled(bool enabled) { enabled_ = enabled; }
void GtkWindowHost::SetTopmost(bool topmost) { gtk_window_set_keep_above(GTK_WINDOW(gtk_window_), topmost); }
void GtkWindowHost::Minimize() { gtk_window_iconify(GTK_WINDOW(gtk_window_)); }
void GtkWindowHost::Maximize() { gtk_window_maximize(GTK_WINDOW(gtk_window_)); }
// Both calls run because the window may be minimized, maximized or both.
void GtkWindowHost::Restore() {
  gtk_window_deiconify(GTK_WINDOW(gtk_window_));
  gtk_window_unmaximize(GTK_WINDOW(gtk_window_));
}
void GtkWindowHost::Activate() {
  gtk_window_present(GTK_WINDOW(gtk_window_));
  gtk_widget_grab_focus(area_);
}

void GtkWindowHost::SetCursor(int cursor) {
  GdkWindow* gdk_window = gtk_widget_get_window(area_);
  if (!gdk_window) return;
  // Windows set their cursor at every pointer move: the cursors are made
  // once (a picture cursor reads its file) and kept for the display's life.
  static std::map<int, GdkCursor*> made;
  // The map is static, so its entries are shared by every host, and the entry is created empty on
  // first lookup.
  GdkCursor*& c = made[cursor];
  if (!c) {
    GdkDisplay* display = gdk_window_get_display(gdk_window);
    const std::filesystem::path picture = ui::CursorPicturePath(cursor);
    if (!picture.empty()) {
      if (GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(picture.c_str(), nullptr)) {
        // The hotspot is the picture's centre, so a 32x32 picture clicks at (16,16).
        c = gdk_cursor_new_from_pixbuf(display, pixbuf, gdk_pixbuf_get_width(pixbuf) / 2,
                                       gdk_pixbuf_get_height(pixbuf) / 2);
        g_object_unref(pixbuf);
      }
      // A picture gone since it was loaded shows the cross.
      if (!c) c = gdk_cursor_new_from_name(display, CursorName(IDC_CROSS));
    } else {
      c = gdk_cursor_new_from_name(display, CursorName(cursor));
    }
  }
  gdk_window_set_cursor(gdk_window, c);
}

void GtkWindowHost::SetMinSize(ui::CSize size) {
  GdkGeometry hints;
  hints.min_width = size.cx;
  hints.min_height = size.cy;
  gtk_window_set_geometry_hints(GTK_WINDOW(gtk_window_), nullptr, &hints, GDK_HINT_MIN_SIZE);
}

// Uses the button and timestamp of the last event OnButton saw, so it is meant to follow a press.
// Before any press, button 1 and time 0 are used.
void GtkWindowHost::BeginMoveDrag(ui::CPoint screen) {
  gtk_window_begin_move_drag(GTK_WINDOW(gtk_window_), static_cast<gint>(last_button_), screen.x, screen.y, last_time_);
}

// Maps the hit-test code to an edge; any other code, HTBOTTOMRIGHT included, gives the south-east
// edge.
void GtkWindowHost::BeginResizeDrag(LRESULT hit, ui::CPoint screen) {
  GdkWindowEdge edge;
  switch (hit) {
    case HTLEFT: edge = GDK_WINDOW_EDGE_WEST; break;
    case HTRIGHT: edge = GDK_WINDOW_EDGE_EAST; break;
    case HTTOP: edge = GDK_WINDOW_EDGE_NORTH; break;
    case HTBOTTOM: edge = GDK_WINDOW_EDGE_SOUTH; break;
    case HTTOPLEFT: edge = GDK_WINDOW_EDGE_NORTH_WEST; break;
    case HTTOPRIGHT: edge = GDK_WINDOW_EDGE_NORTH_EAST; break;
    case HTBOTTOMLEFT: edge = GDK_WINDOW_EDGE_SOUTH_WEST; break;
    default: edge = GDK_WINDOW_EDGE_SOUTH_EAST; break;
  }
  gtk_window_begin_resize_drag(GTK_WINDOW(gtk_window_), edge, static_cast<gint>(last_button_), screen.x, screen.y,
                               last_time_);
}

void GtkWindowHost::FlashTaskbar(bool flash) { gtk_window_set_urgency_hint(GTK_WINDOW(gtk_window_), flash); }

void GtkWindowHost::SetImeCursor(const ui::UiRect& caret) {
  // The caret is in area coordinates, because the area's GdkWindow is the client window. Width and
  // height are clamped to 1, so a zero-width caret still gives the input method a rectangle.
  GdkRectangle r{caret.left, caret.top, std::max(1, caret.GetWidth()), std::max(1, caret.GetHeight())};
  gtk_im_context_set_cursor_location(im_, &r);
}

void GtkWindowHost::SetToolTip(const std::wstring& text) {
  // An empty text passes null, which removes the tooltip. The UTF-8 temporary lives until the end
  // of the statement.
  gtk_widget_set_tooltip_text(area_, text.empty() ? nullptr : nbase::UTF16ToUTF8(text).c_str());
}

// Returns 0 while the window is unrealized, or under a GDK backend other than X11.
unsigned long GtkWindowHost::GetNativeId() const {
  GdkWindow* w = gtk_widget_get_window(gtk_window_);
  if (!w || !GDK_IS_X11_WINDOW(w)) return 0;
  return GDK_WINDOW_XID(w);
}

gboolean GtkWindowHost::OnDraw(GtkWidget*, cairo_t* cr, GtkWindowHost* self) {
  ui::Window* w = ui::Window::FromHandle(self->hwnd_);
  if (!w) return TRUE;
  // A window that has never painted renders at once, so the first frame is not blank.
  if (!w->GetSurface()) w->PaintNow();
  if (self->transparent_) {
    // SOURCE copies the surface's alpha as it is, so transparent pixels stay transparent and are
    // not blended over the old contents.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  } else {
    // Without a compositor there is no transparency: corners show white.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  if (cairo_surface_t* surface = w->GetSurface()) {
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
  }
  // frame_drawn_ is never reset, so OnFramePresented is posted only after this host's first draw.
  if (!self->frame_drawn_) {
    self->frame_drawn_ = true;
    // GTK ends the frame after this handler; the report follows it, with
    // the frame sent to the display.
    HWND hwnd = self->hwnd_;
    nbase::ThreadManager::PostTask(nbase::kThreadUI, [hwnd] {
      gdk_display_flush(gdk_display_get_default());
      if (ui::Window* window = ui::Window::FromHandle(hwnd)) window->OnFramePresented();
    });
  }
  // TRUE stops GTK's own drawing of the area.
  return TRUE;
}

gboolean GtkWindowHost::OnButton(GtkWidget* widget, GdkEventButton* e, GtkWindowHost* self) {
  if (!self->enabled_) return TRUE;
  // The button and time saved here serve later calls to BeginMoveDrag and BeginResizeDrag.
  self->last_button_ = e->button;
  self->last_time_ = e->time;
  LPARAM pos = MAKELPARAM(static_cast<int>(e->x), static_cast<int>(e->y));
  if (e->type == GDK_BUTTON_PRESS) {
    if (self->popup_) {
      // The grab brings clicks outside our windows here: they close it.
      int w = gtk_widget_get_allocated_width(widget), h = gtk_widget_get_allocated_height(widget);
      // Under the owner-events grab, clicks outside reach this widget with coordinates outside its
      // allocation (x = -10, say). WM_ACTIVATE 0 closes the popup, and the click goes no further.
      if (e->x < 0 || e->y < 0 || e->x >= w || e->y >= h) {
        self->Send(WM_ACTIVATE, 0, 0);
        return TRUE;
      }
    } else {
      // A click in another of our windows closes open menus, as Win32 does.
      for (ui::Window* other : ui::GetAllWindows()) {
        if ((other->GetStyle() & WS_POPUP) && other->IsWindowVisible()) other->SendMessage(WM_ACTIVATE, 0, 0);
      }
      // Closing the menus may have destroyed this window, and with it this host.
      if (!ui::Window::IsWindow(self->hwnd_)) return TRUE;
    }
    // Focus moves to the area on each press, so keys follow the click.
    gtk_widget_grab_focus(widget);
  }
  if (e->button == 1) {
    if (e->type == GDK_BUTTON_PRESS) {
      // As on Win32 the second press of a double click comes as the double
      // click itself, not as a press followed by one: GTK's own double
      // click event comes after that press, too late to tell.
      if (self->IsSecondClick(e)) {
        self->double_sent_ = true;
        self->Send(WM_LBUTTONDBLCLK, MK_LBUTTON, pos);
      } else {
        self->double_sent_ = false;
        self->Send(WM_LBUTTONDOWN, MK_LBUTTON, pos);
      }
    } else if (e->type == GDK_2BUTTON_PRESS) {
      // GTK's own double-click event is forwarded only when IsSecondClick missed it. The flag is
      // then cleared either way.
      if (!self->double_sent_) self->Send(WM_LBUTTONDBLCLK, MK_LBUTTON, pos);
      self->double_sent_ = false;
    } else if (e->type == GDK_BUTTON_RELEASE) {
      self->Send(WM_LBUTTONUP, 0, pos);
    }
  } else if (e->button == 3) {
    // Button 3 gives right-button messages; other buttons give none.
    if (e->type == GDK_BUTTON_PRESS) self->Send(WM_RBUTTONDOWN, MK_RBUTTON, pos);
    else if (e->type == GDK_BUTTON_RELEASE) self->Send(WM_RBUTTONUP, 0, pos);
  }
  return TRUE;
}

// Reads the desktop's double-click time and distance, with 400 ms and 5 px as defaults. Presses at
// t=1000 and t=1300 within 3 px of each other make a second click. press_time_ then drops to 0, so
// a third press at t=1500 starts a new pair. Screen coordinates keep the test right even if the
// window moves between clicks.
bool GtkWindowHost::IsSecondClick(const GdkEventButton* e) {
  GtkSettings* settings = gtk_widget_get_settings(area_);
  gint time = 400, distance = 5;
  if (settings) g_object_get(settings, "gtk-double-click-time", &time, "gtk-double-click-distance", &distance, nullptr);
  const bool second = !double_sent_ && press_time_ != 0 && e->time - press_time_ <= static_cast<guint32>(time) &&
                      std::abs(e->x_root - press_x_) <= distance && std::abs(e->y_root - press_y_) <= distance;
  press_time_ = second ? 0 : e->time;
  press_x_ = e->x_root;
  press_y_ = e->y_root;
  return second;
}

gboolean GtkWindowHost::OnMotion(GtkWidget*, GdkEventMotion* e, GtkWindowHost* self) {
  if (!self->enabled_) return TRUE;
  // Coordinates are truncated to ints in area space.
  self->Send(WM_MOUSEMOVE, Buttons(e->state), MAKELPARAM(static_cast<int>(e->x), static_cast<int>(e->y)));
  return TRUE;
}

gboolean GtkWindowHost::OnScroll(GtkWidget*, GdkEventScroll* e, GtkWindowHost* self) {
  if (!self->enabled_) return TRUE;
  int delta = 0;
  if (e->direction == GDK_SCROLL_UP) delta = WHEEL_DELTA;
  else if (e->direction == GDK_SCROLL_DOWN) delta = -WHEEL_DELTA;
  else if (e->direction == GDK_SCROLL_SMOOTH) delta = static_cast<int>(-e->delta_y * WHEEL_DELTA);
  if (delta == 0) return TRUE;
  self->Send(WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(Buttons(e->state)), delta),
             MAKELPARAM(static_cast<int>(e->x_root), static_cast<int>(e->y_root)));
  return TRUE;
}

gboolean GtkWindowHost::OnKey(GtkWidget*, GdkEventKey* e, GtkWindowHost* self) {
  bool down = e->type == GDK_KEY_PRESS;
  UINT vk = KeyvalToVk(e->keyval);
  ui::SetKeyDown(VK_CONTROL, (e->state & GDK_CONTROL_MASK) != 0 || (down && vk == VK_CONTROL));
  ui::SetKeyDown(VK_SHIFT, (e->state & GDK_SHIFT_MASK) != 0 || (down && vk == VK_SHIFT));
  ui::SetKeyDown(VK_MENU, (e->state & GDK_MOD1_MASK) != 0 || (down && vk == VK_MENU));
  if (!down && (vk == VK_CONTROL || vk == VK_SHIFT || vk == VK_MENU)) ui::SetKeyDown(static_cast<int>(vk), false);
  if (!self->enabled_) return TRUE;
  HWND hwnd = self->hwnd_;
  // Control or Alt chords never go to the input method.
  bool modified = (e->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0;
  // Keys that edit or move go to the input method first: while it composes
  // it takes them itself (Backspace edits the composition, Return ends it),
  // and the window gets only the keys it passes on.
  if (!modified && IsEditingKey(vk)) {
    if (gtk_im_context_filter_keypress(self->im_, e)) return TRUE;
    self->Send(down ? WM_KEYDOWN : WM_KEYUP, vk, 1);
    return TRUE;
  }
  // Other keys first (as Win32 sends WM_KEYDOWN before WM_CHAR), then the
  // input method, whose commit brings the typed text.
  if (vk != 0) {
    bool alt = (e->state & GDK_MOD1_MASK) != 0;
    self->Send(down ? (alt ? WM_SYSKEYDOWN : WM_KEYDOWN) : (alt ? WM_SYSKEYUP : WM_KEYUP), vk, 1);
  }
  // The key message may have destroyed the window and this host, so nothing of self is used after
  // that.
  if (!ui::Window::IsWindow(hwnd)) return TRUE;
  if (modified) return TRUE;
  gtk_im_context_filter_keypress(self->im_, e);
  return TRUE;
}

void GtkWindowHost::OnDrop(GtkWidget*, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint,
                           guint time, GtkWindowHost* self) {
  ui::DropFilesData dropped;
  gchar** uris = gtk_selection_data_get_uris(data);
  // g_filename_from_uri returns null for URIs that are not local files, and those are skipped.
  for (gchar** uri = uris; uri && *uri; ++uri) {
    // Only local files; other addresses are not files to send.
    gchar* path = g_filename_from_uri(*uri, nullptr, nullptr);
    if (path) dropped.files.push_back(nbase::UTF8ToUTF16(path));
    g_free(path);
  }
  g_strfreev(uris);
  // The drop counts as successful only if at least one local file came with it.
  gtk_drag_finish(context, !dropped.files.empty(), FALSE, time);
  // dropped lives on this stack frame, so the pointer in wparam is valid only while the message is
  // handled.
  if (!dropped.files.empty()) self->Send(WM_DROPFILES, reinterpret_cast<WPARAM>(&dropped), MAKELPARAM(x, y));
}

void GtkWindowHost::OnCommit(GtkIMContext*, const gchar* text, GtkWindowHost* self) {
  HWND hwnd = self->hwnd_;
  // Each unit of the converted text becomes one WM_CHAR. The window is looked up again before each
  // one, since a WM_CHAR handler may destroy it.
  for (wchar_t c : nbase::UTF8ToUTF16(text)) {
    ui::Window* w = ui::Window::FromHandle(hwnd);
    if (!w) return;
    w->SendMessage(WM_CHAR, static_cast<WPARAM>(c), 1);
  }
}

gboolean GtkWindowHost::OnCrossing(GtkWidget*, GdkEventCrossing* e, GtkWindowHost* self) {
  // Only normal crossings count, so the leave/enter pairs that grabs and ungrabs cause send no
  // WM_MOUSELEAVE.
  if (e->type == GDK_LEAVE_NOTIFY && e->mode == GDK_CROSSING_NORMAL) self->Send(WM_MOUSELEAVE, 0, 0);
  return FALSE;
}

gboolean GtkWindowHost::OnFocus(GtkWidget*, GdkEventFocus* e, GtkWindowHost* self) {
  // Popups end by clicks (see OnButton); window managers differ too much in
  // how they move the focus around them.
  if (self->popup_ && !e->in) {
    gtk_im_context_focus_out(self->im_);
    return FALSE;
  }
  // The input method changes focus before the window hears of it, so a WM_SETFOCUS handler already
  // finds it active.
  if (e->in) {
    gtk_im_context_focus_in(self->im_);
    self->Send(WM_SETFOCUS, 0, 0);
    self->Send(WM_ACTIVATE, 1, 0);
  } else {
    gtk_im_context_focus_out(self->im_);
    self->Send(WM_KILLFOCUS, 0, 0);
    self->Send(WM_ACTIVATE, 0, 0);
  }
  return FALSE;
}

// Changes are measured against the window's own position, and a message goes out only for a real
// change. A move offsets bounds_ and keeps its size: for bounds (100,100)-(400,300) and a
// configure at (120,90), the offset is (20,-10). A new size rewrites right and bottom from the new
// left and top.
gboolean GtkWindowHost::OnConfigure(GtkWidget*, GdkEventConfigure* e, GtkWindowHost* self) {
  ui::Window* w = ui::Window::FromHandle(self->hwnd_);
  if (!w) return FALSE;
  ui::UiRect r = w->GetWindowPos();
  if (e->x != r.left || e->y != r.top) {
    self->bounds_.Offset(e->x - self->bounds_.left, e->y - self->bounds_.top);
    w->SendMessage(WM_MOVE, 0, MAKELPARAM(e->x, e->y));
  }
  if (e->width != r.GetWidth() || e->height != r.GetHeight()) {
    self->bounds_.right = self->bounds_.left + e->width;
    self->bounds_.bottom = self->bounds_.top + e->height;
    w->OnHostResized(e->width, e->height);
  }
  // FALSE lets GTK go on handling the configure itself.
  return FALSE;
}

gboolean GtkWindowHost::OnDelete(GtkWidget*, GdkEvent*, GtkWindowHost* self) {
  // The window decides; GTK must not destroy the native window itself.
  self->Send(WM_CLOSE, 0, 0);
  // TRUE stops GTK's default handler, which would destroy the window.
  return TRUE;
}

}  // namespace host
