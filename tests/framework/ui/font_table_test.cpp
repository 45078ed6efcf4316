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
  for (const auto& [piece, family] : RunFaces(L"第 12 行 😀")) {
    SCOPED_TRACE(piece);
    if (piece.find("\xF0\x9F\x98\x80") != std::string::npos) EXPECT_EQ(family, "Noto Color Emoji");
    else EXPECT_EQ(family, "Noto Sans CJK SC");
  }
}

}  // namespace
