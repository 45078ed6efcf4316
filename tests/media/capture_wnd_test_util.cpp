/*
 * Connects the capture window tests. UseScreen installs a fake screen, builds a ParentWindow whose
 * rich edit is named input_edit, and routes picture insertion through InsertImage. StartCapture
 * then opens a capture aimed at that window and records each finish callback in finished. A
 * completed capture also reaches the parent as WM_CAPTURE_DONE, carrying a heap-allocated path
 * that HandleMessage takes over and appends to done. TearDown destroys both windows, pumps
 * messages, and only after that deletes the parent and clears the screen.
 */
#include "media/capture_wnd_test_util.h"

#include "chat_content/rich_edit_objects.h"
#include "connection/window_messages.h"
#include "framework/ui/headless_host.h"
#include "media/screen_capture_host.h"

namespace capture_test {

ParentWindow::ParentWindow() : HolderWindow(400, 300) {
  input = new ui::RichEdit;
  input->SetName(L"input_edit");
  root->Add(input);
}

LRESULT ParentWindow::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == ui::WM_CAPTURE_DONE) {
    // wparam carries a std::wstring allocated with new. The unique_ptr deletes it on return, and a
    // zero wparam records nothing.
    std::unique_ptr<std::wstring> path(reinterpret_cast<std::wstring*>(wparam));
    if (path) done.push_back(*path);
    return 0;
  }
  return HolderWindow::HandleMessage(msg, wparam, lparam);
}

void CaptureWndTest::UseScreen(std::unique_ptr<platform::FakeScreen> screen) {
  platform::SetScreen(std::move(screen));
  parent = new ParentWindow;
  ScreenCaptureHost::Instance()->SetImageInserter(
      [](ui::RichEdit* edit, const std::wstring& path) { return InsertImage(edit, path); });
  ui::GetHeadlessPlatform()->ClearClipboard();
}

void CaptureWndTest::TearDown() {
  if (ui::ScreenWnd* w = ScreenCaptureHost::Instance()->GetCaptureWindow()) w->Destroy();
  if (parent) parent->Destroy();
  ui::TestDriver::Pump();
  // The parent is deleted only after the pump, so messages queued by Destroy are handled while the
  // object still exists.
  delete parent;
  platform::SetScreen(nullptr);
}

ui::ScreenWnd* CaptureWndTest::StartCapture() {
  finished.clear();
  EXPECT_TRUE(ScreenCaptureHost::Instance()->StartCapture(
      [this](bool has_file, const std::wstring& path) { finished.emplace_back(has_file, path); }, L"",
      parent ? parent->GetHWND() : nullptr, parent ? parent->input : nullptr));
  ui::ScreenWnd* w = ScreenCaptureHost::Instance()->GetCaptureWindow();
  // A new driver is bound to each capture window as it opens. When no window opens, the previous
  // driver is kept.
  if (w) driver = std::make_unique<ui::TestDriver>(w);
  return w;
}

bool CaptureWndTest::Ended() { return ScreenCaptureHost::Instance()->GetCaptureWindow() == nullptr; }

}  // namespace capture_test
