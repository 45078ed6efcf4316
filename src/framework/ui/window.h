#pragma once
// A top-level window: its handle in the window table, its messages (the
// Win32 numbers), timers, the control tree with focus, hover and pressed
// control, layout and painting into one picture that the host shows.
// UI thread only, except PostMessage through a handle.

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/base/callback.h"
#include "framework/ui/event_args.h"
#include "framework/ui/win_defs.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;

namespace ui {

class Box;
class Control;
class ToolTip;
class WindowHost;

class IUIMessageFilter {
 public:
  virtual ~IUIMessageFilter() = default;
  virtual LRESULT MessageHandler(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) = 0;
};

class Window : public nbase::SupportWeakCallback {
 public:
  Window();
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // The live window of a handle, or null for a stale or foreign handle.
  // UI thread only.
  static Window* FromHandle(HWND hwnd);
  // Any thread.
  static bool IsWindow(HWND hwnd);

  HWND GetHWND() const { return hwnd_; }
  // Creates the native window and sends WM_CREATE. An empty rectangle
  // means the skin's size (or a default) at a default place.
  virtual HWND Create(HWND parent, const std::wstring& caption, DWORD style, DWORD ex_style, bool layered = true,
                      const UiRect& rc = UiRect());
  // The message entry: sees every message first. The default handling
  // turns input into control events.
  virtual LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam);
  LRESULT SendMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
  // Queued behind tasks already posted to the UI thread; any thread.
  bool PostMessage(UINT msg, WPARAM wparam = 0, LPARAM lparam = 0);
  void AddMessageFilter(IUIMessageFilter* filter);
  void RemoveMessageFilter(IUIMessageFilter* filter);

  // Posts WM_CLOSE; the default handling destroys the window.
  virtual void Close(UINT ret = IDOK);
  // Destroys now: WM_DESTROY, the native window goes, the handle becomes
  // stale; OnFinalMessage follows from the loop.
  void Destroy();
  bool IsClosing() const { return destroying_; }
  // True once the window's end has begun: its final message, or its
  // destructor for a window deleted without one. From then on no event,
  // message, timer or weak callback reaches the window or its controls'
  // handlers, since the window class's own part may already be gone.
  bool IsDying() const { return dying_; }
  UINT GetCloseResult() const { return close_result_; }

  // Showing and placing.
  void ShowWindow(bool show = true, bool take_focus = true);
  bool IsWindowVisible() const { return visible_; }
  // Holds the owner (see HoldInput) until this window closes; returns at
  // once.
  void ShowModalFake(HWND owner);
  bool IsModalFake() const { return modal_owner_ != nullptr; }
  // Lets the owner of ShowModalFake go now, before this window closes, and
  // gives it the focus; closing lets it go otherwise.
  void EndModalFake();
  // Centres on the owner when it has one, else on the work area.
  void CenterWindow();
  void SetPos(const UiRect& screen_rect, bool need_dpi_scale = false);
  void Resize(int cx, int cy, bool contain_shadow = false, bool need_dpi_scale = true);
  UiRect GetWindowPos() const { return screen_rect_; }
  // The window's rectangle when neither maximised nor minimised.
  UiRect GetRestoredPos() const { return maximized_ && !restore_rect_.IsEmpty() ? restore_rect_ : screen_rect_; }
  UiRect GetClientRect() const { return UiRect(0, 0, screen_rect_.GetWidth(), screen_rect_.GetHeight()); }
  void SetMinInfo(int cx, int cy, bool need_dpi_scale = true);
  // The host's report of a new size. During a frame drag the window first
  // gets WM_SIZING with the edge and the proposed screen rectangle (lParam
  // points at a RECT); the window manager has the last word on the size,
  // so changes made to that rectangle are not applied. Then WM_SIZE.
  void OnHostResized(int width, int height);
  // The frame edge the user drags (a hit-test code), 0 when none.
  LRESULT GetFrameDragEdge() const { return frame_drag_; }
  CSize GetMinInfo() const { return min_size_; }
  void Maximize();
  void Minimize();
  void Restore();
  bool IsZoomed() const { return maximized_; }
  bool IsIconic() const { return minimized_; }
  void SetTopmost(bool topmost);
  bool IsTopmost() const { return topmost_; }
  void ActiveWindow();
  void EnableWindow(bool enable);
  // False while disabled or held: the window then takes no clicks, keys or
  // typed text.
  bool IsWindowEnabled() const { return enabled_ && input_holds_.empty(); }
  // A dialog of this window (a chooser, a box, a modal window) is up: the
  // window takes no input until every hold is let go. Holds are counted,
  // so the end of one dialog never frees a window another still holds,
  // and they leave the flag of EnableWindow alone. raise_dialog (may be
  // empty) brings the dialog to the front: whatever brings the window to
  // the front (ActiveWindow, a show that takes the focus) brings its
  // dialogs after it, the newest last, so the window never covers what
  // holds it. HoldInput returns the hold that ReleaseInput lets go.
  int HoldInput(std::function<void()> raise_dialog = nullptr);
  void ReleaseInput(int hold);
  void SetWindowText(const std::wstring& text);
  const std::wstring& GetWindowText() const { return caption_; }
  void FlashWindow(bool flash);
  // A picture file (PNG) for the window's icon; a missing file is logged.
  void SetIcon(const std::filesystem::path& picture);
  HWND GetOwner() const { return owner_; }
  DWORD GetStyle() const { return style_; }
  DWORD GetExStyle() const { return ex_style_; }
  CPoint ClientToScreen(CPoint pt) const;
  CPoint ScreenToClient(CPoint pt) const;
  // Width of the drop shadow around self-drawn windows (none here).
  UiRect GetShadowCorner() const { return UiRect(); }

  // Timers by id deliver WM_TIMER (wParam = id) until killed.
  bool SetTimer(UINT id, UINT elapse_ms);
  bool KillTimer(UINT id);

  // Controls.
  Box* GetRoot() const { return root_; }
  // Takes ownership of the tree.
  void AttachRoot(Box* root);
  Control* FindControl(const std::wstring& name) const;
  Control* FindControl(CPoint client_point) const;
  Control* GetFocus() const { return focus_; }
  void SetFocus(Control* control);
  // Takes the focus from the focused control (nothing has it then).
  void KillFocus() { SetFocus(nullptr); }
  CPoint GetLastMousePos() const { return last_mouse_; }
  const UiRect& GetCaptionRect() const { return caption_rect_; }
  void SetCaptionRect(const UiRect& rc) { caption_rect_ = rc; }
  void SetSizeBox(const UiRect& rc) { size_box_ = rc; }
  void SetRoundCorner(CSize round) { round_corner_ = round; }
  std::filesystem::path GetSkinFolderPath() const { return skin_folder_; }
  void SetSkinFolderPath(const std::filesystem::path& folder) { skin_folder_ = folder; }

  // Layout and painting.
  void NeedUpdate(Control* from);
  void UpdateLayout();
  void Invalidate(const UiRect& rect);
  // Lays out and paints what is pending now (hosts and tests).
  void PaintNow();
  cairo_surface_t* GetSurface() const { return surface_; }
  bool SaveSurfacePng(const std::filesystem::path& file);
  // A picture painted over the controls, scaled into a client rectangle
  // (a video's frames); null takes it away. The window keeps a reference.
  void SetOverlayPicture(cairo_surface_t* picture, const UiRect& client_rect);
  cairo_surface_t* GetOverlayPicture() const { return overlay_; }
  const UiRect& GetOverlayRect() const { return overlay_rect_; }
  WindowHost* GetHost() const { return host_.get(); }
  // Work that must not hold back the window's first picture: the task runs
  // on the UI thread once that picture has reached the screen (posted at
  // once when it has already), and never after the window has gone.
  void RunAfterFirstFrame(nbase::StdClosure task);
  // The host's report that the window's picture is on the screen.
  void OnFramePresented();
  const ToolTip& GetToolTip() const { return *tool_tip_; }

  // Bookkeeping the controls report.
  void OnControlRemoved(Control* control);
  void OnControlHidden(Control* control);
  void AddGroupMember(const std::wstring& group, Control* control);
  std::vector<Control*> FindGroupMembers(const std::wstring& group) const;

 protected:
  // The last message of a destroyed window; windows created with new
  // delete themselves here.
  virtual void OnFinalMessage(HWND hwnd) {}
  // WM_NCHITTEST: caption, frame or client, from the skin's caption and
  // size box.
  virtual LRESULT HitTest(CPoint client_point);
  // A sensible size when neither the caller nor the skin gives one.
  virtual CSize DefaultSize() const { return CSize(400, 300); }

  LRESULT HandleInput(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled);

 private:
  void SetHot(Control* control, CPoint pt);
  void MoveFocus(bool forward);
  void SchedulePaint();
  void EnsureSurface();
  void PaintOverlay(cairo_t* cr, const UiRect& dirty) const;
  void ApplyBounds();
  void StopHandlers();
  // Tells the host and the window (WM_ENABLE) whether input is taken now.
  void ApplyEnabled();
  void RaiseHeldDialogs();

  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
  HWND modal_owner_ = nullptr;
  int modal_hold_ = 0;  // this window's hold on modal_owner_
  std::unique_ptr<WindowHost> host_;
  std::vector<IUIMessageFilter*> filters_;
  std::wstring caption_;
  DWORD style_ = 0;
  DWORD ex_style_ = 0;
  bool layered_ = true;
  UiRect screen_rect_;
  UiRect restore_rect_;
  CSize min_size_;
  UiRect caption_rect_;
  UiRect size_box_;
  CSize round_corner_;
  bool visible_ = false;
  bool enabled_ = true;
  struct InputHold {
    int id;
    std::function<void()> raise_dialog;
  };
  // In the order taken: the newest dialog last.
  std::vector<InputHold> input_holds_;
  int last_hold_ = 0;
  bool raising_dialogs_ = false;
  bool maximized_ = false;
  bool minimized_ = false;
  bool topmost_ = false;
  bool destroying_ = false;
  bool dying_ = false;
  UINT close_result_ = 0;
  LRESULT frame_drag_ = 0;

  Box* root_ = nullptr;
  Control* focus_ = nullptr;
  Control* hot_ = nullptr;
  Control* pushed_ = nullptr;
  std::unique_ptr<ToolTip> tool_tip_;
  CPoint last_mouse_;
  std::filesystem::path skin_folder_;
  std::map<std::wstring, std::vector<Control*>> groups_;
  std::map<UINT, std::unique_ptr<nbase::WeakCallbackFlag>> timers_;

  bool layout_pending_ = true;
  bool paint_pending_ = false;
  UiRect dirty_;
  cairo_surface_t* surface_ = nullptr;
  cairo_surface_t* overlay_ = nullptr;
  UiRect overlay_rect_;
  bool frame_presented_ = false;
  std::vector<nbase::StdClosure> after_first_frame_;
};

// Win32-shaped free functions over the window table.
// True when the message was queued; a payload in wParam then travels with
// it (see DeclareMessagePayload), else it stays with the caller.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// A message whose wParam carries a heap T that the receiving window takes
// over (and deletes) when the message reaches it. Declared once per message
// number, from any thread: posted messages of that number that never reach
// their window (it was destroyed first, or the loop ended first) have their
// payload deleted by the kit. Returns true, so that a header can declare it
// beside the message's number.
using MessagePayloadDeleter = void (*)(WPARAM wparam);
bool SetMessagePayloadDeleter(UINT msg, MessagePayloadDeleter free_payload);
template <typename T>
bool DeclareMessagePayload(UINT msg) {
  return SetMessagePayloadDeleter(msg, [](WPARAM wparam) { delete reinterpret_cast<T*>(wparam); });
}
bool IsWindow(HWND hwnd);
bool DestroyWindow(HWND hwnd);
bool EnableWindow(HWND hwnd, bool enable);
bool SetForegroundWindow(HWND hwnd);
// Ends the UI thread's loop after what is queued.
void PostQuitMessage(int exit_code);
// Every live window (UI thread).
std::vector<Window*> GetAllWindows();

}  // namespace ui
