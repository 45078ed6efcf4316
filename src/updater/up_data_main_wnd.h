#pragma once
// The updater's only window: the release notes of the new version, the
// progress climbing one percent per tick, and at the end the client
// started again. The update itself runs in an UpdateSession.

#include <memory>
#include <string>

#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/window_impl_base.h"
#include "updater/update_session.h"
#include "updater/version_check.h"

namespace ui {

class ListBox;
class Progress;

class CUpDataMainWndUI : public WindowImplBase {
 public:
  static constexpr UINT kTickTimer = 1;
  static constexpr UINT kTickMs = 50;
  static constexpr DWORD kStyle = 0x10CF0000;  // WS_VISIBLE | WS_OVERLAPPEDWINDOW
  static constexpr DWORD kExStyle = 0x100;     // WS_EX_WINDOWEDGE

  CUpDataMainWndUI(updater::VersionInfo info, updater::UpdateOptions options);
  ~CUpDataMainWndUI() override;

  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"res\\UpdataWnd.xml"; }
  std::wstring GetWindowClassName() const override { return L"CUpDataMainWndUI"; }
  UINT GetClassStyle() const override { return 11; }
  void InitWindow() override;
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;
  // Deletes the window, then ends the message loop.
  void OnFinalMessage(HWND hwnd) override;

  bool OnComplete(EventArgs* args);

  // Creates, centres and shows the window titled "Lumora升级"; it deletes
  // itself when closed and then ends the message loop.
  static CUpDataMainWndUI* Open(updater::VersionInfo info, updater::UpdateOptions options);

 private:
  void FillReleaseNotes();
  void OnTick();
  void ShowPercent(int percent);
  void ShowFailure();
  void StartClientOnce();

  Button* complete_ = nullptr;
  Label* slider_label_ = nullptr;
  Progress* slr_progress_ = nullptr;
  Label* progress_pos_ = nullptr;
  ListBox* contant_ = nullptr;

  updater::VersionInfo info_;
  std::unique_ptr<updater::UpdateSession> session_;
  bool client_started_ = false;
};

}  // namespace ui
