#pragma once
// Drawing for controls: rectangles, borders, pictures with their
// descriptions and text, on a Cairo context. Shapes are free of control
// state; controls pass what they want drawn.

#include <filesystem>
#include <string>
#include <vector>

#include "framework/ui/win_defs.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _PangoLayout PangoLayout;

namespace ui {

struct Image;

struct TextStyle {
  std::wstring font_id;
  DWORD color = 0xFF000000;
  UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE;
  bool markup = false;  // the label colour markup
  bool underline = false;
};

class Render {
 public:
  explicit Render(cairo_t* cr) : cr_(cr) {}
  cairo_t* GetCairo() const { return cr_; }

  void PushClip(const UiRect& rect, CSize round = CSize());
  void PopClip();

  void FillRect(const UiRect& rect, DWORD argb);
  void FillRoundRect(const UiRect& rect, CSize round, DWORD argb);
  void DrawRect(const UiRect& rect, int width, DWORD argb, CSize round = CSize());
  void DrawLine(CPoint from, CPoint to, int width, DWORD argb);

  // Draws a picture into the control rectangle following its description
  // (dest, source, corner, fade, tiling). False when the picture is missing.
  bool DrawImage(const UiRect& control_rect, const Image& image, const std::filesystem::path& skin_folder,
                 int frame = -1);
  void DrawSurface(cairo_surface_t* surface, const UiRect& src, const UiRect& dest, int alpha = 255);

  void DrawText(const UiRect& rect, const std::wstring& text, const TextStyle& style);

  // Text measurement; width_limit <= 0 means unbounded (single line).
  static CSize MeasureText(const std::wstring& text, const TextStyle& style, int width_limit);
  // A layout for text work (the rich edit); caller frees with g_object_unref.
  static PangoLayout* CreateLayout(const std::wstring& font_id);
  // Where wrapped text may break: between words, and inside a run longer
  // than the line only where it must; or at any character.
  enum class Wrap { kWords, kChars };
  // Wraps the layout's text at width pixels; every wrapped text of the kit
  // is wrapped here. A line broken inside a run (a long web address) ends
  // with the run's own character: Pango would add a hyphen that is not in
  // the text. Call it after the layout's text and attributes are set:
  // attributes set later drop the rule.
  static void WrapLayout(PangoLayout* layout, int width, Wrap wrap = Wrap::kWords);

  // Loads the font table's fonts into the text engine on a worker, while the
  // first window is still being made, so that its first paint does not wait
  // for fontconfig and the CJK fonts. Call once, on the UI thread, after the
  // font table and the display scale are known.
  static void WarmUpText();

  // Loads (through the cache) the picture of an image description.
  static bool LoadImage(const Image& image, const std::filesystem::path& skin_folder);

 private:
  cairo_t* cr_;
  int clip_depth_ = 0;
};

void SetSourceArgb(cairo_t* cr, DWORD argb);

}  // namespace ui
