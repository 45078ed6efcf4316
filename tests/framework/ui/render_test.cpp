#include "framework/ui/render.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "framework/ui/control.h"
#include "framework/ui/font_table.h"

namespace {

using ui::CSize;
using ui::UiRect;

// An ARGB picture to paint into and read back.
class Canvas {
 public:
  Canvas(int w, int h)
      : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), cr_(cairo_create(surface_)) {}
  ~Canvas() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
  }
  ui::Render& render() { return render_; }
  int Alpha(int x, int y) {
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x] >> 24;
  }

 private:
  cairo_surface_t* surface_;
  cairo_t* cr_;
  ui::Render render_{cr_};
};

// Every pixel whose centre is clearly inside the ellipse of a corner is
// painted and every one clearly outside is not: the corner's ellipse has
// the half of the given size as its radii.
void ExpectCornersOf(Canvas& canvas, const UiRect& r, CSize round) {
  double rx = round.cx / 2.0, ry = round.cy / 2.0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      double px = x + 0.5, py = y + 0.5;
      double cx = px < r.left + rx ? r.left + rx : (px > r.right - rx ? r.right - rx : px);
      double cy = py < r.top + ry ? r.top + ry : (py > r.bottom - ry ? r.bottom - ry : py);
      double d = std::hypot((px - cx) / rx, (py - cy) / ry);  // 1 on the ellipse
      double margin = 1.0 / std::min(rx, ry);                   // about a pixel either way
      if (d < 1 - margin) {
        ASSERT_EQ(canvas.Alpha(x, y), 255) << "inside at " << x << "," << y;
      } else if (d > 1 + margin) {
        ASSERT_EQ(canvas.Alpha(x, y), 0) << "outside at " << x << "," << y;
      }
    }
  }
}

TEST(RenderTest, RoundedCornersHaveHalfTheGivenSizeAsRadii) {
  struct Case {
    const char* name;
    UiRect rect;
    CSize round;
  } cases[] = {
      {"a 72 px square with 72 is a circle", UiRect(4, 4, 76, 76), CSize(72, 72)},
      {"a 6 px bullet with 6 is round", UiRect(2, 2, 8, 8), CSize(6, 6)},
      {"corners of 20 have a radius of 10", UiRect(0, 0, 100, 60), CSize(20, 20)},
      {"unequal sizes make elliptic corners", UiRect(0, 0, 100, 60), CSize(40, 20)},
      {"a whole ellipse", UiRect(0, 0, 100, 60), CSize(100, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(110, 90);
    canvas.render().FillRoundRect(c.rect, c.round, 0xFF336699);
    ExpectCornersOf(canvas, c.rect, c.round);
    // The same shape clips what is drawn inside it.
    Canvas clipped(110, 90);
    clipped.render().PushClip(c.rect, c.round);
    clipped.render().FillRect(UiRect(0, 0, 110, 90), 0xFF336699);
    clipped.render().PopClip();
    ExpectCornersOf(clipped, c.rect, c.round);
  }
}

TEST(RenderTest, ARoundSizeLargerThanTheBoxIsCutToTheBox) {
  Canvas canvas(40, 40);
  canvas.render().FillRoundRect(UiRect(0, 0, 20, 20), CSize(200, 200), 0xFF000000);
  ExpectCornersOf(canvas, UiRect(0, 0, 20, 20), CSize(20, 20));
}

TEST(RenderTest, AControlsBorderRoundAttributeIsTheCornerSize) {
  struct Case {
    const char* name;
    const wchar_t* value;
    UiRect rect;
    CSize round;
  } cases[] = {
      {"avatar", L"72,72", UiRect(4, 4, 76, 76), CSize(72, 72)},
      {"button", L"16,16", UiRect(2, 10, 98, 50), CSize(16, 16)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::Control control;
    control.SetAttribute(L"bkcolor", L"#FF336699");
    control.SetAttribute(L"borderround", c.value);
    control.SetPos(c.rect);
    Canvas canvas(100, 80);
    control.Paint(&canvas.render(), UiRect(0, 0, 100, 80));
    ExpectCornersOf(canvas, c.rect, c.round);
  }
}

// What a laid-out line draws, as text: each glyph stands for the
// characters of its cluster, and a further glyph of the same cluster (one
// the text does not have, as a hyphen added at a break) reads as U+FFFD.
std::string DrawnText(PangoLayout* layout, PangoLayoutLine* line) {
  const char* text = pango_layout_get_text(layout);
  std::string drawn;
  for (GSList* r = line->runs; r; r = r->next) {
    const auto* run = static_cast<PangoGlyphItem*>(r->data);
    const PangoGlyphString* glyphs = run->glyphs;
    const std::set<int> starts(glyphs->log_clusters, glyphs->log_clusters + glyphs->num_glyphs);
    for (int i = 0; i < glyphs->num_glyphs; ++i) {
      const int start = glyphs->log_clusters[i];
      if (i > 0 && start == glyphs->log_clusters[i - 1]) {
        drawn += "\xEF\xBF\xBD";
        continue;
      }
      auto next = starts.upper_bound(start);
      const int end = next == starts.end() ? run->item->length : *next;
      drawn.append(text + run->item->offset + start, static_cast<std::size_t>(end - start));
    }
  }
  return drawn;
}

// A run longer than the line is broken where the line ends, and each line
// draws the run's own characters: Pango ended every broken line with a
// hyphen that is not in the text.
TEST(RenderTest, AWrappedRunLongerThanTheLineDrawsNothingThatIsNotInTheText) {
  ui::FontTable::Instance().AddFont(L"render_wrap_14", ui::FontInfo{L"微软雅黑", 14}, false);
  struct Case {
    const char* name;
    std::string text;
    ui::Render::Wrap wrap;
  };
  const Case cases[] = {
      {"one letter 200 times", std::string(200, 'a'), ui::Render::Wrap::kWords},
      {"a long web address",
       "https://shop.example.com/goods/detail?id=202612010001&from=chat&token=9f2c4e7a1b3d5f8e0a2c4e6b8d0f1a3c5e7b9d1f",
       ui::Render::Wrap::kWords},
      {"broken at any character", std::string(200, 'a'), ui::Render::Wrap::kChars},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PangoLayout* layout = ui::Render::CreateLayout(L"render_wrap_14");
    pango_layout_set_text(layout, c.text.c_str(), static_cast<int>(c.text.size()));
    ui::Render::WrapLayout(layout, 120, c.wrap);
    EXPECT_GT(pango_layout_get_line_count(layout), 3);
    std::string drawn;
    for (GSList* line = pango_layout_get_lines_readonly(layout); line; line = line->next) {
      drawn += DrawnText(layout, static_cast<PangoLayoutLine*>(line->data));
    }
    EXPECT_EQ(drawn, c.text);
    g_object_unref(layout);
  }
}

// Whether a file whose name holds `name` is mapped into this process.
bool Mapped(const char* name) {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find(name) != std::string::npos) return true;
  }
  return false;
}

// A font table like the theme's: the default family in two weights, and a
// serif family that no window of the first ones draws with.
bool WarmUpLoadsTheDefaultFamilyAlone() {
  ui::FontTable& table = ui::FontTable::Instance();
  table.Clear();
  table.AddFont(L"system_12", ui::FontInfo{L"微软雅黑", 12}, true);
  table.AddFont(L"system_bold_16", ui::FontInfo{L"微软雅黑", 16, true}, false);
  table.AddFont(L"song_12", ui::FontInfo{L"新宋体", 12}, false);
  ui::Render::WarmUpText();
  // The first text waits for the warm-up.
  ui::TextStyle style;
  style.font_id = L"system_12";
  ui::Render::MeasureText(L"登录", style, 0);
  const bool regular = Mapped("NotoSansCJK-Regular"), bold = Mapped("NotoSansCJK-Bold");
  const bool serif = Mapped("NotoSerifCJK");
  std::fprintf(stderr, "regular %d, bold %d, serif %d\n", regular, bold, serif);
  return regular && bold && !serif;
}

// The warm-up loads, while the first window is made, the family that
// window draws with; each other family costs its sorting and its tables'
// memory when a text first asks for it.
TEST(RenderTest, TheWarmUpLoadsTheDefaultFontsFamilyAlone) {
  // A fresh process of this program: no text has been drawn yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(WarmUpLoadsTheDefaultFamilyAlone() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace
