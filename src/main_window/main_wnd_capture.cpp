// The main window's screenshot button.

#include "chat_content/rich_edit_objects.h"
#include "main_window/main_wnd.h"
#include "media/screen_capture_host.h"

namespace ui {

void MainWnd::OnCaptureButton() {
  ScreenCaptureHost* host = ScreenCaptureHost::Instance();
  host->SetImageInserter([](RichEdit* edit, const std::wstring& path) { return InsertImage(edit, path); });
  // The picture arrives by WM_CAPTURE_DONE; the end itself needs nothing here.
  host->StartCapture([](bool, const std::wstring&) {}, std::wstring(), GetHWND(), controls_.input_edit);
}

}  // namespace ui
