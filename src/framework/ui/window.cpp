/*
 * Runs the kit's top-level windows. Each Window registers under a numeric id in a process-wide,
 * mutex-guarded table; handles are those ids, so FromHandle turns a stale handle into null. A
 * message passes the registered filters, then HandleInput, which routes mouse and keyboard input
 * through the hot, pushed and focused controls, then the default cases of HandleMessage.
 * Invalidate merges dirty areas and SchedulePaint posts one paint that lays out, clears and
 * repaints the dirty part into a cairo image surface for the host. Destroy unregisters, hides and
 * posts the final message; PostMessage queues messages on the UI thread and frees registered
 * payloads that are never delivered.
 */
#include "framework/ui/window.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "framework/base/logger.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/box.h"
#include "framework/ui/control.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/render.h"
#include "framework/ui/scroll_bar.h"
#include "framework/ui/tool_tip.h"
#include "framework/ui/window_host.h"

namespace ui {

namespace {

// Function-local statics, so the lock and table exist on first use whatever the static
// initialisation order.
std::mutex& TableLock() {
  static std::mutex lock;
  return lock;
}
std::map<std::uintptr_t, Window*>& Table() {
  static std::map<std::uintptr_t, Window*> table;
  return table;
}
// Read and incremented only under TableLock; ids only grow, so a destroyed window's handle stays
// unknown after new windows are made.
std::uintptr_t g_next_id = 1;

// Walks parents upward; a control counts as inside itself.
bool IsInside(const Control* child, const Control* ancestor) {
  for (const Control* c = child; c; c = c->GetParent()) {
    if (c == ancestor) return true;
  }
  return false;
}

// Where a press may start a caption drag: nothing that reacts to the
// mouse itself.
bool IsPassive(const Control* c) {
  // Null counts as passive, so empty caption background drags. Otherwise the control needs the
  // arrow cursor, must not be a scroll bar, and must be a box or of plain Label or Control type.
  return !c || (c->GetCursorType() == IDC_ARROW && dynamic_cast<const ScrollBar*>(c) == nullptr &&
                (c->IsBox() || c->GetType() == L"Label" || c->GetType() == L"Control"));
}

}  // namespace

Window::Window() : tool_tip_(std::make_unique<ToolTip>(this)) {}

Window::~Window() {
  // The window class's own part is gone already; the controls going below
  // may still raise events.
  StopHandlers();
  {
    // Unregisters the handle if Destroy did not already; erasing a missing key does nothing.
    std::lock_guard<std::mutex> guard(TableLock());
    if (hwnd_) Table().erase(reinterpret_cast<std::uintptr_t>(hwnd_));
  }
  // root_ and the control pointers are cleared before the tree is deleted, so code reached during
  // deletion sees no root and no stale focus, hot or pushed control.
  Box* root = root_;
  root_ = nullptr;
  focus_ = hot_ = pushed_ = nullptr;
  delete root;
  host_.reset();
  if (surface_) cairo_surface_destroy(surface_);
  if (overlay_) cairo_surface_destroy(overlay_);
}

// Handles are table keys, never dereferenced; a handle missing from the table yields null.
Window* Window::FromHandle(HWND hwnd) {
  std::lock_guard<std::mutex> guard(TableLock());
  auto it = Table().find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == Table().end() ? nullptr : it->second;
}

bool Window::IsWindow(HWND hwnd) { return hwnd && FromHandle(hwnd) != nullptr; }

HWND Window::Create(HWND parent, const std::wstring& caption, DWORD style, DWORD ex_style, bool layered,
                    const UiRect& rc) {
  // A second call returns the first handle unchanged.
  if (hwnd_) return hwnd_;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    hwnd_ = reinterpret_cast<HWND>(g_next_id++);
    // Registered before WM_CREATE, so handlers that build controls can already look the window up
    // or post to it.
    Table()[reinterpret_cast<std::uintptr_t>(hwnd_)] = this;
  }
  owner_ = parent;
  caption_ = caption;
  style_ = style;
  ex_style_ = ex_style;
  layered_ = layered;
  topmost_ = (ex_style & WS_EX_TOPMOST) != 0;
  host_ = GetHostPlatform()->CreateWindowHost(this);
  screen_rect_ = rc;
  // WM_CREATE builds the controls (window classes load their skin here).
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  SendMessage(WM_CREATE, 0, 0);
  // A WM_CREATE handler may destroy the window; then no handle is returned and the setup below is
  // skipped.
  if (self.expired() || destroying_) return nullptr;
  // With no rectangle given, DefaultSize is placed 100 pixels in from the work area's corner: work
  // (0,0,1920,1040) and size 800x600 give (100,100,900,700).
  if (screen_rect_.IsEmpty()) {
    CSize size = DefaultSize();
    UiRect work = GetHostPlatform()->GetWorkArea();
    screen_rect_ = UiRect(work.left + 100, work.top + 100, work.left + 100 + size.cx, work.top + 100 + size.cy);
  }
  ApplyBounds();
  host_->SetTitle(caption_);
  if (topmost_) host_->SetTopmost(true);
  if (style & WS_VISIBLE) ShowWindow(true, true);
  return hwnd_;
}

LRESULT Window::SendMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // Once StopHandlers has run, nothing is handled and 0 is the answer.
  if (dying_) return 0;
  return HandleMessage(msg, wparam, lparam);
}

bool Window::PostMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  return ui::PostMessage(hwnd_, msg, wparam, lparam);
}

void Window::AddMessageFilter(IUIMessageFilter* filter) { filters_.push_back(filter); }
void Window::RemoveMessageFilter(IUIMessageFilter* filter) {
  // Removes every entry equal to filter, so one added twice goes in one call.
  filters_.erase(std::remove(filters_.begin(), filters_.end(), filter), filters_.end());
}

LRESULT Window::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  // A copy is iterated so a filter may add or remove filters while called; the weak flag stops the
  // loop if a filter destroyed the window.
  for (IUIMessageFilter* filter : std::vector<IUIMessageFilter*>(filters_)) {
    bool handled = false;
    LRESULT r = filter->MessageHandler(msg, wparam, lparam, handled);
    if (self.expired()) return 0;
    if (handled) return r;
  }
  bool handled = false;
  LRESULT r = HandleInput(msg, wparam, lparam, handled);
  if (handled || self.expired()) return r;
  switch (msg) {
    case WM_CLOSE:
      // A nonzero wparam sets the result; zero keeps what was stored before.
      close_result_ = static_cast<UINT>(wparam ? wparam : close_result_);
      Destroy();
      return 0;
    case WM_SIZE:
      // A minimize is skipped so the layout keeps its size. Width and height are the low and high
      // 16 bits, as OnHostResized packs them with MAKELPARAM.
      if (wparam != SIZE_MINIMIZED) {
        int w = static_cast<int>(LOWORD(static_cast<std::uintptr_t>(lparam)));
        int h = static_cast<int>(HIWORD(static_cast<std::uintptr_t>(lparam)));
        // Only a real size change relays out and repaints the whole client area.
        if (w != screen_rect_.GetWidth() || h != screen_rect_.GetHeight()) {
          screen_rect_.right = screen_rect_.left + w;
          screen_rect_.bottom = screen_rect_.top + h;
          NeedUpdate(root_);
          Invalidate(GetClientRect());
        }
      }
      return 0;
    case WM_MOVE:
      // Offsetting by the difference moves the rectangle to the new origin and keeps its size.
      screen_rect_.Offset(GET_X_LPARAM(lparam) - screen_rect_.left, GET_Y_LPARAM(lparam) - screen_rect_.top);
      return 0;
    case WM_NCHITTEST:
      return HitTest(ScreenToClient(CPoint(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam))));
    case WM_SYSCOMMAND:
      // The low four bits of SC_ values are reserved on Win32, so they are masked off before
      // comparing.
      switch (wparam & 0xFFF0) {
        case SC_MINIMIZE: Minimize(); break;
        case SC_MAXIMIZE: Maximize(); break;
        case SC_RESTORE: Restore(); break;
        case SC_CLOSE: Close(); break;
        default: break;
      }
      return 0;
    case WM_PAINT:
      PaintNow();
      return 0;
    default:
      return 0;
  }
}

void Window::Close(UINT ret) {
  close_result_ = ret;
  // Posted, not handled here, so the caller's handler returns before the window goes.
  PostMessage(WM_CLOSE, ret, 0);
}

void Window::Destroy() {
  // destroying_ makes a repeated call, e.g. from a WM_DESTROY handler or an owned window, return
  // at once.
  if (destroying_ || !hwnd_) return;
  destroying_ = true;
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  EndModalFake();
  // Timers stop first so none fires into a window being torn down.
  timers_.clear();
  // Owned windows go with their owner, as on Win32.
  for (Window* other : GetAllWindows()) {
    if (other != this && other->owner_ == hwnd_) other->Destroy();
    if (self.expired()) return;
  }
  HandleMessage(WM_DESTROY, 0, 0);
  if (self.expired()) return;
  HWND hwnd = hwnd_;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    // From here on posted messages, timers and FromHandle find no window, although the object
    // lives until the final task.
    Table().erase(reinterpret_cast<std::uintptr_t>(hwnd_));
  }
  visible_ = false;
  if (host_) host_->Show(false, false);
  // The final message comes from the loop, so a handler that closed its
  // own window returns into a window that still exists.
  nbase::ThreadManager::PostTask(nbase::kThreadUI, ToWeakCallback([this, hwnd]() {
    // Windows end in their final message: stopped first, their destructor
    // raises nothing that reaches them.
    StopHandlers();
    // The host is released before OnFinalMessage is told the old handle.
    host_.reset();
    OnFinalMessage(hwnd);
  }));
}

void Window::StopHandlers() {
  // Expiring the weak flag is what the self.expired() checks across this file test, and it cancels
  // the window's ToWeakCallback tasks.
  dying_ = true;
  destroying_ = true;
  ExpireWeakFlag();
  timers_.clear();
}

void Window::ShowWindow(bool show, bool take_focus) {
  if (!host_ || destroying_) return;
  visible_ = show;
  host_->Show(show, take_focus);
  if (show) {
    minimized_ = false;
    Invalidate(GetClientRect());
  } else if (hot_ || pushed_) {
    hot_ = pushed_ = nullptr;
    tool_tip_->OnHover(nullptr);
  }
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  HandleMessage(WM_SHOWWINDOW, show ? 1 : 0, 0);
  // Showing with focus raises the dialogs holding this window's input, if the WM_SHOWWINDOW
  // handler left the window alive.
  if (show && take_focus && !self.expired()) RaiseHeldDialogs();
}

void Window::ShowModalFake(HWND owner) {
  // Only the first owner is taken; later calls just show the window. The hold's callback finds the
  // dialog by handle, so a closed dialog is skipped.
  if (owner && owner != hwnd_ && !modal_owner_) {
    if (!owner_) owner_ = owner;
    if (Window* held = FromHandle(owner)) {
      modal_owner_ = owner;
      modal_hold_ = held->HoldInput([dialog = hwnd_] {
        if (Window* w = FromHandle(dialog)) w->ActiveWindow();
      });
    }
  }
  ShowWindow(true, true);
}

void Window::EndModalFake() {
  // Called from Destroy; releases the owner's hold and reactivates the owner if it still exists.
  if (!modal_owner_) return;
  HWND owner = modal_owner_;
  modal_owner_ = nullptr;
  if (Window* w = FromHandle(owner)) {
    w->ReleaseInput(modal_hold_);
    w->ActiveWindow();
  }
}

void Window::CenterWindow() {
  UiRect area = GetHostPlatform()->GetWorkArea();
  if (Window* owner = FromHandle(owner_)) {
    // Centres on a visible, non-minimized owner, else on the work area.
    if (owner->IsWindowVisible() && !owner->IsIconic()) area = owner->GetWindowPos();
  }
  int w = screen_rect_.GetWidth(), h = screen_rect_.GetHeight();
  UiRect work = GetHostPlatform()->GetWorkArea();
  int x = area.left + (area.GetWidth() - w) / 2;
  int y = area.top + (area.GetHeight() - h) / 2;
  // Keep the window on the screen even when the owner is near an edge.
  x = std::max(work.left, std::min(x, work.right - w));
  y = std::max(work.top, std::min(y, work.bottom - h));
  SetPos(UiRect(x, y, x + w, y + h));
}

void Window::SetPos(const UiRect& rc, bool need_dpi_scale) {
  UiRect r = rc;
  // Only width and height are scaled; the left-top corner stays.
  if (need_dpi_scale) {
    DpiManager* d = DpiManager::GetInstance();
    r.right = r.left + d->ScaleInt(rc.GetWidth());
    r.bottom = r.top + d->ScaleInt(rc.GetHeight());
  }
  // Enforces min_size_: with 400x300, (10,10,200,200) becomes (10,10,410,310).
  r.right = std::max(r.right, r.left + min_size_.cx);
  r.bottom = std::max(r.bottom, r.top + min_size_.cy);
  bool resized = r.GetWidth() != screen_rect_.GetWidth() || r.GetHeight() != screen_rect_.GetHeight();
  screen_rect_ = r;
  ApplyBounds();
  // A pure move only updates the host; layout and a full repaint follow a size change.
  if (resized) {
    NeedUpdate(root_);
    Invalidate(GetClientRect());
  }
}

void Window::Resize(int cx, int cy, bool contain_shadow, bool need_dpi_scale) {
  if (need_dpi_scale) DpiManager::GetInstance()->ScaleSize(cx, cy);
  // Keeps the left-top corner and goes through SetPos, so the minimum size applies.
  SetPos(UiRect(screen_rect_.left, screen_rect_.top, screen_rect_.left + cx, screen_rect_.top + cy));
}

void Window::SetMinInfo(int cx, int cy, bool need_dpi_scale) {
  if (need_dpi_scale) DpiManager::GetInstance()->ScaleSize(cx, cy);
  // Applies to later SetPos calls, not to the current size.
  min_size_ = CSize(cx, cy);
  if (host_) host_->SetMinSize(min_size_);
}

void Window::OnHostResized(int width, int height) {
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  // During a frame drag the edge code maps in order, e.g. HTRIGHT 11 gives 11-10+1 = WMSZ_RIGHT 2;
  // WM_SIZE then reports the host's width and height.
  if (frame_drag_ >= HTLEFT && frame_drag_ <= HTBOTTOMRIGHT && !maximized_) {
    RECT proposed(screen_rect_.left, screen_rect_.top, screen_rect_.left + width, screen_rect_.top + height);
    HandleMessage(WM_SIZING, static_cast<WPARAM>(frame_drag_ - HTLEFT) + WMSZ_LEFT,
                  reinterpret_cast<LPARAM>(&proposed));
    if (self.expired()) return;
  }
  HandleMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
}

void Window::ApplyBounds() {
  if (host_) host_->SetBounds(screen_rect_);
}

void Window::Maximize() {
  if (maximized_) return;
  // The rectangle before maximizing is kept for Restore; the window then fills the work area.
  restore_rect_ = screen_rect_;
  maximized_ = true;
  minimized_ = false;
  if (host_) host_->Maximize();
  SetPos(GetHostPlatform()->GetWorkArea());
  HandleMessage(WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(screen_rect_.GetWidth(), screen_rect_.GetHeight()));
}

void Window::Minimize() {
  minimized_ = true;
  if (host_) host_->Minimize();
  // Size and layout stay; the default WM_SIZE handling skips SIZE_MINIMIZED.
  HandleMessage(WM_SIZE, SIZE_MINIMIZED, 0);
}

void Window::Restore() {
  bool was_max = maximized_;
  minimized_ = false;
  maximized_ = false;
  if (host_) host_->Restore();
  // Only a restore from maximized puts back the saved rectangle; an empty one leaves the size as
  // it is.
  if (was_max && !restore_rect_.IsEmpty()) SetPos(restore_rect_);
  HandleMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(screen_rect_.GetWidth(), screen_rect_.GetHeight()));
}

void Window::SetTopmost(bool topmost) {
  topmost_ = topmost;
  if (host_) host_->SetTopmost(topmost);
}

void Window::ActiveWindow() {
  // A minimized window is restored before activation, then dialogs holding its input are raised
  // over it.
  if (minimized_) Restore();
  if (host_) host_->Activate();
  RaiseHeldDialogs();
}

void Window::RaiseHeldDialogs() {
  // A dialog brought up brings its own dialogs in turn; a window met again
  // on that way is not raised once more.
  if (raising_dialogs_ || input_holds_.empty()) return;
  raising_dialogs_ = true;
  // Callbacks are copied out first since a raise may add or release holds while the loop runs.
  std::vector<std::function<void()>> raises;
  for (const InputHold& hold : input_holds_) {
    if (hold.raise_dialog) raises.push_back(hold.raise_dialog);
  }
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  for (const auto& raise : raises) {
    raise();
    if (self.expired()) return;
  }
  raising_dialogs_ = false;
}

void Window::EnableWindow(bool enable) {
  enabled_ = enable;
  ApplyEnabled();
}

int Window::HoldInput(std::function<void()> raise_dialog) {
  input_holds_.push_back({++last_hold_, std::move(raise_dialog)});
  // ApplyEnabled runs only when the hold count goes from 0 to 1 here, or from 1 to 0 in
  // ReleaseInput; ids start at 1 and grow, so an unknown id releases nothing.
  if (input_holds_.size() == 1) ApplyEnabled();
  return last_hold_;
}

void Window::ReleaseInput(int hold) {
  auto it = std::find_if(input_holds_.begin(), input_holds_.end(), [hold](const InputHold& h) { return h.id == hold; });
  if (it == input_holds_.end()) return;
  input_holds_.erase(it);
  if (input_holds_.empty()) ApplyEnabled();
}

void Window::ApplyEnabled() {
  const bool enabled = IsWindowEnabled();
  if (host_) host_->SetEnabled(enabled);
  // A disabled window drops hover and press state; WM_ENABLE is sent on every call, even when
  // nothing changed.
  if (!enabled) {
    SetHot(nullptr, last_mouse_);
    pushed_ = nullptr;
  }
  HandleMessage(WM_ENABLE, enabled ? 1 : 0, 0);
}

void Window::SetWindowText(const std::wstring& text) {
  caption_ = text;
  if (host_) host_->SetTitle(text);
}

void Window::FlashWindow(bool flash) {
  if (host_) host_->FlashTaskbar(flash);
}

void Window::SetIcon(const std::filesystem::path& picture) {
  std::error_code ec;
  // The error_code overload keeps filesystem errors from throwing; a missing or non-regular file
  // is logged and ignored.
  if (!std::filesystem::is_regular_file(picture, ec)) {
    QLOG_WAR("window", L"window icon missing: {0}") << picture.string();
    return;
  }
  if (host_) host_->SetIcon(picture);
}

// The client origin is the top-left of screen_rect_; no frame offset is added.
CPoint Window::ClientToScreen(CPoint pt) const { return CPoint(pt.x + screen_rect_.left, pt.y + screen_rect_.top); }
CPoint Window::ScreenToClient(CPoint pt) const { return CPoint(pt.x - screen_rect_.left, pt.y - screen_rect_.top); }

bool Window::SetTimer(UINT id, UINT elapse_ms) {
  if (!hwnd_ || destroying_) return false;
  // The repeated task is tied to this flag's weak pointer, and dropping the flag from timers_
  // (KillTimer, the same id again, Destroy, StopHandlers) ends it. Each tick looks the window up
  // by handle; an interval of 0 becomes 1 ms.
  auto flag = std::make_unique<nbase::WeakCallbackFlag>();
  std::weak_ptr<nbase::WeakFlag> guard = flag->GetWeakFlag();
  timers_[id] = std::move(flag);  // replaces (and so stops) a timer of the same id
  HWND hwnd = hwnd_;
  return nbase::ThreadManager::PostRepeatedTask(
      nbase::kThreadUI, guard,
      [hwnd, id]() {
        if (Window* w = FromHandle(hwnd)) w->SendMessage(WM_TIMER, id, 0);
      },
      std::chrono::milliseconds(std::max<UINT>(1, elapse_ms)));
}

bool Window::KillTimer(UINT id) { return timers_.erase(id) != 0; }

void Window::AttachRoot(Box* root) {
  // The previous tree is deleted and every control pointer cleared before the new root attaches;
  // null leaves the window empty.
  delete root_;
  focus_ = hot_ = pushed_ = nullptr;
  root_ = root;
  if (root_) root_->SetWindow(this, nullptr, true);
  NeedUpdate(root_);
}

Control* Window::FindControl(const std::wstring& name) const {
  return root_ ? root_->FindSubControl(name) : nullptr;
}

Control* Window::FindControl(CPoint pt) const { return root_ ? root_->FindControlAt(pt) : nullptr; }

void Window::SetFocus(Control* control) {
  if (control == focus_) return;
  // A hidden, disabled or non-keyboard control is refused and focus stays where it was.
  if (control && (!control->IsReallyVisible() || !control->IsEnabled() || !control->IsKeyboardEnabled())) return;
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  Control* old = focus_;
  focus_ = control;
  if (old) {
    old->Invalidate();
    old->SendEvent(kEventKillFocus);
    if (self.expired()) return;
  }
  // If the kill-focus handler moved focus elsewhere, control gets no set-focus event.
  if (focus_ && focus_ == control) {
    control->Invalidate();
    control->SendEvent(kEventSetFocus);
  }
}

void Window::MoveFocus(bool forward) {
  if (!root_) return;
  std::vector<Control*> order;
  std::vector<Control*> stack{root_};
  // Depth-first in skin order.
  std::function<void(Control*)> walk = [&](Control* c) {
    // Hidden or disabled subtrees are skipped whole. Plain layout boxes and the root are not
    // stops; other keyboard-enabled boxes are, before their children.
    if (!c->IsVisible() || !c->IsEnabled()) return;
    if (!c->IsBox() && c->IsKeyboardEnabled() && c->GetType() != L"Label" && c->GetType() != L"Control") {
      order.push_back(c);
    }
    if (auto* box = dynamic_cast<Box*>(c)) {
      if (box->IsKeyboardEnabled() && box != root_ && box->GetType() != L"Box" && box->GetType() != L"VBox" &&
          box->GetType() != L"HBox" && box->GetType() != L"TabBox") {
        order.push_back(box);
      }
      for (Control* child : box->GetItems()) walk(child);
    }
  };
  walk(root_);
  if (order.empty()) return;
  auto it = std::find(order.begin(), order.end(), focus_);
  std::size_t index;
  // With no focused stop in order, forward takes the first and backward the last; otherwise it
  // wraps, e.g. 3 stops, current 0, backward gives (0+3-1)%3 = 2.
  if (it == order.end()) index = forward ? 0 : order.size() - 1;
  else {
    std::size_t cur = static_cast<std::size_t>(it - order.begin());
    index = forward ? (cur + 1) % order.size() : (cur + order.size() - 1) % order.size();
  }
  SetFocus(order[index]);
}

void Window::SetHot(Control* control, CPoint pt) {
  if (control == hot_) return;
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  Control* old = hot_;
  hot_ = control;
  // The tooltip follows the new hot control before any event, so it follows even if the leave
  // handler destroys the window.
  tool_tip_->OnHover(control);
  if (old) {
    EventArgs leave;
    leave.Type = kEventMouseLeave;
    leave.ptMouse = pt;
    old->SendEvent(leave);
    if (self.expired()) return;
  }
  if (hot_ && hot_ == control) {
    EventArgs enter;
    enter.Type = kEventMouseEnter;
    enter.ptMouse = pt;
    control->SendEvent(enter);
  }
}

LRESULT Window::HitTest(CPoint pt) {
  UiRect client = GetClientRect();
  // Frame edges apply only to a non-maximized window with WS_THICKFRAME; size_box_ holds each
  // edge's thickness, so with left and top 4, (2,2) is HTTOPLEFT.
  if (!maximized_ && (style_ & WS_THICKFRAME)) {
    bool l = pt.x < size_box_.left, r = pt.x >= client.right - size_box_.right;
    bool t = pt.y < size_box_.top, b = pt.y >= client.bottom - size_box_.bottom;
    if (t && l) return HTTOPLEFT;
    if (t && r) return HTTOPRIGHT;
    if (b && l) return HTBOTTOMLEFT;
    if (b && r) return HTBOTTOMRIGHT;
    if (l) return HTLEFT;
    if (r) return HTRIGHT;
    if (t) return HTTOP;
    if (b) return HTBOTTOM;
  }
  // caption_rect_'s right is a distance from the client's right edge, the other sides are
  // coordinates: right 120 in an 800 wide client ends the caption at 680.
  UiRect caption(caption_rect_.left, caption_rect_.top, client.right - caption_rect_.right, caption_rect_.bottom);
  if (caption.IsPointIn(pt) && IsPassive(FindControl(pt))) return HTCAPTION;
  return HTCLIENT;
}

LRESULT Window::HandleInput(UINT msg, WPARAM wparam, LPARAM lparam, bool& handled) {
  // Without a root, handled stays false and the message falls through to HandleMessage's default
  // cases.
  if (!root_ || destroying_) return 0;
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  // Input other than a move ends the tooltip.
  if (msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN || msg == WM_MOUSEWHEEL ||
      msg == WM_KEYDOWN || msg == WM_SYSKEYDOWN) {
    tool_tip_->Hide();
  }
  switch (msg) {
    case WM_MOUSEMOVE: {
      CPoint pt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      last_mouse_ = pt;
      // The window manager holds the pointer during a frame drag; the
      // first move without the button after it ends the drag.
      if (!(wparam & MK_LBUTTON)) frame_drag_ = 0;
      if (!IsWindowEnabled()) return 0;
      // While a button is held, moves go only to the pressed control, even outside its bounds, and
      // hover does not change.
      if (pushed_) {
        EventArgs args;
        args.Type = kEventMouseMove;
        args.ptMouse = pt;
        args.wParam = wparam;
        pushed_->SendEvent(args);
        return 0;
      }
      Control* hit = FindControl(pt);
      // A disabled control under the pointer counts as none, so it gets no hover, tooltip or move
      // events.
      if (hit && !hit->IsEnabled()) hit = nullptr;
      SetHot(hit, pt);
      if (self.expired()) return 0;
      if (host_) {
        LRESULT ht = HitTest(pt);
        int cursor = hot_ ? hot_->GetCursorType() : IDC_ARROW;
        // Frame edges override the control's cursor.
        if (ht == HTLEFT || ht == HTRIGHT) cursor = IDC_SIZEWE;
        else if (ht == HTTOP || ht == HTBOTTOM) cursor = IDC_SIZENS;
        else if (ht == HTTOPLEFT || ht == HTBOTTOMRIGHT) cursor = IDC_SIZENWSE;
        else if (ht == HTTOPRIGHT || ht == HTBOTTOMLEFT) cursor = IDC_SIZENESW;
        host_->SetCursor(cursor);
      }
      if (hot_) {
        EventArgs args;
        args.Type = kEventMouseMove;
        args.ptMouse = pt;
        args.wParam = wparam;
        hot_->SendEvent(args);
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      // Leaving during a press keeps the hot control until the button comes up.
      if (!pushed_) SetHot(nullptr, last_mouse_);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      CPoint pt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      last_mouse_ = pt;
      if (!IsWindowEnabled()) return 0;
      LRESULT ht = HitTest(pt);
      // A press on the caption or a frame edge hands the drag to the host; frame_drag_ keeps the
      // edge for OnHostResized's WM_SIZING.
      if (ht != HTCLIENT && msg == WM_LBUTTONDOWN && host_) {
        if (ht == HTCAPTION) {
          host_->BeginMoveDrag(ClientToScreen(pt));
        } else {
          frame_drag_ = ht;
          host_->BeginResizeDrag(ht, ClientToScreen(pt));
        }
        return 0;
      }
      // Double-clicking the caption toggles maximize only when the window has a maximize box.
      if (ht == HTCAPTION && msg == WM_LBUTTONDBLCLK && (style_ & WS_MAXIMIZEBOX)) {
        if (maximized_) Restore(); else Maximize();
        return 0;
      }
      Control* hit = FindControl(pt);
      if (!hit || !hit->IsEnabled()) return 0;
      // The control losing the focus may remove the one pressed.
      std::weak_ptr<nbase::WeakFlag> target = hit->GetWeakFlag();
      if (hit->IsKeyboardEnabled()) SetFocus(hit);
      if (self.expired() || target.expired()) return 0;
      // Set before the event so the handler can see or clear it; the double-click pushed state
      // follows only if pushed_ is unchanged.
      pushed_ = hit;
      EventArgs args;
      args.Type = msg == WM_LBUTTONDOWN ? kEventMouseButtonDown : kEventMouseDoubleClick;
      args.ptMouse = pt;
      args.wParam = wparam;
      args.lParam = lparam;
      hit->SendEvent(args);
      if (self.expired()) return 0;
      if (msg == WM_LBUTTONDBLCLK && pushed_ == hit) {
        // The press of a double click also starts a normal click; only the
        // state is set, so an edit keeps the word the double click chose.
        hit->SetState(kControlStatePushed);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      CPoint pt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      last_mouse_ = pt;
      frame_drag_ = 0;
      Control* target = pushed_;
      // Cleared before the up event, which goes to the pressed control even when the pointer is
      // elsewhere.
      pushed_ = nullptr;
      if (target) {
        EventArgs args;
        args.Type = kEventMouseButtonUp;
        args.ptMouse = pt;
        args.wParam = wparam;
        args.lParam = lparam;
        target->SendEvent(args);
        if (self.expired()) return 0;
      }
      Control* hit = FindControl(pt);
      // Hover is recomputed after release, since moves during the press did not update it.
      SetHot(hit && hit->IsEnabled() ? hit : nullptr, pt);
      return 0;
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP: {
      CPoint pt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      last_mouse_ = pt;
      if (!IsWindowEnabled()) return 0;
      Control* hit = FindControl(pt);
      if (!hit || !hit->IsEnabled()) return 0;
      std::weak_ptr<nbase::WeakFlag> target = hit->GetWeakFlag();
      if (msg == WM_RBUTTONDOWN) {
        if (hit->IsKeyboardEnabled()) SetFocus(hit);
        if (self.expired() || target.expired()) return 0;
        hit->SendEvent(kEventMouseRightButtonDown, wparam, lparam, 0, pt);
        return 0;
      }
      // Release sends up and then the menu event to the control under the pointer, not necessarily
      // the one pressed.
      hit->SendEvent(kEventMouseRightButtonUp, wparam, lparam, 0, pt);
      if (self.expired() || target.expired()) return 0;
      hit->SendEvent(kEventMouseMenu, wparam, lparam, 0, pt);
      return 0;
    }
    case WM_MOUSEWHEEL: {
      // Wheel coordinates arrive in screen space, unlike the other mouse messages here.
      CPoint pt = ScreenToClient(CPoint(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)));
      if (!IsWindowEnabled()) return 0;
      Control* hit = FindControl(pt);
      if (!hit) return 0;
      EventArgs args;
      args.Type = kEventMouseWheel;
      args.ptMouse = pt;
      args.wParam = wparam;
      args.lParam = lparam;
      hit->SendEvent(args);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      if (!IsWindowEnabled()) return 0;
      // Tab moves focus unless the focused control wants it; the high bit of GetKeyState(VK_SHIFT)
      // means Shift is down, which goes backward.
      if (wparam == VK_TAB && (!focus_ || !focus_->WantsTab())) {
        MoveFocus(!(GetKeyState(VK_SHIFT) & 0x8000));
        return 0;
      }
      if (focus_) {
        EventArgs args;
        args.Type = kEventKeyDown;
        args.chKey = static_cast<wchar_t>(wparam);
        args.wParam = wparam;
        args.lParam = lparam;
        args.keyState = ((GetKeyState(VK_CONTROL) & 0x8000) ? MK_CONTROL : 0) |
                        ((GetKeyState(VK_SHIFT) & 0x8000) ? MK_SHIFT : 0);
        focus_->SendEvent(args);
      }
      return 0;
    }
    case WM_KEYUP:
      // Key-up reaches the focused control without the enabled check that key-down and characters
      // have.
      if (focus_) focus_->SendEvent(kEventKeyUp, wparam, lparam, static_cast<wchar_t>(wparam));
      return 0;
    case WM_CHAR:
      if (!IsWindowEnabled()) return 0;
      if (focus_) {
        EventArgs args;
        args.Type = kEventChar;
        args.chKey = static_cast<wchar_t>(wparam);
        args.wParam = wparam;
        focus_->SendEvent(args);
      }
      return 0;
    default:
      return 0;
  }
}

void Window::NeedUpdate(Control* from) {
  // Marks the whole layout stale and schedules a paint; the next UpdateLayout lays out from the
  // root.
  layout_pending_ = true;
  SchedulePaint();
}

void Window::UpdateLayout() {
  if (!layout_pending_ || !root_) return;
  layout_pending_ = false;
  root_->SetPos(GetClientRect());
}

void Window::Invalidate(const UiRect& rect) {
  // Clipped to the client area, then merged into one bounding rectangle: (0,0,10,10) and
  // (50,50,60,60) make (0,0,60,60).
  UiRect r = rect.Intersect(GetClientRect());
  if (r.IsEmpty()) return;
  dirty_ = dirty_.Union(r);
  SchedulePaint();
}

void Window::SchedulePaint() {
  // At most one paint task waits; PaintNow clears the flag, so after a direct PaintNow the queued
  // task does nothing.
  if (paint_pending_ || destroying_) return;
  paint_pending_ = true;
  nbase::ThreadManager::PostTask(nbase::kThreadUI, ToWeakCallback([this]() {
    if (paint_pending_) PaintNow();
  }));
}

void Window::EnsureSurface() {
  // The surface matches the window size, at least 1x1; a new surface holds nothing yet, so the
  // whole client area becomes dirty.
  int w = std::max(1, screen_rect_.GetWidth()), h = std::max(1, screen_rect_.GetHeight());
  if (surface_ && cairo_image_surface_get_width(surface_) == w && cairo_image_surface_get_height(surface_) == h) {
    return;
  }
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  dirty_ = GetClientRect();
}

void Window::PaintNow() {
  paint_pending_ = false;
  if (destroying_) return;
  // Layout may invalidate; everything it marks is painted below.
  UpdateLayout();
  EnsureSurface();
  UiRect dirty = dirty_;
  // Taken and cleared before painting, so invalidations during the paint schedule the next frame.
  dirty_ = UiRect();
  if (dirty.IsEmpty() || !root_) return;
  cairo_t* cr = cairo_create(surface_);
  cairo_rectangle(cr, dirty.left, dirty.top, dirty.GetWidth(), dirty.GetHeight());
  cairo_clip(cr);
  // The dirty area is cleared to transparent first, so pixels no control draws do not keep the old
  // frame.
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  {
    Render render(cr);
    // Rounded corners clip only while not maximized.
    bool round = round_corner_.cx > 0 && !maximized_;
    if (round) render.PushClip(GetClientRect(), round_corner_);
    root_->Paint(&render, dirty);
    PaintOverlay(cr, dirty);
    // Painted last so the tip covers the controls and the overlay.
    tool_tip_->Paint(&render, dirty);
    if (round) render.PopClip();
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
  if (host_) host_->Present(dirty);
}

void Window::RunAfterFirstFrame(nbase::StdClosure task) {
  if (!task || dying_) return;
  // Before the first presented frame tasks wait; after it they are posted at once. Both routes use
  // ToWeakCallback, so tasks of a stopped window do not run.
  if (frame_presented_) {
    nbase::ThreadManager::PostTask(nbase::kThreadUI, ToWeakCallback(std::move(task)));
  } else {
    after_first_frame_.push_back(std::move(task));
  }
}

void Window::OnFramePresented() {
  if (frame_presented_) return;
  frame_presented_ = true;
  // Posted, not run here: the host reports from inside its drawing.
  for (nbase::StdClosure& task : after_first_frame_) {
    nbase::ThreadManager::PostTask(nbase::kThreadUI, ToWeakCallback(std::move(task)));
  }
  after_first_frame_.clear();
}

void Window::SetOverlayPicture(cairo_surface_t* picture, const UiRect& client_rect) {
  // The old area is invalidated before the switch and the new one after, so both repaint; the new
  // surface is referenced before the old is released, so passing the current picture again is
  // harmless.
  Invalidate(overlay_rect_);
  if (picture) cairo_surface_reference(picture);
  if (overlay_) cairo_surface_destroy(overlay_);
  overlay_ = picture;
  overlay_rect_ = picture ? client_rect : UiRect();
  Invalidate(overlay_rect_);
}

void Window::PaintOverlay(cairo_t* cr, const UiRect& dirty) const {
  if (!overlay_ || !overlay_rect_.Intersects(dirty)) return;
  int w = cairo_image_surface_get_width(overlay_), h = cairo_image_surface_get_height(overlay_);
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, overlay_rect_.left, overlay_rect_.top, overlay_rect_.GetWidth(), overlay_rect_.GetHeight());
  cairo_clip(cr);
  cairo_translate(cr, overlay_rect_.left, overlay_rect_.top);
  // Stretches the picture over overlay_rect_: 200x100 into 400x100 scales x by 2 and y by 1.
  cairo_scale(cr, static_cast<double>(overlay_rect_.GetWidth()) / w, static_cast<double>(overlay_rect_.GetHeight()) / h);
  cairo_set_source_surface(cr, overlay_, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
  // Edge pixels stretch to the rectangle's border instead of fading out.
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_restore(cr);
}

bool Window::SaveSurfacePng(const std::filesystem::path& file) {
  // A full synchronous repaint so the file shows the current state; false without a surface or
  // when writing fails.
  Invalidate(GetClientRect());
  PaintNow();
  if (!surface_) return false;
  return cairo_surface_write_to_png(surface_, file.c_str()) == CAIRO_STATUS_SUCCESS;
}

void Window::OnControlRemoved(Control* control) {
  // Pointers into the removed subtree are cleared without events; group lists drop only the
  // control itself.
  if (focus_ && IsInside(focus_, control)) focus_ = nullptr;
  if (hot_ && IsInside(hot_, control)) {
    hot_ = nullptr;
    tool_tip_->OnHover(nullptr);
  }
  if (pushed_ && IsInside(pushed_, control)) pushed_ = nullptr;
  for (auto& group : groups_) {
    auto& v = group.second;
    v.erase(std::remove(v.begin(), v.end(), control), v.end());
  }
}

void Window::OnControlHidden(Control* control) {
  // Unlike removal, hiding sends kill-focus through SetFocus(nullptr).
  if (focus_ && IsInside(focus_, control)) SetFocus(nullptr);
  if (hot_ && IsInside(hot_, control)) {
    hot_ = nullptr;
    tool_tip_->OnHover(nullptr);
  }
  if (pushed_ && IsInside(pushed_, control)) pushed_ = nullptr;
}

void Window::AddGroupMember(const std::wstring& group, Control* control) {
  auto& v = groups_[group];
  // A control joins a group once; repeats are ignored.
  if (std::find(v.begin(), v.end(), control) == v.end()) v.push_back(control);
}

std::vector<Control*> Window::FindGroupMembers(const std::wstring& group) const {
  auto it = groups_.find(group);
  return it == groups_.end() ? std::vector<Control*>() : it->second;
}

namespace {

struct PayloadTypes {
  std::mutex lock;
  std::unordered_map<UINT, MessagePayloadDeleter> deleters;
};

PayloadTypes& GetPayloadTypes() {
  // Never deleted, so posts during static destruction still find a live object.
  static PayloadTypes* types = new PayloadTypes();  // Posts may come during exit.
  return *types;
}

MessagePayloadDeleter FindPayloadDeleter(UINT msg) {
  PayloadTypes& types = GetPayloadTypes();
  std::lock_guard<std::mutex> guard(types.lock);
  auto it = types.deleters.find(msg);
  return it == types.deleters.end() ? nullptr : it->second;
}

// The heap payload of one posted message on its way. The queue either
// accepts the message or refuses it (posting thread), and the message is
// either delivered or dropped (UI thread); these happen on two threads in
// either order. The payload is the kit's to free only when it was both
// accepted and dropped, and whichever of the two is marked second frees it.
class PayloadInTransit {
 public:
  PayloadInTransit(WPARAM wparam, MessagePayloadDeleter free_payload) : wparam_(wparam), free_(free_payload) {}
  void Accepted() { Mark(kAccepted); }
  void Dropped() { Mark(kDropped); }

 private:
  static constexpr unsigned kAccepted = 1;
  static constexpr unsigned kDropped = 2;
  void Mark(unsigned mark) {
    // fetch_or returns the marks before this one. Accepted first gives 0|1 = 1, then the drop
    // gives 1|2 = 3 and frees; a refused post is never marked accepted, so a drop alone (2) frees
    // nothing.
    if ((marks_.fetch_or(mark, std::memory_order_acq_rel) | mark) == (kAccepted | kDropped)) free_(wparam_);
  }

  const WPARAM wparam_;
  const MessagePayloadDeleter free_;
  std::atomic<unsigned> marks_{0};
};

// Travels inside the queued task; when the task goes without having
// delivered the message (the window was gone, or the loop ended and the
// queue was dropped), the payload is marked dropped.
class PayloadTicket {
 public:
  explicit PayloadTicket(std::shared_ptr<PayloadInTransit> payload) : payload_(std::move(payload)) {}
  ~PayloadTicket() {
    // A ticket ending before Delivered counts as a drop, whether the window was gone or the queue
    // discarded the task.
    if (payload_) payload_->Dropped();
  }
  PayloadTicket(const PayloadTicket&) = delete;
  PayloadTicket& operator=(const PayloadTicket&) = delete;
  // The receiver owns the payload from here on.
  void Delivered() { payload_.reset(); }

 private:
  std::shared_ptr<PayloadInTransit> payload_;
};

}  // namespace

bool PostMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!Window::IsWindow(hwnd)) return false;
  // Only a nonzero wparam of a type with a registered deleter is a payload; anything else is
  // posted plainly and lost if the window is gone.
  MessagePayloadDeleter free_payload = wparam ? FindPayloadDeleter(msg) : nullptr;
  if (!free_payload) {
    return nbase::ThreadManager::PostTask(nbase::kThreadUI, [hwnd, msg, wparam, lparam]() {
      // The window may have gone while the message waited.
      if (Window* w = Window::FromHandle(hwnd)) w->SendMessage(msg, wparam, lparam);
    });
  }
  auto payload = std::make_shared<PayloadInTransit>(wparam, free_payload);
  // Tasks are copyable closures; the ticket is shared by the copies.
  auto ticket = std::make_shared<PayloadTicket>(payload);
  const bool accepted = nbase::ThreadManager::PostTask(nbase::kThreadUI, [hwnd, msg, wparam, lparam, ticket]() {
    Window* w = Window::FromHandle(hwnd);
    if (!w) return;  // dropped: the ticket's end frees the payload
    // Marked before SendMessage, so the receiver owns the payload even if its handler destroys the
    // window.
    ticket->Delivered();
    w->SendMessage(msg, wparam, lparam);
  });
  // Refused, the payload stays with the caller.
  if (accepted) payload->Accepted();
  return accepted;
}

bool SetMessagePayloadDeleter(UINT msg, MessagePayloadDeleter free_payload) {
  PayloadTypes& types = GetPayloadTypes();
  std::lock_guard<std::mutex> guard(types.lock);
  // Registering again replaces the deleter; a null deleter makes FindPayloadDeleter return null,
  // so that type posts plainly.
  types.deleters[msg] = free_payload;
  return true;
}

bool IsWindow(HWND hwnd) { return Window::IsWindow(hwnd); }

bool DestroyWindow(HWND hwnd) {
  Window* w = Window::FromHandle(hwnd);
  // False only for handles not in the table; Destroy itself may still return early.
  if (!w) return false;
  w->Destroy();
  return true;
}

bool EnableWindow(HWND hwnd, bool enable) {
  Window* w = Window::FromHandle(hwnd);
  if (!w) return false;
  w->EnableWindow(enable);
  return true;
}

bool SetForegroundWindow(HWND hwnd) {
  Window* w = Window::FromHandle(hwnd);
  if (!w) return false;
  w->ActiveWindow();
  return true;
}

void PostQuitMessage(int exit_code) { nbase::ThreadManager::PostQuit(nbase::kThreadUI); }

std::vector<Window*> GetAllWindows() {
  std::lock_guard<std::mutex> guard(TableLock());
  std::vector<Window*> out;
  // A snapshot in id order, which is creation order since ids only grow.
  for (auto& entry : Table()) out.push_back(entry.second);
  return out;
}

}  // namespace ui
