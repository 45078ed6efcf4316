#pragma once
// One kit window shown by GTK. Private to the host folder.

#include <gtk/gtk.h>

#include "framework/ui/window_host.h"

namespace host {

class GtkWindowHost : public ui::WindowHost {
 public:
  explicit GtkWindowHost(ui::Window* window);
  ~GtkWindowHost() override;

  void Show(bool show, bool activate) override;
  void SetBounds(const ui::UiRect& screen_rect) override;
  void SetTitle(const std::wstring& title) override;
  void SetIcon(const std::filesystem::path& picture) override;
  void Present(const ui::UiRect& dirty) override;
  void SetEnabled(bool enabled) override;
  void SetTopmost(bool topmost) override;
  void Minimize() override;
  void Maximize() override;
  void Restore() override;
  void Activate() override;
  void SetCursor(int cursor) override;
  void SetMinSize(ui::CSize size) override;
  void BeginMoveDrag(ui::CPoint screen) override;
  void BeginResizeDrag(LRESULT hit, ui::CPoint screen) override;
  void FlashTaskbar(bool flash) override;
  void SetImeCursor(const ui::UiRect& caret) override;
  void SetToolTip(const std::wstring& text) override;
  unsigned long GetNativeId() const override;
  // The GTK window, for dialogs that stay over it.
  GtkWindow* GetGtkWindow() const { return GTK_WINDOW(gtk_window_); }

 private:
  static gboolean OnDraw(GtkWidget* widget, cairo_t* cr, GtkWindowHost* self);
  static gboolean OnButton(GtkWidget* widget, GdkEventButton* event, GtkWindowHost* self);
  static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, GtkWindowHost* self);
  static gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, GtkWindowHost* self);
  static gboolean OnKey(GtkWidget* widget, GdkEventKey* event, GtkWindowHost* self);
  static gboolean OnCrossing(GtkWidget* widget, GdkEventCrossing* event, GtkWindowHost* self);
  static gboolean OnFocus(GtkWidget* widget, GdkEventFocus* event, GtkWindowHost* self);
  static gboolean OnConfigure(GtkWidget* widget, GdkEventConfigure* event, GtkWindowHost* self);
  static gboolean OnDelete(GtkWidget* widget, GdkEvent* event, GtkWindowHost* self);
  static void OnDrop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, GtkSelectionData* data, guint info,
                     guint time, GtkWindowHost* self);
  static void OnCommit(GtkIMContext* context, const gchar* text, GtkWindowHost* self);

  // Messages go to the window only while it is alive: a handler may
  // destroy it (and this host) during any of them.
  LRESULT Send(UINT msg, WPARAM wparam, LPARAM lparam);

  // Whether a left press is the second of a double click, by the
  // desktop's double-click time and distance.
  bool IsSecondClick(const GdkEventButton* e);

  ui::Window* window_;
  HWND hwnd_;
  guint32 press_time_ = 0;
  double press_x_ = 0;
  double press_y_ = 0;
  bool double_sent_ = false;
  GtkWidget* gtk_window_ = nullptr;
  GtkWidget* area_ = nullptr;
  GtkIMContext* im_ = nullptr;
  guint last_button_ = 1;
  guint32 last_time_ = 0;
  bool shown_ = false;
  // Menus and drop-downs: they hold the pointer while open and close on a
  // click anywhere else, whatever the window manager does with focus.
  bool popup_ = false;
  // A compositor shows the window's own transparency (round corners).
  bool transparent_ = false;
  bool frame_drawn_ = false;
  bool grabbed_ = false;
  void Grab(bool grab);
  bool enabled_ = true;
  ui::UiRect bounds_;
};

}  // namespace host
