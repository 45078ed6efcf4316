#pragma once
// The process's screenshot tool: one capture window at a time, and the
// report of its end. UI thread only.

#include <functional>
#include <string>

#include "framework/ui/win_defs.h"

namespace ui {
class RichEdit;
class ScreenWnd;
}  // namespace ui

class ScreenCaptureHost {
 public:
  // (true, path) when the finish step wrote a PNG, else (false, "").
  using FinishCallback = std::function<void(bool has_file, const std::wstring& path)>;
  // Appends a picture file to a chat input box as an embedded object.
  using ImageInserter = std::function<bool(ui::RichEdit* input_box, const std::wstring& path)>;

  static ScreenCaptureHost* Instance();

  // Opens the capture window over the whole screen. False, keeping the
  // callback of the capture under way, while one is open.
  bool StartCapture(FinishCallback finish, const std::wstring& receiver_name, HWND parent,
                    ui::RichEdit* input_box);

  // The send button's way into the input box; the main window sets it once.
  void SetImageInserter(ImageInserter inserter) { inserter_ = std::move(inserter); }
  const ImageInserter& GetImageInserter() const { return inserter_; }

  // The open capture window, null when none (tests drive it).
  ui::ScreenWnd* GetCaptureWindow() const { return window_; }
  // From the capture window's final message.
  void OnCaptureEnded(ui::ScreenWnd* window, const std::wstring& result_path);

  bool busy = false;
  FinishCallback finish;

 private:
  ScreenCaptureHost() = default;
  ImageInserter inserter_;
  ui::ScreenWnd* window_ = nullptr;
};

// The toolbar's text for a receiver: the language string around the name,
// cut while its characters plus its UTF-8 bytes exceed 128 (first to 64
// characters, then one at a time) with "..." after a cut. Empty for an
// empty name.
std::wstring ReceiverInfoText(const std::wstring& receiver_name);
