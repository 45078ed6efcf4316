// The capture window's ends: the finished picture as a file and on the
// clipboard, sending it to the chat, and saving it elsewhere.

#include <cairo.h>

#include <ctime>
#include <memory>

#include "connection/window_messages.h"
#include "core/path_util.h"
#include "framework/base/logger.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/language_table.h"
#include "framework/ui/window_host.h"
#include "media/capture_file.h"
#include "media/screen_capture_host.h"
#include "media/screen_edit.h"
#include "media/screen_wnd.h"

namespace ui {

namespace {

constexpr const wchar_t* kScreenshotFolder = L"Screenshot";
constexpr const wchar_t* kSaveTitle = L"保存图片";
constexpr const wchar_t* kSaveFilter = L"图像文件(*.png)";
constexpr const wchar_t* kSaveExt = L".png";

std::tm LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

std::wstring Text(const wchar_t* id, const std::wstring& reason) {
  std::wstring text = LanguageTable::GetInstance()->GetStringViaID(id);
  const std::size_t at = text.find(L"%s");
  if (at != std::wstring::npos) text.replace(at, 2, reason);
  return text;
}

}  // namespace

cairo_surface_t* ScreenWnd::MakePicture() {
  if (!desktop_ || (state_ & 3) != kPhaseSelected) return nullptr;
  const UiRect r = ClampedSelection();
  const int w = r.right - r.left + 1, h = r.bottom - r.top + 1;
  // The units go onto a copy: the frozen desktop stays as it was, so a
  // window kept open after a failed save shows each unit once.
  const int dw = cairo_image_surface_get_width(desktop_), dh = cairo_image_surface_get_height(desktop_);
  cairo_surface_t* work = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, dw, dh);
  cairo_t* dc = cairo_create(work);
  cairo_set_source_surface(dc, desktop_, 0, 0);
  cairo_paint(dc);
  canvas_->SetClipRect(r);
  // Drawn afresh from the desktop, not from what the screen shows.
  canvas_->DropCaches();
  canvas_->PaintUnits(dc);
  canvas_->DropCaches();
  canvas_->Invalidate();
  cairo_destroy(dc);
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cut = cairo_create(picture);
  cairo_set_operator(cut, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cut, work, -r.left, -r.top);
  cairo_paint(cut);
  cairo_destroy(cut);
  cairo_surface_destroy(work);
  cairo_surface_flush(picture);
  return picture;
}

bool ScreenWnd::FinishCapture() {
  if (tool_ == kToolText) canvas_->CommitText();
  save_error_.clear();
  cairo_surface_t* picture = MakePicture();
  if (!picture) return false;
  const std::string png = EncodePng(picture);
  const std::filesystem::path path =
      WriteCaptureFile(GetUserDataPath() / kScreenshotFolder, CaptureFileStem(LocalNow()), png, &save_error_);
  if (!path.empty()) result_path_ = path.wstring();
  else QLOG_WAR("capture", L"screenshot not written: {0}") << save_error_;
  PutOnClipboard(picture, png);
  cairo_surface_destroy(picture);
  return !path.empty();
}

void ScreenWnd::PutOnClipboard(cairo_surface_t*, const std::string& png) {
  ClipboardData data;
  // The file list goes as UTF-8 file URIs (text/uri-list and the file
  // managers' copied-files list); the picture as PNG.
  if (!png.empty()) data.Add(kClipboardImage, png);
  if (!result_path_.empty()) data.Add(kClipboardFiles, EncodeFileList({std::filesystem::path(result_path_)}));
  if (!data.IsEmpty()) GetHostPlatform()->SetClipboard(data);
}

void ScreenWnd::ReportSaveFailure(const std::wstring& reason) {
  // The tool covers every window, the box too: it steps aside meanwhile.
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  const bool shown = IsWindowVisible();
  if (shown) ShowWindow(false, false);
  MessageBoxW(GetHWND(), Text(L"STRID_CAPTUREFORM_SAVE_FAILED", reason).c_str(), kSaveTitle, MB_OK | MB_ICONWARNING);
  if (!self.expired() && shown && !IsClosing()) ShowWindow(true, true);
}

void ScreenWnd::OnSend() {
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  const bool had_picture = desktop_ && (state_ & 3) == kPhaseSelected;
  if (FinishCapture()) {
    const ScreenCaptureHost::ImageInserter& insert = ScreenCaptureHost::Instance()->GetImageInserter();
    if (insert && input_box_) insert(input_box_, result_path_);
  } else if (had_picture) {
    ReportSaveFailure(save_error_);
  }
  if (!self.expired()) Close();
}

void ScreenWnd::OnReturn() {
  std::weak_ptr<nbase::WeakFlag> self = GetWeakFlag();
  const bool had_picture = desktop_ && (state_ & 3) == kPhaseSelected;
  if (FinishCapture()) {
    // The path travels whole on the heap; the receiver frees it, and so
    // does the kit when the parent is gone before delivery.
    auto path = std::make_unique<std::wstring>(result_path_);
    if (ui::PostMessage(parent_, WM_CAPTURE_DONE, reinterpret_cast<WPARAM>(path.get()), 0)) path.release();
  } else if (had_picture) {
    ReportSaveFailure(save_error_);
  }
  if (!self.expired()) Close();
}

void ScreenWnd::SaveAs() {
  FileDialogRequest request;
  request.save = true;
  request.title = kSaveTitle;
  request.default_name = SaveAsDefaultName(LocalNow());
  request.default_ext = kSaveExt;
  request.filters.emplace_back(kSaveFilter, L"*.png");
  request.owner = GetHWND();
  // The dialog would open under the tool, which covers every window.
  const bool shown = IsWindowVisible();
  if (shown) ShowWindow(false, false);
  GetHostPlatform()->ShowFileDialog(request, ToWeakCallback([this, shown](const std::wstring& chosen) {
    if (shown) ShowWindow(true, true);
    if (chosen.empty()) return;
    if (tool_ == kToolText) canvas_->CommitText();
    cairo_surface_t* picture = MakePicture();
    if (!picture) return;
    std::wstring error;
    const bool saved = SavePictureByExtension(picture, chosen, &error);
    cairo_surface_destroy(picture);
    // A failed save keeps the window and the picture; the agent may choose again.
    if (saved) Close();
    else ReportSaveFailure(error);
  }));
}

}  // namespace ui
