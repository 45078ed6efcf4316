/*
 * Shows one picture file in a window. InitWindow looks up every named skin control and destroys
 * the window if any is missing or of the wrong kind; whole_ is set only when all were found, and
 * the code that uses those pointers waits for it. LoadPicture shows still pictures in the
 * UiImageView and animated ones as gif_image_'s background, fits the window to the work area and
 * refreshes the navigation from ImagePreviewHost. Clicks bubble to OnClicked, and HandleMessage
 * adds keys, panning by drag, wheel zoom and the maximised look; a scale tip appears after the
 * first paint and hides after kScaleTipMs.
 */
#include "media/image_view_form.h"

#include <algorithm>
#include <chrono>
#include <cwchar>
#include <filesystem>
#include <system_error>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "framework/ui/box.h"
#include "framework/ui/language_table.h"
#include "framework/ui/window_host.h"
#include "media/file_copy.h"
#include "media/image_preview_host.h"
#include "media/image_view_geometry.h"
#include "media/ui_image_view.h"
#include "platform/app_folders.h"
#include "platform/picture.h"

namespace {

constexpr const char* kLogSource = "image_view";
constexpr const wchar_t* kBackImage = L"file='win_bg.png' corner='30,40,50,40'";
constexpr const wchar_t* kBackImageMaximized = L"file='win_bg.png' corner='30,40,50,40' source='13,13,184,184'";

std::wstring Text(const wchar_t* id) { return ui::LanguageTable::GetInstance()->GetStringViaID(id); }

std::filesystem::path PathOf(const std::wstring& text) { return std::filesystem::u8path(nbase::UTF16ToUTF8(text)); }

}  // namespace

// A flag of its own, so that the pending hide of the scale tip can be cancelled without dropping
// the window's other callbacks.
ImageViewForm::ImageViewForm() : tip_hide_(std::make_unique<nbase::WeakCallbackFlag>()) {}

ImageViewForm::~ImageViewForm() = default;

ui::Control* ImageViewForm::CreateControl(const std::wstring& class_name) {
  if (class_name == L"ImageView") return new UiImageView;
  return nullptr;
}

void ImageViewForm::InitWindow() {
  bool whole = true;
  // Logs each missing name and carries on, so one pass reports every gap.
  auto find = [this, &whole](const wchar_t* name) {
    ui::Control* c = FindControl(name);
    if (!c) {
      QLOG_ERR(kLogSource, L"the viewer's skin has no {0}") << name;
      whole = false;
    }
    return c;
  };
  back_image_ = find(L"back_image");
  gif_image_ = find(L"gif_image");
  // A control of the wrong kind casts to null. The checks below tell that case apart from a
  // missing control, which find has already logged.
  image_view_ = dynamic_cast<UiImageView*>(find(L"image_view"));
  close_btn_ = find(L"close_btn");
  close_btn_max_ = find(L"close_btn_max");
  scale_info_bg_ = dynamic_cast<ui::Box*>(find(L"scale_info_bg"));
  scale_info_ = find(L"scale_info");
  preimage_btn_ = find(L"preimage_btn");
  nextimage_btn_ = find(L"nextimage_btn");
  tool_bar_ = dynamic_cast<ui::Box*>(find(L"tool_bar"));
  tool_bar_btns_ = dynamic_cast<ui::Box*>(find(L"tool_bar_btns"));
  num_tip_bg_ = dynamic_cast<ui::Box*>(find(L"num_tip_bg"));
  num_info_ = find(L"num_info");
  normal_btn_ = find(L"normal_btn");
  max_btn_ = find(L"max_btn");
  restore_btn_ = find(L"restore_btn");
  magnify_btn_ = find(L"magnify_btn");
  reduce_btn_ = find(L"reduce_btn");
  rotate_btn_ = find(L"rotate_btn");
  save_btn_ = find(L"save_btn");
  // The boxes are used as boxes.
  for (auto [box, name] : {std::pair<ui::Box*, const wchar_t*>{scale_info_bg_, L"scale_info_bg"},
                           {tool_bar_, L"tool_bar"}, {tool_bar_btns_, L"tool_bar_btns"},
                           {num_tip_bg_, L"num_tip_bg"}}) {
    if (!box && FindControl(name)) {
      QLOG_ERR(kLogSource, L"the viewer's skin has {0}, but not as a box") << name;
      whole = false;
    }
  }
  if (!image_view_ && FindControl(L"image_view")) {
    QLOG_ERR(kLogSource, L"the viewer's skin has image_view, but not as a picture view");
    whole = false;
  }
  if (!whole) {
    // A damaged installation: no viewer rather than one that crashes. The
    // window goes at once, and its creator sees the failed creation.
    QLOG_ERR(kLogSource, L"the picture viewer cannot be shown: its skin is incomplete");
    // whole_ stays false, so HandleMessage leaves every message to the base class except
    // WM_DESTROY, which still tells the host.
    Destroy();
    return;
  }

  whole_ = true;
  // A click on any control bubbles to the root; the weak callback does nothing once the window is
  // gone.
  GetRoot()->AttachBubbledEvent(ui::kEventClick, ToWeakCallback([this](ui::EventArgs* args) { return OnClicked(args); }));
  // Shown only while maximised, by ApplySizeLook.
  close_btn_max_->SetVisible(false);
}

bool ImageViewForm::LoadPicture(bool resize, bool no_save, const std::wstring& path) {
  // Nothing is loaded for an empty path or before InitWindow has found the whole skin.
  if (path.empty() || !whole_) return false;
  path_ = path;
  save_btn_->SetEnabled(!no_save);
  // Reset on each load, because an animated picture raises the minimum to its window size.
  SetMinInfo(kMinWidth, kMinHeight, false);
  scale_info_bg_->SetVisible(false);
  int margin = IsZoomed() ? 0 : kViewMargin;
  image_view_->SetMargin(ui::UiRect(margin, margin, margin, margin), false);
  gif_image_->SetVisible(false);
  image_view_->SetVisible(true);
  // Asks for the scale tip after the first paint; while this is set, a scale of 100% shows no tip.
  pending_tip_ = true;

  std::error_code error;
  int frames = image_view_->LoadImage(path);
  // A missing file leaves the window at its minimum size, with no tip.
  if (!std::filesystem::exists(PathOf(path), error)) {
    pending_tip_ = false;
    Resize(kMinWidth, kMinHeight, false, false);
    SetTopmost(false);
    UpdateNavigation();
    return true;
  }
  ui::CSize picture = image_view_->GetPictureSize();
  int w = 0, h = 0, m = 0;
  FitToWorkArea(picture.cx, picture.cy, w, h, m);
  // The window is never smaller than kMinWidth by kMinHeight, whatever the fit gives.
  int window_w = std::max(kMinWidth, w + m), window_h = std::max(kMinHeight, h + m);
  if (resize) Resize(window_w, window_h, false, false);
  // An animated picture is shown at the fitted size as gif_image_'s background. The window then
  // cannot shrink below its size, and the zoom, rotate and size buttons are off, since the picture
  // view is hidden.
  if (frames > 1) {
    SetMinInfo(window_w, window_h, false);
    gif_image_->SetBkImage(path);
    gif_image_->SetFixedWidth(w);
    gif_image_->SetFixedHeight(h);
    // The row that centres it takes its height.
    gif_image_->GetParent()->SetFixedHeight(h);
    gif_image_->SetVisible(true);
    image_view_->SetVisible(false);
    SetPictureButtonsEnabled(false);
    UpdateNavigation();
    return true;
  }
  // A window that showed an animated picture before gets its buttons back.
  SetPictureButtonsEnabled(true);
  SetTopmost(false);
  UpdateNavigation();
  ShowTipAfterFirstPaint();
  return true;
}

void ImageViewForm::SetPictureButtonsEnabled(bool enabled) {
  for (ui::Control* c : {normal_btn_, magnify_btn_, reduce_btn_, rotate_btn_, max_btn_, restore_btn_}) {
    c->SetEnabled(enabled);
  }
}

void ImageViewForm::ShowTipAfterFirstPaint() {
  // Queued behind the paint the load asked for, so the fit is known.
  nbase::ThreadManager::PostTask(nbase::kThreadUI, ToWeakCallback([this]() {
    if (!pending_tip_ || !image_view_->IsVisible()) return;
    // Painting first lets the view settle its scale before the tip reads it.
    PaintNow();
    ShowScaleTip(true);
    pending_tip_ = false;
  }));
}

void ImageViewForm::FitToWorkArea(int picture_width, int picture_height, int& width, int& height,
                                  int& margin) const {
  margin = IsZoomed() ? 0 : kFitMargin;
  ui::UiRect work = ui::GetHostPlatform()->GetWorkArea();
  int avail_w = work.GetWidth() - margin, avail_h = work.GetHeight() - margin;
  float scale = media::FitScale(ui::CSize(avail_w, avail_h), ui::CSize(picture_width, picture_height));
  // The truncated product is kept inside the available area.
  width = std::min(static_cast<int>(static_cast<float>(picture_width) * scale), avail_w);
  height = std::min(static_cast<int>(static_cast<float>(picture_height) * scale), avail_h);
}

void ImageViewForm::ShowScaleTip(bool show) {
  if (!show) {
    scale_info_bg_->SetVisible(false);
    return;
  }
  // Cancelling the earlier hide gives each tip the full delay.
  tip_hide_->Cancel();
  nbase::ThreadManager::PostDelayedTask(nbase::kThreadUI, tip_hide_->ToWeakCallback([this]() {
    ShowScaleTip(false);
  }), std::chrono::milliseconds(kScaleTipMs));
  int percent = static_cast<int>(image_view_->GetScale() * 100);
  // Rounds to tens: 84 gives 80 and 85 gives 90.
  if (image_view_->IsRounding()) percent = (percent + 5) / 10 * 10;
  if (percent == 100 && pending_tip_) return;
  // normal_btn, which sets the scale to 1, is enabled only away from 100%.
  normal_btn_->SetEnabled(percent != 100 && image_view_->IsVisible());
  wchar_t text[32];
  std::swprintf(text, 32, L"%d%%", percent);
  scale_info_->SetText(text);
  scale_info_bg_->SetVisible(true);
}

void ImageViewForm::UpdateToolBar() {
  POINT cursor;
  ::GetCursorPos(&cursor);
  // GetCursorPos gives screen coordinates, hence the conversion; the tool bar shows only while the
  // cursor is inside the client area.
  bool inside = GetClientRect().IsPointIn(ScreenToClient(cursor));
  if (inside) {
    normal_btn_->SetEnabled(image_view_->GetScale() != 1.0f && image_view_->IsVisible());
    max_btn_->SetVisible(!IsZoomed());
    restore_btn_->SetVisible(IsZoomed());
  }
  tool_bar_->SetVisible(inside);
}

void ImageViewForm::UpdateNavigation() {
  ImagePreviewHost* host = ImagePreviewHost::Instance();
  bool next = host->HasNeighbour(true), previous = host->HasNeighbour(false);
  nextimage_btn_->SetEnabled(next);
  nextimage_btn_->SetToolTipText(next ? L"" : Text(L"STRID_IMAGEVIEWFORM_LAST"));
  preimage_btn_->SetEnabled(previous);
  preimage_btn_->SetToolTipText(previous ? L"" : Text(L"STRID_IMAGEVIEWFORM_FIRST"));
  int position = 0, count = 0;
  host->GetPosition(position, count);
  // No counter is shown for a single picture or for one the list does not hold.
  if (count < 2 || position == 0) {
    num_tip_bg_->SetVisible(false);
  } else {
    wchar_t text[48];
    std::swprintf(text, 48, L"%d / %d", position, count);
    num_info_->SetText(text);
    num_tip_bg_->SetVisible(true);
  }
  UpdateToolBar();
}

bool ImageViewForm::IsOverButtons(ui::CPoint pt) const {
  // The cast gives the braced list one element type, since tool_bar_btns_ is a Box.
  for (ui::Control* c : {close_btn_, close_btn_max_, static_cast<ui::Control*>(tool_bar_btns_), nextimage_btn_,
                         preimage_btn_}) {
    if (c->IsReallyVisible() && c->GetPos().IsPointIn(pt)) return true;
  }
  return false;
}

bool ImageViewForm::IsOverDraggablePicture(ui::CPoint pt) const {
  return image_view_->IsVisible() && image_view_->IsDraggable() && image_view_->GetPictureRect().IsPointIn(pt);
}

LRESULT ImageViewForm::HitTest(ui::CPoint pt) {
  // Until the skin is known to be whole, the control pointers may be null.
  if (!whole_) return WindowImplBase::HitTest(pt);
  ui::Control* close = IsZoomed() ? close_btn_max_ : close_btn_;
  if (close->IsVisible() && close->GetPos().IsPointIn(pt)) return HTCLIENT;
  if (IsOverDraggablePicture(pt)) {
    bool over_tools = tool_bar_btns_->IsReallyVisible() && tool_bar_btns_->GetPos().IsPointIn(pt);
    // Over a draggable picture the point counts as client area, where button-down starts panning,
    // except over the tool buttons of a window that is not maximised.
    if (!(over_tools && !IsZoomed())) return HTCLIENT;
  }
  // Everywhere else the skin's caption, which covers the whole window,
  // lets the user move the window by dragging.
  return WindowImplBase::HitTest(pt);
}

bool ImageViewForm::OnClicked(ui::EventArgs* args) {
  if (!args->pSender) return true;
  const std::wstring& name = args->pSender->GetName();
  if (name == L"close_btn" || name == L"close_btn_max") {
    Close();
  } else if (name == L"preimage_btn" || name == L"nextimage_btn") {
    // Loads the neighbour into this same window.
    ImagePreviewHost::Instance()->ShowNext(name == L"nextimage_btn");
  } else if (name == L"normal_btn") {
    image_view_->SetScale(1.0f);
    ShowScaleTip(true);
  } else if (name == L"max_btn") {
    Maximize();
  } else if (name == L"restore_btn") {
    Restore();
  } else if (name == L"magnify_btn" || name == L"reduce_btn") {
    UpdateLayout();
    image_view_->Prepare();
    // reduce_btn passes true, as a wheel turn with a delta of 0 or less does.
    image_view_->Zoom(name == L"reduce_btn");
    ShowScaleTip(true);
  } else if (name == L"rotate_btn") {
    image_view_->RotateClockwise();
  } else if (name == L"save_btn") {
    SaveCopy();
  }
  return true;
}

std::wstring ImageViewForm::SaveName(const std::tm& local, const std::wstring& extension) {
  wchar_t name[64];
  // tm_year counts from 1900 and tm_mon from 0. The name is IMG, then the date as eight digits, an
  // underscore and the time as six digits.
  std::swprintf(name, 64, L"IMG%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return name + extension;
}

std::wstring ImageViewForm::CopyExtension(const std::wstring& path) {
  std::filesystem::path file = PathOf(path);
  std::wstring own = nbase::UTF8ToUTF16(file.extension().u8string());
  // A file without an extension asks platform::GetImageExtension for one.
  return own.empty() ? platform::GetImageExtension(file) : own;
}

void ImageViewForm::SaveCopy() {
  if (path_.empty()) return;
  std::wstring extension = CopyExtension(path_);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills a local tm without using the buffer that localtime shares.
  localtime_r(&now, &local);
  ui::FileDialogRequest request;
  request.save = true;
  request.default_name = SaveName(local, extension);
  request.default_ext = extension;
  request.filters.emplace_back(Text(L"STRID_IMAGEVIEWFORM_PIC_FILE") + L"(*" + extension + L")", L"*" + extension);
  request.owner = GetHWND();
  request.folder = platform::GetDownloadFolder();
  // The path is captured now, so loading another picture while the dialog is open does not change
  // what is saved.
  std::wstring source = path_;
  ui::GetHostPlatform()->ShowFileDialog(request, ToWeakCallback([this, source](const std::wstring& target) {
    OnSaveChosen(source, target);
  }));
}

void ImageViewForm::OnSaveChosen(const std::wstring& source, const std::wstring& target) {
  // An empty target saves nothing.
  if (target.empty()) return;
  // The picture is copied as it is, whatever extension the chosen name has.
  if (media::CopyFileWhole(PathOf(source), PathOf(target))) return;
  // CopyFileWhole has logged the cause; the user gets a warning box.
  MessageBoxW(GetHWND(), Text(L"STRID_IMAGEVIEWFORM_SAVE_FAILED").c_str(), Text(L"STRING_TIPS").c_str(),
              MB_OK | MB_ICONWARNING);
}

void ImageViewForm::ApplySizeLook(bool maximized) {
  back_image_->SetBkImage(maximized ? kBackImageMaximized : kBackImage);
  int margin = maximized ? 0 : kViewMargin;
  image_view_->SetMargin(ui::UiRect(margin, margin, margin, margin), false);
  // Topmost only while maximised.
  SetTopmost(maximized);
  max_btn_->SetVisible(!maximized);
  close_btn_->SetVisible(!maximized);
  restore_btn_->SetVisible(maximized);
  close_btn_max_->SetVisible(maximized);
}

LRESULT ImageViewForm::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // Before its controls are known (and for a skin that lacked some) the
  // window is the kit's alone; its host still hears that it goes.
  if (!whole_ && msg != WM_DESTROY) return WindowImplBase::HandleMessage(msg, wparam, lparam);
  switch (msg) {
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE) {
        Close();
      } else if (wparam == VK_LEFT || wparam == VK_RIGHT) {
        // ShowNext reloads this window; if the window went meanwhile, this returns without
        // touching its members.
        std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
        ImagePreviewHost::Instance()->ShowNext(wparam == VK_RIGHT);
        if (self.expired()) return 0;
      }
      break;
    case WM_CLOSE:
      // A dialog of the window is open: it must be answered first.
      if (!IsWindowEnabled()) {
        ActiveWindow();
        return 0;
      }
      break;
    case WM_DESTROY:
      // The host forgets the window before it is gone.
      ImagePreviewHost::Instance()->OnFormDestroyed(this);
      break;
    case WM_KILLFOCUS:
      // The base class also gets a mouse leave when focus goes.
      WindowImplBase::HandleMessage(WM_MOUSELEAVE, 0, 0);
      break;
    case WM_MOUSELEAVE:
    case WM_NCMOUSEMOVE:
      UpdateToolBar();
      break;
    case WM_LBUTTONDBLCLK: {
      // No maximise by a double click on the window's face.
      ui::CPoint pt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      if (HitTest(pt) != HTCLIENT) return 0;
      break;
    }
    case WM_LBUTTONDOWN: {
      ui::CPoint pt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      // Kept in screen coordinates, like the move positions it is compared with.
      last_pos_ = ClientToScreen(pt);
      if (!IsOverButtons(pt) && IsOverDraggablePicture(pt)) {
        dragging_ = true;
        if (GetHost()) GetHost()->SetCursor(IDC_HAND);
      }
      break;
    }
    case WM_MOUSEMOVE: {
      ui::CPoint pt(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      ui::CPoint screen = ClientToScreen(pt);
      if (dragging_) {
        if (screen != last_pos_) {
          // The offset is the old position minus the new one: a move of 10 pixels to the right
          // adds -10, 0.
          image_view_->AddOffsets(last_pos_.x - screen.x, last_pos_.y - screen.y);
          last_pos_ = screen;
        }
        if (GetHost()) GetHost()->SetCursor(IDC_HAND);
        // While panning, the base class does not see the move.
        return 0;
      }
      last_pos_ = screen;
      std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
      LRESULT result = WindowImplBase::HandleMessage(msg, wparam, lparam);
      // If the window went during the base handler, its members are not touched.
      if (self.expired()) return result;
      if (GetHost() && !IsOverButtons(pt) && IsOverDraggablePicture(pt)) GetHost()->SetCursor(IDC_SIZEALL);
      UpdateToolBar();
      return result;
    }
    case WM_LBUTTONUP:
      dragging_ = false;
      break;
    case WM_MOUSEWHEEL:
      if (image_view_->IsVisible()) {
        UpdateLayout();
        image_view_->Prepare();
        image_view_->Zoom(GET_WHEEL_DELTA_WPARAM(wparam) <= 0);
        ShowScaleTip(true);
        // The wheel message carries screen coordinates.
        ui::CPoint pt = ScreenToClient(ui::CPoint(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)));
        if (GetHost()) {
          int cursor = IDC_ARROW;
          if (IsOverDraggablePicture(pt)) cursor = dragging_ ? IDC_HAND : IDC_SIZEALL;
          GetHost()->SetCursor(cursor);
        }
        UpdateToolBar();
      }
      // The wheel is always consumed, whether or not it zoomed.
      return 0;
    case WM_SIZE:
      // The look follows the new state only after the base class has handled the size; a minimise
      // changes nothing.
      if (wparam != SIZE_MINIMIZED) {
        std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
        LRESULT result = WindowImplBase::HandleMessage(msg, wparam, lparam);
        if (!self.expired() && back_image_) ApplySizeLook(IsZoomed());
        return result;
      }
      break;
    default:
      break;
  }
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}
