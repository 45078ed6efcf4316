/*
 * Cairo and Pango drawing for Render: plain and rounded rectangles, lines, images, and text.
 * Images support source and dest rects, tiling and nine-piece corners. Each clip push is a cairo
 * save, counted so that extra pops do nothing. All text is laid out with one shared PangoContext
 * from TextContext. WarmUpText can build that context early on a worker thread that loads the
 * default family's fonts, and the first TextContext call joins the thread and takes its context.
 * MeasureText caches sizes by font, flags, width limit and text, and shares PrepareLayout with
 * DrawText so that measured and drawn text agree.
 */
#include "framework/ui/render.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <thread>
#include <vector>

#include "framework/base/string_util.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/font_table.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/text_measure_cache.h"
#include "framework/ui/image.h"
#include "framework/ui/image_cache.h"
#include "framework/ui/label_markup.h"

namespace ui {

namespace {

// One quarter of a corner's ellipse, centred at (cx, cy).
void CornerArc(cairo_t* cr, double cx, double cy, double rx, double ry, double from, double to) {
  cairo_save(cr);
  // Scaling a unit circle turns the arc into an elliptic one with radii rx and ry.
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_arc(cr, 0, 0, 1, from, to);
  cairo_restore(cr);  // the path stays; only the scale goes
}

// round is the size of each corner's ellipse (its radii are half of it),
// cut to the rectangle.
void RoundRectPath(cairo_t* cr, const UiRect& r, CSize round) {
  double x = r.left, y = r.top, w = r.GetWidth(), h = r.GetHeight();
  // Radii are capped at half of each side, e.g. round (40, 40) on a 30 by 100 rect gives rx 15 and
  // ry 20.
  double rx = std::min<double>(round.cx / 2.0, w / 2), ry = std::min<double>(round.cy / 2.0, h / 2);
  // A zero or negative round falls back to a plain rectangle.
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  // A new sub-path keeps the first arc from being joined by a line to any current point. The
  // corners run clockwise from the top right, and cairo_arc adds the straight edges between them.
  cairo_new_sub_path(cr);
  CornerArc(cr, x + w - rx, y + ry, rx, ry, -M_PI / 2, 0);
  CornerArc(cr, x + w - rx, y + h - ry, rx, ry, 0, M_PI / 2);
  CornerArc(cr, x + rx, y + h - ry, rx, ry, M_PI / 2, M_PI);
  CornerArc(cr, x + rx, y + ry, rx, ry, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

PangoContext* NewTextContext() {
  // A font map of our own rather than the calling thread's default, so the
  // one made by the warm-up worker serves the UI thread afterwards.
  PangoFontMap* map = pango_cairo_font_map_new();
  PangoContext* context = pango_font_map_create_context(map);
  // The context keeps its own reference to the map, so dropping ours leaves the map alive as long
  // as the context.
  g_object_unref(map);
  // The language the client's texts are written in, so runs of Latin text
  // do not pull in a second set of font metrics.
  pango_context_set_language(context, pango_language_from_string("zh-cn"));
  return context;
}

// The text engine's state. Never destroyed: the warm-up may still run when
// a process that never painted text ends.
struct TextEngine {
  std::thread warmer;
  PangoContext* context = nullptr;  // the warmer's, handed over by the join
};

TextEngine& Engine() {
  static auto* engine = new TextEngine;
  return *engine;
}

// One context for measuring and drawing text, so that both see the same
// fonts: Pango works out each font's metrics once per context, and the CJK
// fonts make that costly. UI thread only.
PangoContext* TextContext() {
  // Runs on the first call only. Any warm-up thread is joined first, so its context is complete
  // before it is used; without a warm-up, a new context is made here. Later calls return the same
  // pointer.
  static PangoContext* context = [] {
    TextEngine& engine = Engine();
    if (engine.warmer.joinable()) engine.warmer.join();
    return engine.context ? engine.context : NewTextContext();
  }();
  return context;
}

// Sets font, text, underline, wrapping and alignment, used for both drawing and measuring so both
// give the same size. A width limit of zero or less leaves the text unwrapped and unellipsized.
void PrepareLayout(PangoLayout* layout, const std::wstring& text, const TextStyle& style, int width_limit,
                   int height_limit = -1) {
  pango_layout_set_font_description(layout, FontTable::Instance().GetDescription(style.font_id));
  if (style.markup) {
    std::string markup = LabelMarkupToPango(text);
    pango_layout_set_markup(layout, markup.c_str(), -1);
  } else {
    std::string utf8 = nbase::UTF16ToUTF8(text);
    pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  }
  if (style.underline) {
    PangoAttrList* attrs = pango_layout_get_attributes(layout);
    // The underline is added to a copy of any attributes the markup set, so markup styles stay.
    // The layout keeps its own reference, and ours is dropped.
    PangoAttrList* list = attrs ? pango_attr_list_copy(attrs) : pango_attr_list_new();
    pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, list);
    pango_attr_list_unref(list);
  }
  bool single = (style.format & DT_SINGLELINE) != 0;
  if (width_limit > 0) {
    if (single) {
      Render::WrapLayout(layout, width_limit, Render::Wrap::kChars);
      // Wrapping by character with height 0 keeps Pango to one line, so DT_END_ELLIPSIS shortens
      // its end.
      pango_layout_set_height(layout, 0);  // one line
    } else {
      Render::WrapLayout(layout, width_limit);
      // Several lines are cut only where the box ends.
      if (height_limit > 0) pango_layout_set_height(layout, height_limit * PANGO_SCALE);
    }
    // Pango ellipsizes only with a width set, which is why this sits inside the width branch.
    if (style.format & DT_END_ELLIPSIS) pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
  }
  if (style.format & DT_CENTER) pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER);
  else if (style.format & DT_RIGHT) pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT);
}

}  // namespace

void SetSourceArgb(cairo_t* cr, DWORD argb) {
  // Splits 0xAARRGGBB into cairo's 0..1 channels, e.g. 0x80FF0000 is red at alpha 128/255.
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                        ((argb >> 24) & 0xFF) / 255.0);
}

void Render::PushClip(const UiRect& rect, CSize round) {
  // Each push saves the state that PopClip restores, so pushes and pops must pair in nesting
  // order. clip_depth_ keeps a pop without a push from restoring some outer save.
  cairo_save(cr_);
  RoundRectPath(cr_, rect, round);
  cairo_clip(cr_);
  ++clip_depth_;
}

void Render::PopClip() {
  if (clip_depth_ == 0) return;
  cairo_restore(cr_);
  --clip_depth_;
}

void Render::FillRect(const UiRect& rect, DWORD argb) {
  // Alpha zero would draw nothing, so the fill is skipped.
  if ((argb >> 24) == 0 || rect.IsEmpty()) return;
  SetSourceArgb(cr_, argb);
  cairo_rectangle(cr_, rect.left, rect.top, rect.GetWidth(), rect.GetHeight());
  cairo_fill(cr_);
}

void Render::FillRoundRect(const UiRect& rect, CSize round, DWORD argb) {
  if ((argb >> 24) == 0 || rect.IsEmpty()) return;
  SetSourceArgb(cr_, argb);
  RoundRectPath(cr_, rect, round);
  cairo_fill(cr_);
}

void Render::DrawRect(const UiRect& rect, int width, DWORD argb, CSize round) {
  if ((argb >> 24) == 0 || width <= 0 || rect.IsEmpty()) return;
  SetSourceArgb(cr_, argb);
  cairo_set_line_width(cr_, width);
  // A stroke is centred on its path, so the path is moved in by half the width and shrunk by the
  // whole width to keep the border inside rect. E.g. width 2 on (0,0,100,50) strokes
  // (1,1)-(99,49).
  double inset = width / 2.0;
  UiRect r = rect;
  cairo_save(cr_);
  cairo_translate(cr_, inset, inset);
  r.right -= width;
  r.bottom -= width;
  RoundRectPath(cr_, r, round);
  cairo_stroke(cr_);
  cairo_restore(cr_);
}

void Render::DrawLine(CPoint from, CPoint to, int width, DWORD argb) {
  SetSourceArgb(cr_, argb);
  cairo_set_line_width(cr_, width);
  // Half-pixel offsets put the line on pixel centres, so a one-pixel line covers one row, not two
  // half-lit ones.
  cairo_move_to(cr_, from.x + 0.5, from.y + 0.5);
  cairo_line_to(cr_, to.x + 0.5, to.y + 0.5);
  cairo_stroke(cr_);
}

bool Render::LoadImage(const Image& image, const std::filesystem::path& skin_folder) {
  if (image.IsEmpty()) return false;
  // Decoded data and a failed load are both remembered in the image, so a missing file is not
  // looked for again on every paint.
  if (image.data) return true;
  if (image.load_failed) return false;
  std::filesystem::path file = GlobalManager::FindResourceFile(image.attr.file.get(), skin_folder);
  if (!file.empty()) image.data = ImageCache::Instance().Load(file);
  if (!image.data) image.load_failed = true;
  return image.data != nullptr;
}

void Render::DrawSurface(cairo_surface_t* surface, const UiRect& src, const UiRect& dest, int alpha) {
  if (!surface || src.IsEmpty() || dest.IsEmpty()) return;
  cairo_save(cr_);
  cairo_rectangle(cr_, dest.left, dest.top, dest.GetWidth(), dest.GetHeight());
  cairo_clip(cr_);
  cairo_translate(cr_, dest.left, dest.top);
  // The scale maps the src size onto dest, and the -src.left/-src.top offset puts the src corner
  // at dest's corner; the clip cuts off the rest of the surface.
  cairo_scale(cr_, static_cast<double>(dest.GetWidth()) / src.GetWidth(),
              static_cast<double>(dest.GetHeight()) / src.GetHeight());
  cairo_set_source_surface(cr_, surface, -src.left, -src.top);
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_GOOD);
  if (alpha >= 255) cairo_paint(cr_);
  else cairo_paint_with_alpha(cr_, alpha / 255.0);
  cairo_restore(cr_);
}

bool Render::DrawImage(const UiRect& control_rect, const Image& image, const std::filesystem::path& skin_folder,
                       int frame) {
  if (!LoadImage(image, skin_folder)) return false;
  const ImageData& data = *image.data;
  // A negative frame means the image's current_frame.
  cairo_surface_t* surface = data.Frame(frame < 0 ? image.current_frame : frame);
  const ImageAttribute& a = image.attr;
  UiRect src(0, 0, data.width, data.height);
  if (a.has_source) {
    src = a.source;
    // The source rect is cut to the picture's size.
    src.right = std::min(src.right, data.width);
    src.bottom = std::min(src.bottom, data.height);
  }
  UiRect dest = control_rect;
  if (a.has_dest) {
    DpiManager* dpi = DpiManager::GetInstance();
    // dest offsets are relative to the control's top-left and are scaled for DPI first.
    dest = UiRect(control_rect.left + dpi->ScaleInt(a.dest.left), control_rect.top + dpi->ScaleInt(a.dest.top),
                  control_rect.left + dpi->ScaleInt(a.dest.right), control_rect.top + dpi->ScaleInt(a.dest.bottom));
  }
  if (a.xtiled || a.ytiled) {
    cairo_save(cr_);
    cairo_rectangle(cr_, dest.left, dest.top, dest.GetWidth(), dest.GetHeight());
    cairo_clip(cr_);
    // Tiling repeats the source at its own size along a tiled axis and stretches it to dest along
    // the other. E.g. a source 16 wide in a dest 40 wide draws tiles at 0, 16 and 32, and the clip
    // cuts the last one to 8. The step checks stop the loops for an empty source.
    int step_x = a.xtiled ? src.GetWidth() : dest.GetWidth();
    int step_y = a.ytiled ? src.GetHeight() : dest.GetHeight();
    for (int y = dest.top; y < dest.bottom && step_y > 0; y += step_y) {
      for (int x = dest.left; x < dest.right && step_x > 0; x += step_x) {
        DrawSurface(surface, src, UiRect(x, y, x + step_x, y + step_y), a.fade);
      }
    }
    cairo_restore(cr_);
    return true;
  }
  const UiRect& c = a.corner;
  // All-zero corners mean one stretched draw.
  if (c.left == 0 && c.top == 0 && c.right == 0 && c.bottom == 0) {
    DrawSurface(surface, src, dest, a.fade);
    return true;
  }
  // Nine pieces: corners keep their size, edges stretch one way, the
  // middle both ways.
  int sx[4] = {src.left, src.left + c.left, src.right - c.right, src.right};
  int sy[4] = {src.top, src.top + c.top, src.bottom - c.bottom, src.bottom};
  int dx[4] = {dest.left, dest.left + c.left, dest.right - c.right, dest.right};
  int dy[4] = {dest.top, dest.top + c.top, dest.bottom - c.bottom, dest.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      DrawSurface(surface, UiRect(sx[col], sy[row], sx[col + 1], sy[row + 1]),
                  UiRect(dx[col], dy[row], dx[col + 1], dy[row + 1]), a.fade);
    }
  }
  return true;
}

void Render::DrawText(const UiRect& rect, const std::wstring& text, const TextStyle& style) {
  if (text.empty() || rect.IsEmpty()) return;
  PangoLayout* layout = pango_layout_new(TextContext());
  // The rect's height is passed, so multi-line text is cut where the box ends.
  PrepareLayout(layout, text, style, rect.GetWidth(), rect.GetHeight());
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  double y = rect.top;
  // Vertical placement uses the laid-out pixel height; the top is floored so the text sits on
  // whole pixels.
  if (style.format & DT_VCENTER) y = rect.top + (rect.GetHeight() - h) / 2.0;
  else if (style.format & DT_BOTTOM) y = rect.bottom - h;
  cairo_save(cr_);
  cairo_rectangle(cr_, rect.left, rect.top, rect.GetWidth(), rect.GetHeight());
  cairo_clip(cr_);
  SetSourceArgb(cr_, style.color);
  cairo_move_to(cr_, rect.left, std::floor(y));
  pango_cairo_show_layout(cr_, layout);
  cairo_restore(cr_);
  g_object_unref(layout);
}

CSize Render::MeasureText(const std::wstring& text, const TextStyle& style, int width_limit) {
  TextStyle s = style;
  // Ellipsis is dropped, so the measured size is that of the full text, not the shortened one.
  s.format &= ~static_cast<UINT>(DT_END_ELLIPSIS);
  // Packs the format, markup and underline into one key field: format shifted up by two, markup in
  // bit 1, underline in bit 0.
  const unsigned flags = (s.format << 2) | (s.markup ? 2u : 0u) | (s.underline ? 1u : 0u);
  return TextMeasureCache::Shared().Get(TextMeasureCache::Key(s.font_id, flags, width_limit, text), [&] {
    PangoLayout* layout = pango_layout_new(TextContext());
    // Empty text is measured as one space, so it has a line's height; its width is then set to 0.
    PrepareLayout(layout, text.empty() ? std::wstring(L" ") : text, s, width_limit);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    if (text.empty()) w = 0;
    return CSize(w, h);
  });
}

void Render::WarmUpText() {
  TextEngine& engine = Engine();
  // At most one warm-up: skipped while a thread exists (joinable until joined) or once a context
  // is ready.
  if (engine.warmer.joinable() || engine.context) return;
  // The default font's family alone: the first windows draw with it, and
  // the first text waits for the warm-up, which would otherwise sort and
  // load families no window may show (their tables cost memory too). Those
  // load when a text first asks for them.
  FontTable& table = FontTable::Instance();
  const std::wstring default_id = table.GetDefaultFontId();
  if (default_id.empty()) return;
  // Every font id whose mapped family matches the default font's family is warmed.
  const std::string family = FontTable::MapFamily(table.GetFont(default_id).name);
  std::vector<PangoFontDescription*> fonts;
  for (const std::wstring& id : table.FontIds()) {
    if (FontTable::MapFamily(table.GetFont(id).name) != family) continue;
    // Descriptions are copied for the worker, which frees each one after use, so the thread never
    // reads the table.
    fonts.push_back(pango_font_description_copy(table.GetDescription(id)));
  }
  // The worker builds its own context, measures and draws a sample per font on a small offscreen
  // surface, and stores the context only at the end; TextContext joins the thread before reading
  // it.
  engine.warmer = std::thread([fonts, &engine] {
    PangoContext* context = NewTextContext();
    // Measuring loads each font and its metrics; drawing fills the glyph
    // caches, which are process-wide.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
    cairo_t* cr = cairo_create(surface);
    for (PangoFontDescription* font : fonts) {
      PangoLayout* layout = pango_layout_new(context);
      pango_layout_set_font_description(layout, font);
      pango_layout_set_text(layout, "登录账号密码 Ag09", -1);
      int w = 0, h = 0;
      pango_layout_get_pixel_size(layout, &w, &h);
      pango_cairo_show_layout(cr, layout);
      g_object_unref(layout);
      pango_font_description_free(font);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    engine.context = context;
  });
}

PangoLayout* Render::CreateLayout(const std::wstring& font_id) {
  // The caller owns the returned layout and must unref it.
  PangoLayout* layout = pango_layout_new(TextContext());
  pango_layout_set_font_description(layout, FontTable::Instance().GetDescription(font_id));
  return layout;
}

void Render::WrapLayout(PangoLayout* layout, int width, Wrap wrap) {
  // Pango widths are in Pango units, hence PANGO_SCALE.
  pango_layout_set_width(layout, width * PANGO_SCALE);
  // kChars breaks anywhere. Otherwise breaks fall between words, and between characters inside
  // words too long for the width.
  pango_layout_set_wrap(layout, wrap == Wrap::kChars ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
  PangoAttrList* attrs = pango_layout_get_attributes(layout);
  PangoAttrList* list = attrs ? pango_attr_list_copy(attrs) : pango_attr_list_new();
  // Hyphen insertion is turned off on a copy of the existing attributes, so breaks inside words
  // show no hyphen and markup attributes stay.
  pango_attr_list_insert(list, pango_attr_insert_hyphens_new(FALSE));
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);
}

}  // namespace ui
