/*
 * Holds the one capture host, opens the full-screen capture window, hands its result to the stored
 * finish callback, and builds the receiver line of the capture toolbar. busy and window_ mark a
 * capture under way from StartCapture until OnCaptureEnded or a failed create.
 */
#include "media/screen_capture_host.h"

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/language_table.h"
#include "media/screen_wnd.h"

namespace {

constexpr std::size_t kInfoLimit = 128;
constexpr std::size_t kFirstCut = 64;

std::size_t Weight(const std::wstring& text) { return text.size() + nbase::UTF16ToUTF8(text).size(); }

}  // namespace

ScreenCaptureHost* ScreenCaptureHost::Instance() {
  static ScreenCaptureHost* host = new ScreenCaptureHost;  // kept until exit
  return host;
}

bool ScreenCaptureHost::StartCapture(FinishCallback finish_callback, const std::wstring& receiver_name, HWND parent,
                                     ui::RichEdit* input_box) {
  if (busy) return false;
  busy = true;
  finish = std::move(finish_callback);
  auto* window = new ui::ScreenWnd(receiver_name, parent, input_box);
  window_ = window;
  // A pop-up over the whole screen, above every window, off the task bar;
  // InitWindow places it.
  const DWORD ex_style = WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_KIT_SCREEN_COVER;
  // On a failed create the state is reset so a later StartCapture can open a window.
  if (!window->Create(nullptr, L"ScreenWnd", WS_POPUP, ex_style, false, ui::UiRect())) {
    QLOG_ERR("capture", L"the capture window could not be made");
    // A window destroyed during its creation deletes itself in its final message.
    window_ = nullptr;
    busy = false;
    finish = nullptr;
    return false;
  }
  window->ShowWindow(true, true);
  window->ActiveWindow();
  return true;
}

void ScreenCaptureHost::OnCaptureEnded(ui::ScreenWnd* window, const std::wstring& result_path) {
  // A report from a window that is no longer the current one is ignored.
  if (window != window_) return;
  window_ = nullptr;
  busy = false;
  // The callback is taken out and busy cleared before it runs, so the callback can start another
  // capture.
  FinishCallback callback = std::move(finish);
  finish = nullptr;
  if (callback) callback(!result_path.empty(), result_path);
}

std::wstring ReceiverInfoText(const std::wstring& receiver_name) {
  if (receiver_name.empty()) return std::wstring();
  std::wstring format = ui::LanguageTable::GetInstance()->GetStringViaID(L"STRID_CAPTUREFORM_SENDINFO");
  std::wstring text = format;
  const std::size_t at = format.find(L"%s");
  if (at != std::wstring::npos) text = format.substr(0, at) + receiver_name + format.substr(at + 2);
  if (Weight(text) <= kInfoLimit) return text;
  // An ASCII text of 100 characters weighs 200; cut to 64 it weighs 128 and passes.
  text = text.substr(0, kFirstCut);
  while (!text.empty() && Weight(text) > kInfoLimit) text.pop_back();
  return text + L"...";
}
