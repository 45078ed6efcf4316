#pragma once
// The canvas of the capture window: makes drawing units from the
// gestures the window forwards, keeps finished units on an undo stack and
// undone ones on a redo stack, paints them over the frozen desktop, opens
// the text box of the text tool and shows each tool's cursor.
//
// Finished units are drawn once into a cache picture, dropped only when the
// set of finished units changes, so a repaint costs what changed; a stroke
// in progress adds only its new segments to the cache.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/ui/control.h"
#include "media/draw_unit.h"

namespace ui {

class CColorPalette;
class ScreenTextEdit;

// The capture window's tools, numbered as its options are.
enum CaptureTool {
  kToolNone = 0,
  kToolRectangle = 1,
  kToolEllipse = 2,
  kToolLine = 3,
  kToolArrow = 4,
  kToolText = 5,
  kToolBrush = 6,
  kToolMosaic = 7,
  kToolBlur = 8,
};

class ScreenEdit : public Control {
 public:
  ScreenEdit();
  ~ScreenEdit() override;
  std::wstring GetType() const override { return L"CaptureEdit"; }

  // Gestures, in client coordinates.
  void BeginUnit(CPoint p);
  void DragTo(CPoint p, const UiRect& toolbar_rect);
  void EndUnit(CPoint p);
  void PushCurrentUnit();
  // The open text box becomes a text unit (nothing when it is empty); the box goes.
  void CommitText();
  // All finished units, then the one in progress, onto dc (whose origin
  // is the window's client origin).
  void PaintUnits(cairo_t* dc);
  // The tool reset: every unit, the text box and the caches go.
  void ClearAll();
  void SetToolCursor(CPoint p);
  // Moves the last unit between the stacks; false when there was none.
  bool Undo();
  bool Redo();
  // Drops the cache and texture pictures: the next paint draws every unit again.
  void DropCaches();

  // The selection, inclusive edges; units never draw outside it.
  void SetClipRect(const UiRect& clip);
  const UiRect& GetClipRect() const { return clip_; }
  void SetTool(int tool) { tool_ = tool; }
  int GetTool() const { return tool_; }
  void SetDrawing(bool drawing) { drawing_ = drawing; }
  bool IsDrawing() const { return drawing_; }
  void SetPalette(CColorPalette* palette) { palette_ = palette; }
  // The window shows the canvas's cursor; it is told of each change.
  void SetCursorSink(std::function<void(int cursor)> sink) { cursor_sink_ = std::move(sink); }
  int GetCursor() const { return cursor_; }

  const std::vector<std::unique_ptr<DrawUnit>>& GetUndoStack() const { return undo_; }
  const std::vector<std::unique_ptr<DrawUnit>>& GetRedoStack() const { return redo_; }
  DrawUnit* GetCurrentUnit() const { return current_.get(); }
  ScreenTextEdit* GetTextBox() const { return text_box_; }
  bool HasCache() const { return cache_ != nullptr; }

  void Paint(Render* render, const UiRect& paint_rect) override;

 private:
  std::unique_ptr<DrawUnit> MakeUnit(CPoint p) const;
  void OpenTextBox(const UiRect& rect);
  void RemoveTextBox();
  // A copy of dc's picture from its origin to the clip's far corner.
  void Snapshot(cairo_t* dc, cairo_surface_t** into);
  void TakeTexture(cairo_t* dc, const DrawUnit& unit);
  void ShowCursor(int cursor);
  int BlurCursor();

  std::vector<std::unique_ptr<DrawUnit>> undo_;
  std::vector<std::unique_ptr<DrawUnit>> redo_;
  std::unique_ptr<DrawUnit> current_;
  bool drawing_ = false;
  UiRect clip_;
  int tool_ = kToolNone;
  int cursor_ = 32512;
  ScreenTextEdit* text_box_ = nullptr;
  CColorPalette* palette_ = nullptr;
  cairo_surface_t* cache_ = nullptr;
  cairo_surface_t* texture_ = nullptr;
  int texture_cell_ = 0;
  int texture_mode_ = 0;
  // Picture cursors by name, loaded on first use (0: not readable).
  std::vector<std::pair<std::wstring, int>> blur_cursors_;
  std::function<void(int)> cursor_sink_;
};

}  // namespace ui
