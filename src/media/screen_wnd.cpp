/*
 * Sets up the capture pop-up over the whole virtual screen and keeps its controls in step with the
 * selection. InitWindow finds the canvas and toolbar in the skin, builds the colour palette into
 * the tool row, copies the desktop into a surface used as the background and lists the other
 * windows for hover detection. The selection lives in selection_, while state_ holds the phase in
 * its low two bits and the drag code above them. LayoutSelection moves the panels, edge lines and
 * handles around the clamped selection, and UpdateToolbar places the toolbar near it. OnEvent
 * routes toolbar clicks, and the tool options give the canvas its tool and clip.
 */
#include "media/screen_wnd.h"

#include <cairo.h>

#include <algorithm>

#include "framework/base/logger.h"
#include "framework/ui/box.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/label.h"
#include "framework/ui/option.h"
#include "framework/ui/window_host.h"
#include "media/brush_block.h"
#include "media/color_block.h"
#include "media/color_palette.h"
#include "media/screen_capture_host.h"
#include "media/screen_edit.h"
#include "platform/screen.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "capture";
// The tool options, in tool order (tool = index + 1).
constexpr const wchar_t* kOptionNames[] = {L"rectangle_option", L"ellipse_option", L"line_option",
                                           L"arrow_option",     L"text_option",    L"brush_option",
                                           L"mosaic_option",    L"gauss_option"};
// Indexed in step with the layout's lines array, so this order must match the order of that array.
constexpr const wchar_t* kLineNames[] = {L"track_left_line", L"track_right_line", L"track_top_line",
                                         L"track_bottom_line"};
// Indexed in step with the layout's handles and handle_visible arrays; reordering one without the
// others misplaces the handles.
constexpr const wchar_t* kHandleNames[] = {L"track_topleft", L"track_topright", L"track_bottomleft",
                                           L"track_bottomright", L"track_left", L"track_right",
                                           L"track_top", L"track_bottom"};
// Gap between the selection and the toolbar in unscaled pixels; UpdateToolbar scales it by the
// DPI.
constexpr int kToolbarMargin = 4;

}  // namespace

ScreenWnd::ScreenWnd(const std::wstring& receiver_name, HWND parent, RichEdit* input_box)
    : receiver_name_(receiver_name), parent_(parent), input_box_(input_box) {}

ScreenWnd::~ScreenWnd() {
  if (desktop_) cairo_surface_destroy(desktop_);
}

Control* ScreenWnd::CreateControl(const std::wstring& class_name) {
  if (class_name == L"CaptureEdit") return new ScreenEdit;
  if (class_name == L"ColorBlock") return new CColorBlock;
  if (class_name == L"BrushBlock") return new CBrushBlock;
  return nullptr;
}

void ScreenWnd::InitWindow() {
  // Events bubbled from any control reach OnEvent; the weak callback stops calling it once the
  // window is gone.
  GetRoot()->AttachBubbledEvent(kEventAll, ToWeakCallback([this](EventArgs* args) { return OnEvent(args); }));
  // The virtual screen's origin can be negative. Client coordinates are screen coordinates minus
  // this origin, which FindWindows and the hover test rely on.
  screen_x_ = platform::GetSystemMetrics(platform::SM_XVIRTUALSCREEN);
  screen_y_ = platform::GetSystemMetrics(platform::SM_YVIRTUALSCREEN);
  screen_cx_ = platform::GetSystemMetrics(platform::SM_CXVIRTUALSCREEN);
  screen_cy_ = platform::GetSystemMetrics(platform::SM_CYVIRTUALSCREEN);

  canvas_ = dynamic_cast<ScreenEdit*>(FindControl(L"capture_edit"));
  toolbar_ = FindControl(L"toolbar");
  toolbar_button_ = FindControl(L"toolbar_button");
  // Every later step uses these three controls, so without them the window closes at once.
  if (!canvas_ || !toolbar_ || !toolbar_button_) {
    QLOG_ERR(kLogSource, L"capture skin lacks its canvas or toolbar");
    Close();
    return;
  }
  // The canvas's cursor is only stored here; HandleMessage applies cursor_ after each mouse
  // message.
  canvas_->SetCursorSink([this](int cursor) { cursor_ = cursor; });
  option_names_.assign(std::begin(kOptionNames), std::end(kOptionNames));
  // row_width_ starts at the tool row's fixed width. ApplyReceiverName widens it, and
  // UpdateToolbar uses it for both the toolbar's width and the palette's measurement.
  row_width_ = toolbar_button_->GetFixedWidth();

  palette_ = new CColorPalette;
  palette_->SetFixedWidth(DUI_LENGTH_AUTO, false, false);
  palette_->SetFixedHeight(DUI_LENGTH_AUTO, false);
  // The palette resolves its blocks through this window's CreateControl. If the build fails,
  // palette_ stays null and the canvas gets no palette, and UpdateToolbar skips it.
  if (palette_->Build([this](const std::wstring& name) { return CreateControl(name); }, true)) {
    static_cast<Box*>(toolbar_button_)->Add(palette_);
    palette_->InitControl();
    palette_->SetVisible(false);
    canvas_->SetPalette(palette_);
  } else {
    delete palette_;
    palette_ = nullptr;
  }
  // This runs before UpdateToolbar because it can widen the row that the toolbar is sized from.
  ApplyReceiverName();

  GrabDesktop();
  UpdateToolbar(false);
  if (Control* tip = FindControl(L"size_tip")) tip->SetVisible(false);
  // The window covers the whole virtual screen, so client (0,0) is the virtual screen's top-left
  // corner.
  SetPos(UiRect(screen_x_, screen_y_, screen_x_ + screen_cx_, screen_y_ + screen_cy_));
  SetTopmost(true);
  LayoutSelection();
  FindWindows();
}

void ScreenWnd::GrabDesktop() {
  platform::ScreenPicture picture;
  // On failure desktop_ stays null, so MakePicture yields nothing and no picture can be finished.
  if (!platform::GetScreen()->Capture(&picture) || picture.width <= 0 || picture.height <= 0) {
    QLOG_WAR(kLogSource, L"the screen could not be copied");
    return;
  }
  // Kept in memory only: the desktop may show anything the agent had open.
  desktop_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  // The surface is flushed before its pixels are written directly and marked dirty afterwards, so
  // cairo rereads them. Rows are copied one at a time because the stride may exceed the row's
  // width.
  cairo_surface_flush(desktop_);
  unsigned char* data = cairo_image_surface_get_data(desktop_);
  const int stride = cairo_image_surface_get_stride(desktop_);
  for (int y = 0; y < picture.height; ++y) {
    std::copy_n(picture.pixels.data() + static_cast<std::size_t>(y) * picture.width, picture.width,
                reinterpret_cast<std::uint32_t*>(data + y * stride));
  }
  cairo_surface_mark_dirty(desktop_);
  if (Control* bg = FindControl(L"bg_panel")) bg->SetBkPicture(desktop_);
}

void ScreenWnd::FindWindows() {
  window_rects_.clear();
  const unsigned long own = GetHost() ? GetHost()->GetNativeId() : 0;
  // The window list leaves out this window by its native id.
  for (const platform::ScreenWindow& w : platform::GetScreen()->ListWindows(own)) {
    // Client coordinates, and the selection's inclusive edges.
    window_rects_.emplace_back(w.frame.left - screen_x_, w.frame.top - screen_y_, w.frame.right - 1 - screen_x_,
                               w.frame.bottom - 1 - screen_y_);
  }
}

// Both labels get the text, but only send_info's measured width widens the tool row. With empty
// text, nothing changes.
void ScreenWnd::ApplyReceiverName() {
  const std::wstring info = ReceiverInfoText(receiver_name_);
  if (info.empty()) return;
  for (const wchar_t* name : {L"send_info", L"send_info2"}) {
    if (Control* label = FindControl(name)) {
      label->SetText(info);
      label->SetVisible(true);
    }
  }
  if (Control* label = FindControl(L"send_info")) {
    // The large width limit measures the label on a single line.
    row_width_ += label->EstimateSize(CSize(9999, 40)).cx;
    toolbar_button_->SetFixedWidth(row_width_, true, false);
  }
}

// Layout, hit tests and the picture all use the selection clamped to the client area, while
// selection_ keeps what the gestures made.
UiRect ScreenWnd::ClampedSelection() const { return ClampRect(selection_, GetClientRect()); }

// This is an empty rect while the tool row is hidden, so no press counts as being on it.
UiRect ScreenWnd::ToolRowRect() const {
  return toolbar_button_ && toolbar_button_->IsReallyVisible() ? toolbar_button_->GetPos() : UiRect();
}

UiRect ScreenWnd::GetToolbarRect() const { return toolbar_ ? toolbar_->GetPos() : UiRect(); }

// A control is placed by its margin from its parent's corner plus a fixed size. A negative size
// becomes zero.
void ScreenWnd::PlaceControl(const wchar_t* name, const UiRect& rect, bool visible) {
  Control* c = FindControl(name);
  if (!c) return;
  c->SetMargin(UiRect(rect.left, rect.top, 0, 0), false);
  c->SetFixedWidth(std::max(0, rect.GetWidth()), true, false);
  c->SetFixedHeight(std::max(0, rect.GetHeight()), false);
  c->SetVisible(visible);
}

void ScreenWnd::LayoutSelection() {
  // Index 1 and 3 are the top and bottom panels, sized by height; index 0 and 2 are the left and
  // right panels, sized by width. A panel with a size of zero or less is hidden.
  const SelectionLayout l = ui::LayoutSelection(ClampedSelection(), GetClientRect());
  const std::pair<const wchar_t*, int> panels[] = {
      {L"left_panel", l.left_panel}, {L"top_panel", l.top_panel}, {L"right_panel", l.right_panel},
      {L"bottom_panel", l.bottom_panel}};
  for (int i = 0; i < 4; ++i) {
    Control* panel = FindControl(panels[i].first);
    if (!panel) continue;
    if (i == 1 || i == 3) panel->SetFixedHeight(std::max(0, panels[i].second), false);
    else panel->SetFixedWidth(std::max(0, panels[i].second), true, false);
    panel->SetVisible(panels[i].second > 0);
  }
  for (int i = 0; i < 4; ++i) PlaceControl(kLineNames[i], l.lines[i], l.lines_visible);
  for (int i = 0; i < 8; ++i) PlaceControl(kHandleNames[i], l.handles[i], l.handle_visible[i]);
}

void ScreenWnd::UpdateToolbar(bool hide_if_inside) {
  if (!toolbar_) return;
  // The toolbar is shown only in the selected phase; in the none and dragging phases it is hidden.
  if ((state_ & 3) != kPhaseSelected) {
    toolbar_->SetVisible(false);
    return;
  }
  if (palette_) {
    palette_->SetVisible(palette_shown_);
    if (palette_shown_) {
      // The text tool, the mosaic and blur tools, and the remaining tools each show a different
      // set of the palette's parts.
      if (tool_ == kToolText) palette_->ShowParts(false, true, false, true);
      else if (tool_ == kToolMosaic || tool_ == kToolBlur) palette_->ShowParts(true, false, true, false);
      else palette_->ShowParts(true, false, false, true);
    }
  }
  // The toolbar's height is the tool row's minimum height plus the palette's measured height at
  // the row width, when the palette is shown.
  int height = std::max(0, toolbar_button_->GetMinHeight());
  if (palette_ && palette_shown_) height += palette_->EstimateSize(CSize(row_width_, 9999)).cy;
  const int margin = DpiManager::GetInstance()->ScaleInt(kToolbarMargin);
  const UiRect sel = ClampedSelection();
  ToolbarPlace place = ui::GetToolbarRect(sel, row_width_, height, screen_cy_, margin);
  // When drawing begins, OnLButtonDown passes true, which hides a toolbar that would cover the
  // selection.
  bool visible = place.visible && !(hide_if_inside && ToolbarCoversSelection(place.rect, sel));
  toolbar_->SetMargin(UiRect(place.rect.left, place.rect.top, 0, 0), false);
  toolbar_->SetFixedWidth(place.rect.GetWidth(), true, false);
  toolbar_->SetVisible(visible);
}

void ScreenWnd::ShowCursor(int cursor) {
  cursor_ = cursor;
  if (GetHost()) GetHost()->SetCursor(cursor);
}

bool ScreenWnd::OnEvent(EventArgs* args) {
  Control* sender = args->pSender;
  // A null sender matches no button name.
  const std::wstring name = sender ? sender->GetName() : std::wstring();
  switch (args->Type) {
    case kEventClick:
      if (name == L"send_btn") OnSend();
      else if (name == L"cancel_btn") Close();
      else if (name == L"save_btn") SaveAs();
      else if (name == L"undo_btn") canvas_->Undo();
      else if (name == L"redo_btn") canvas_->Redo();
      else if (std::find(option_names_.begin(), option_names_.end(), name) != option_names_.end()) OnOptionClick(name);
      break;
    case kEventMouseMenu:
      OnContextMenu();
      return false;  // the window may be gone
    case kEventReturn:
      OnReturn();
      return false;
    case kEventMouseMove:
      if (Control* head = FindControl(L"tip_head")) {
        const UiRect r = ClampedSelection();
        // Edges are inclusive, so each size gets one added: a selection from 10 to 109 shows 100.
        head->SetText(L"(" + std::to_wstring(r.GetWidth() + 1) + L"*" + std::to_wstring(r.GetHeight() + 1) + L")");
      }
      if (Control* size = FindControl(L"tip_size")) size->SetText(L"(0*0)");
      break;
    default:
      break;
  }
  return true;
}

void ScreenWnd::OnOptionClick(const std::wstring& name) {
  // The tool is the option's index plus one. For example, ellipse_option sits at index 1, giving
  // tool 2, the ellipse. OnEvent only calls this for names in the list.
  const int tool = static_cast<int>(std::find(option_names_.begin(), option_names_.end(), name) -
                                    option_names_.begin()) + 1;
  // A click on the current tool's option hides the palette and keeps the tool.
  if (tool == tool_) {
    palette_shown_ = false;
  } else {
    tool_ = tool;
    palette_shown_ = true;
  }
  if (auto* option = dynamic_cast<Option*>(FindControl(name))) option->Selected(true, false);
  canvas_->SetTool(tool_);
  UpdateToolbar(false);
  // The clip follows the clamped selection, so units for the new tool stay inside it.
  canvas_->SetClipRect(ClampedSelection());
}

void ScreenWnd::OnContextMenu() {
  // With no selection a right-click closes the window. In the selected phase it drops the tool,
  // the units and the options and starts over; during a drag it does nothing.
  const int phase = state_ & 3;
  if (phase == kPhaseNone) {
    Close();
    return;
  }
  if (phase != kPhaseSelected) return;
  tool_ = kToolNone;
  canvas_->ClearAll();
  for (const std::wstring& option_name : option_names_) {
    if (auto* option = dynamic_cast<Option*>(FindControl(option_name))) option->Selected(false, false);
  }
  palette_shown_ = false;
  state_ = kPhaseNone;
  // Reset to a zero-size rect at the last press, which is the same shape a new press starts from.
  selection_ = UiRect(last_.x, last_.y, last_.x, last_.y);
  detected_ = UiRect();
  UpdateToolbar(false);
  LayoutSelection();
  ShowCursor(IDC_ARROW);
}

void ScreenWnd::OnFinalMessage(HWND hwnd) {
  // The host is told before the base class finishes; result_path_ is empty when no file was
  // written.
  ScreenCaptureHost::Instance()->OnCaptureEnded(this, result_path_);
  WindowImplBase::OnFinalMessage(hwnd);
}

}  // namespace ui
