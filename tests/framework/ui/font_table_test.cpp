#include "framework/ui/font_table.h"

#include <gtest/gtest.h>
#include <pango/pango.h>

#include <string>
#include <vector>

#include "framework/base/string_util.h"
#include "framework/ui/render.h"
#include "ui_test_util.h"

namespace {

// The faces Pango picks for each run of a text in the default font.
std::vector<std::pair<std::string, std::string>> RunFaces(const std::wstring& text) {
  PangoLayout* layout = ui::Render::CreateLayout(L"");
  std::string utf8 = nbase::UTF16ToUTF8(text);
  pango_layout_set_text(layout, utf8.c_str(), -1);
  std::vector<std::pair<std::string, std::string>> runs;
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
    if (!run) continue;
    PangoFontDescription* desc = pango_font_describe(run->item->analysis.font);
    std::string piece = utf8.substr(static_cast<std::size_t>(run->item->offset),
                                    static_cast<std::size_t>(run->item->length));
    runs.emplace_back(piece, pango_font_description_get_family(desc));
    pango_font_description_free(desc);
  } while (pango_layout_iter_next_run(iter));
  pango_layout_iter_free(iter);
  g_object_unref(layout);
  return runs;
}

TEST(FontTableTest, WindowsFacesMapToTheInstalledCjkFaces) {
  EXPECT_EQ(ui::FontTable::MapFamily(L"微软雅黑"), "Noto Sans CJK SC");
  EXPECT_EQ(ui::FontTable::MapFamily(L"新宋体"), "Noto Serif CJK SC");
  EXPECT_EQ(ui::FontTable::MapFamily(L"宋体"), "Noto Serif CJK SC");
  EXPECT_EQ(ui::FontTable::MapFamily(L"Arial"), "Arial,Noto Sans CJK SC");
}

TEST(FontTableTest, ChineseDigitsAndBlanksStayInTheCjkFaceAndEmojiAreInColour) {
  ui_test::StartKit();
  const std::wstring text = L"第 12 行 😀";
  const std::string emoji = "\xF0\x9F\x98\x80";
  std::string covered;
  int emoji_runs = 0;
  for (const auto& [piece, family] : RunFaces(text)) {
    SCOPED_TRACE(piece);
    covered += piece;
    if (piece.find(emoji) != std::string::npos) {
      ++emoji_runs;
      EXPECT_EQ(family, "Noto Color Emoji");
    } else {
      EXPECT_EQ(family, "Noto Sans CJK SC");
    }
  }
  // Every character was laid out in some run, the face among them.
  EXPECT_EQ(covered, nbase::UTF16ToUTF8(text));
  EXPECT_EQ(emoji_runs, 1);
}

// The table owns the descriptions it hands out: one per font, made anew when
// the font changes, and freed with the table (a leak check sees it).
TEST(FontTableTest, ADescriptionFollowsItsFont) {
  ui_test::StartKit();
  ui::FontTable& table = ui::FontTable::Instance();
  const std::wstring id = L"font_table_test";
  ui::FontInfo info;
  info.name = L"宋体";
  info.size = 20;
  table.AddFont(id, info, false);
  const PangoFontDescription* first = table.GetDescription(id);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(table.GetDescription(id), first);
  EXPECT_STREQ(pango_font_description_get_family(first), "Noto Serif CJK SC");

  info.bold = true;
  table.AddFont(id, info, false);
  const PangoFontDescription* second = table.GetDescription(id);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(pango_font_description_get_weight(second), PANGO_WEIGHT_BOLD);
}

// Measured sizes are kept, so each must be told apart by everything it
// depends on, and a font that changes must not keep its old sizes.
TEST(FontTableTest, MeasuredSizesFollowTheFontTheTextAndTheWidth) {
  ui_test::StartKit();
  ui::FontTable& table = ui::FontTable::Instance();
  const std::wstring id = L"font_table_measure_test";
  ui::FontInfo info;
  info.name = L"微软雅黑";
  info.size = 12;
  table.AddFont(id, info, false);
  ui::TextStyle style;
  style.font_id = id;
  const std::wstring text = L"请问这款还有货吗 abc";
  const ui::CSize small = ui::Render::MeasureText(text, style, -1);
  EXPECT_EQ(ui::Render::MeasureText(text, style, -1).cx, small.cx);
  EXPECT_GT(ui::Render::MeasureText(text + L"还有", style, -1).cx, small.cx);

  // Several lines in a narrow box grow downwards.
  ui::TextStyle lines = style;
  lines.format = DT_LEFT | DT_TOP | DT_WORDBREAK;
  EXPECT_GT(ui::Render::MeasureText(text, lines, small.cx / 3).cy, ui::Render::MeasureText(text, lines, -1).cy);

  info.size = 24;
  table.AddFont(id, info, false);
  const ui::CSize large = ui::Render::MeasureText(text, style, -1);
  EXPECT_GT(large.cx, small.cx * 3 / 2);
  EXPECT_GT(large.cy, small.cy);
}

}  // namespace
