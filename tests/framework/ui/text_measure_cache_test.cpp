// Sizes of texts already measured: a size is reused only for the same font,
// flags, width and text, a change of the font table forgets them all, and
// the least recently used goes when the cache is full.

#include "framework/ui/text_measure_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/ui/font_table.h"
#include "framework/ui/render.h"
#include "framework/ui/rich_edit.h"
#include "ui_test_util.h"

namespace {

using ui::TextMeasureCache;

// A cache of its own and a measure that counts its calls and answers a size
// no real measure gives, so a hit is told by the count and by the size.
class TextMeasureCacheTest : public ::testing::Test {
 protected:
  ui::CSize Get(const std::wstring& key) {
    return cache_.Get(key, [this] {
      ++measured_;
      return ui::CSize(measured_, 1000 + measured_);
    });
  }
  TextMeasureCache cache_{3};
  int measured_ = 0;
};

TEST_F(TextMeasureCacheTest, TheSameAsksHitAndEachChangeOfWhatTheSizeDependsOnMisses) {
  const std::wstring same = TextMeasureCache::Key(L"font_a", 4, 120, L"你好");
  EXPECT_EQ(Get(same), ui::CSize(1, 1001));
  EXPECT_EQ(TextMeasureCache::Key(L"font_a", 4, 120, L"你好"), same);
  EXPECT_EQ(Get(TextMeasureCache::Key(L"font_a", 4, 120, L"你好")), ui::CSize(1, 1001));
  EXPECT_EQ(measured_, 1);

  struct Case {
    const char* name;
    std::wstring key;
  } cases[] = {
      {"another font", TextMeasureCache::Key(L"font_b", 4, 120, L"你好")},
      {"other flags", TextMeasureCache::Key(L"font_a", 5, 120, L"你好")},
      {"another width", TextMeasureCache::Key(L"font_a", 4, 121, L"你好")},
      {"no width", TextMeasureCache::Key(L"font_a", 4, -1, L"你好")},
      {"another text", TextMeasureCache::Key(L"font_a", 4, 120, L"你好吗")},
      {"an empty text", TextMeasureCache::Key(L"font_a", 4, 120, L"")},
      // The parts cannot run into each other.
      {"a font ending in a digit", TextMeasureCache::Key(L"font_a4", 0, 120, L"你好")},
      {"a width that looks like text", TextMeasureCache::Key(L"font_a", 4, 1, L"20你好")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(c.key, same);
    const int before = measured_;
    EXPECT_EQ(Get(c.key), ui::CSize(before + 1, 1001 + before));
    EXPECT_EQ(measured_, before + 1);
    // The one just measured is reused.
    EXPECT_EQ(Get(c.key), ui::CSize(before + 1, 1001 + before));
    EXPECT_EQ(measured_, before + 1);
  }
}

TEST_F(TextMeasureCacheTest, AChangeOfTheFontTableForgetsEverySize) {
  ui_test::StartKit();
  const std::wstring key = TextMeasureCache::Key(L"font_a", 0, -1, L"abc");
  EXPECT_EQ(Get(key), ui::CSize(1, 1001));
  EXPECT_EQ(Get(key), ui::CSize(1, 1001));
  ui::FontInfo info;
  info.name = L"微软雅黑";
  info.size = 15;
  ui::FontTable::Instance().AddFont(L"text_measure_cache_test", info, false);
  EXPECT_EQ(Get(key), ui::CSize(2, 1002));
  EXPECT_EQ(cache_.Size(), 1u);
  EXPECT_EQ(Get(key), ui::CSize(2, 1002));
  EXPECT_EQ(measured_, 2);
}

TEST_F(TextMeasureCacheTest, TheLeastRecentlyUsedGoesWhenFull) {
  const std::wstring a = TextMeasureCache::Key(L"f", 0, -1, L"a");
  const std::wstring b = TextMeasureCache::Key(L"f", 0, -1, L"b");
  const std::wstring c = TextMeasureCache::Key(L"f", 0, -1, L"c");
  const std::wstring d = TextMeasureCache::Key(L"f", 0, -1, L"d");
  Get(a);
  Get(b);
  Get(c);
  Get(a);  // used again: b is now the oldest
  EXPECT_EQ(measured_, 3);
  Get(d);
  EXPECT_EQ(cache_.Size(), 3u);
  EXPECT_EQ(measured_, 4);
  Get(a);
  Get(c);
  Get(d);
  EXPECT_EQ(measured_, 4) << "a, c and d stay";
  Get(b);
  EXPECT_EQ(measured_, 5) << "b went";
  EXPECT_EQ(cache_.Size(), 3u);
}

// The kit's measures key their sizes by all they depend on: what one
// measures alike is kept once, anything else gets a size of its own.
TEST(SharedTextMeasureCacheTest, LabelsAndBoxesKeyTheirSizesByFontFormatWidthAndText) {
  ui_test::StartKit();
  ui::FontInfo info;
  info.name = L"微软雅黑";
  info.size = 13;
  ui::FontTable::Instance().AddFont(L"shared_measure_a", info, false);
  info.size = 20;
  ui::FontTable::Instance().AddFont(L"shared_measure_b", info, false);
  TextMeasureCache& shared = TextMeasureCache::Shared();

  const std::wstring text = L"请问这款保温杯还有货吗 thermos";
  ui::TextStyle style;
  style.font_id = L"shared_measure_a";
  style.format = DT_LEFT | DT_TOP | DT_WORDBREAK;
  ui::TextStyle other_font = style;
  other_font.font_id = L"shared_measure_b";
  ui::TextStyle single_line = style;
  single_line.format = DT_LEFT | DT_SINGLELINE;
  ui::TextStyle underlined = style;
  underlined.underline = true;
  ui::TextStyle markup = style;
  markup.markup = true;

  const ui::CSize wide = ui::Render::MeasureText(text, style, -1);
  const std::size_t start = shared.Size();
  EXPECT_EQ(ui::Render::MeasureText(text, style, -1), wide);
  EXPECT_EQ(shared.Size(), start) << "the same measure is kept once";

  struct Case {
    const char* name;
    std::wstring text;
    const ui::TextStyle* style;
    int width;
  } cases[] = {
      {"another text", text + L"?", &style, -1},
      {"a narrow width", text, &style, wide.cx / 3},
      {"another font", text, &other_font, -1},
      {"one line", text, &single_line, wide.cx / 3},
      {"underlined", text, &underlined, -1},
      {"markup", text, &markup, -1},
  };
  std::size_t expected = start;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ui::CSize size = ui::Render::MeasureText(c.text, *c.style, c.width);
    EXPECT_EQ(shared.Size(), ++expected);
    EXPECT_EQ(ui::Render::MeasureText(c.text, *c.style, c.width), size);
    EXPECT_EQ(shared.Size(), expected);
  }
  // What the sizes say: the narrow width wraps, the larger font is larger.
  EXPECT_GT(ui::Render::MeasureText(text, style, wide.cx / 3).cy, wide.cy);
  EXPECT_GT(ui::Render::MeasureText(text, other_font, -1).cx, wide.cx);

  // A box wrapping at two widths gets two sizes, and the label's size of
  // the same text and font is not taken for the box's.
  ui::RichEdit box;
  box.SetFont(L"shared_measure_a");
  box.SetMultiLine(true);
  const ui::CSize box_wide = box.MeasureText(text, 2000);
  EXPECT_EQ(shared.Size(), ++expected);
  EXPECT_GT(box.MeasureText(text, 120).cy, box_wide.cy);
  EXPECT_EQ(shared.Size(), ++expected);
  EXPECT_EQ(box.MeasureText(text, 2000), box_wide);
  EXPECT_EQ(shared.Size(), expected);
}

}  // namespace
