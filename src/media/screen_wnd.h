#pragma once
// The capture window: a frozen copy of the whole screen under a pop-up
// that covers it. The agent picks a window or drags a selection, moves it
// by its handles, draws on it and sends, copies or saves the picture.

#include <string>
#include <vector>

#include "framework/ui/window_impl_base.h"
#include "media/capture_geometry.h"

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class CColorPalette;
class RichEdit;
class ScreenEdit;

class ScreenWnd : public WindowImplBase {
 public:
  ScreenWnd(const std::wstring& receiver_name, HWND parent, RichEdit* input_box);
  ~ScreenWnd() override;

  std::wstring GetSkinFolder() override { return L""; }
  std::wstring GetSkinFile() override { return L"res\\ScreenWnd.xml"; }
  std::wstring GetWindowClassName() const override { return L"ScreenWnd"; }
  // Redraw on both size changes, and double clicks.
  UINT GetClassStyle() const override { return 11; }
  void InitWindow() override;
  Control* CreateControl(const std::wstring& class_name) override;
  LRESULT HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) override;
  LRESULT OnLButtonDown(UINT msg, WPARAM wparam, LPARAM lparam, BOOL& handled) override;
  LRESULT OnLButtonUp(UINT msg, WPARAM wparam, LPARAM lparam, BOOL& handled) override;
  LRESULT OnMouseMove(UINT msg, WPARAM wparam, LPARAM lparam, BOOL& handled) override;
  void OnEsc(BOOL& handled) override;

  // The picture of the selection with every unit: the PNG in the account's
  // Screenshot folder and the clipboard. True when the file was written.
  bool FinishCapture();
  // Asks for a file and writes the picture there in its extension's format.
  void SaveAs();

  // State, for the tests.
  const UiRect& GetSelection() const { return selection_; }
  int GetPhase() const { return state_ & 3; }
  int GetDragCode() const { return state_ & ~3; }
  int GetTool() const { return tool_; }
  const std::wstring& GetResultPath() const { return result_path_; }
  const std::vector<UiRect>& GetWindowRects() const { return window_rects_; }
  ScreenEdit* GetCanvas() const { return canvas_; }
  CColorPalette* GetPalette() const { return palette_; }
  bool IsPaletteShown() const { return palette_shown_; }
  int GetCursor() const { return cursor_; }
  bool HasDesktop() const { return desktop_ != nullptr; }
  UiRect GetToolbarRect() const;

 protected:
  void OnFinalMessage(HWND hwnd) override;

 private:
  bool OnEvent(EventArgs* args);
  void OnOptionClick(const std::wstring& name);
  void OnContextMenu();
  void OnReturn();
  void OnSend();
  void LayoutSelection();
  void UpdateToolbar(bool hide_if_inside);
  UiRect ClampedSelection() const;
  UiRect ToolRowRect() const;
  void ShowCursor(int cursor);
  void GrabDesktop();
  void FindWindows();
  void ApplyReceiverName();
  // The selection with every unit painted in, cut from a copy of the
  // desktop; null without a desktop or a selection.
  cairo_surface_t* MakePicture();
  void PutOnClipboard(cairo_surface_t* picture, const std::string& png);
  void ReportSaveFailure(const std::wstring& reason);
  void PlaceControl(const wchar_t* name, const UiRect& rect, bool visible);

  std::wstring receiver_name_;
  HWND parent_;
  RichEdit* input_box_;
  UiRect selection_;
  int state_ = kPhaseNone;
  int screen_x_ = 0;
  int screen_y_ = 0;
  int screen_cx_ = 0;
  int screen_cy_ = 0;
  CPoint last_;
  cairo_surface_t* desktop_ = nullptr;
  std::wstring result_path_;
  // Why the last finish step wrote no file, for the message the agent sees.
  std::wstring save_error_;
  int row_width_ = 0;
  Control* toolbar_ = nullptr;
  Control* toolbar_button_ = nullptr;
  int tool_ = 0;
  ScreenEdit* canvas_ = nullptr;
  std::vector<std::wstring> option_names_;
  CColorPalette* palette_ = nullptr;
  bool palette_shown_ = false;
  std::vector<UiRect> window_rects_;
  UiRect detected_;
  bool auto_detect_ = true;
  int cursor_ = 32512;
};

}  // namespace ui
