/*
 * Paints the text tool's box as a dotted one-pixel frame under the rich edit's own text, and calls
 * the commit callback once the rich edit has handled the loss of focus.
 */
#include "media/screen_text_edit.h"

#include <cairo.h>

#include "framework/ui/render.h"

namespace ui {

void ScreenTextEdit::Paint(Render* render, const UiRect& paint_rect) {
  if (!IsVisible() || !GetPos().Intersects(paint_rect)) return;
  cairo_t* cr = render->GetCairo();
  const UiRect r = GetPos();
  cairo_save(cr);
  // COLORREF keeps red in the low byte, then green, then blue, so the bytes are read in that order
  // into cairo's RGB.
  cairo_set_source_rgb(cr, (frame_color_ & 0xFF) / 255.0, ((frame_color_ >> 8) & 0xFF) / 255.0,
                       ((frame_color_ >> 16) & 0xFF) / 255.0);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_line_width(cr, 1);
  const double dash[] = {1.0, 2.0};
  cairo_set_dash(cr, dash, 2, 0);
  // The half-pixel offset puts the one-pixel stroke on whole pixels, and the size shrinks by one
  // so the frame stays inside the box.
  cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.GetWidth() - 1, r.GetHeight() - 1);
  cairo_stroke(cr);
  cairo_restore(cr);
  RichEdit::Paint(render, paint_rect);
}

void ScreenTextEdit::HandleEvent(EventArgs& args) {
  const bool kill_focus = args.Type == kEventKillFocus;
  RichEdit::HandleEvent(args);
  // Last: committing removes this box.
  if (kill_focus && commit_) {
    // Called through a copy because the callback may destroy this box, and commit_ with it, while
    // it runs.
    std::function<void()> commit = commit_;
    commit();
  }
}

}  // namespace ui
