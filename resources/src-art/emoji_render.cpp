// Draws the face pictures of res/emoji.xml from the installed colour emoji
// font, one 48 pixel PNG per face, at build time. Without the font it stops
// the build: faces drawn in a fallback font would look broken everywhere.
//
//   orv_emoji_render <emoji.xml> <output folder>

#include <cairo.h>
#include <pango/pangocairo.h>
#include <tinyxml.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "chat_content/emoji_table.h"
#include "framework/base/string_util.h"

namespace {

constexpr int kPictureSize = 48;
constexpr int kDrawSize = 128;  // drawn large, then scaled down smoothly
// Must match a Pango family name exactly, as HasFamily compares whole strings.
const char kFamily[] = "Noto Color Emoji";

// Compares every family of Pango's default font map by exact, case-sensitive name; only the array
// is freed, the families belong to the font map.
bool HasFamily(const char* wanted) {
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoFontFamily** families = nullptr;
  int count = 0;
  pango_font_map_list_families(map, &families, &count);
  bool found = false;
  for (int i = 0; i < count && !found; ++i) found = std::string(pango_font_family_get_name(families[i])) == wanted;
  g_free(families);
  return found;
}

// The character drawn with the emoji font alone, centred and scaled to the
// picture's size. False when nothing visible came out.
bool RenderFace(const std::string& utf8, const std::filesystem::path& file) {
  // Twice the draw size, with the text started at (64, 64), leaves room for ink that reaches
  // above, left of or past the layout's box.
  cairo_surface_t* big = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kDrawSize * 2, kDrawSize * 2);
  cairo_t* cr = cairo_create(big);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_from_string(kFamily);
  // Absolute sizes are in Pango units, so the pixel size is multiplied by PANGO_SCALE: 128 × 0.8 =
  // 102.4 px.
  pango_font_description_set_absolute_size(desc, kDrawSize * PANGO_SCALE * 0.8);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, utf8.c_str(), -1);
  PangoRectangle ink, logical;
  // Ink extents are relative to the layout origin and are used below to find the glyph's centre.
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  cairo_move_to(cr, kDrawSize / 2, kDrawSize / 2);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  // Flushed so the drawing is complete before the surface is used as a source.
  cairo_surface_flush(big);

  // No ink means the font drew nothing; then no file is written and the call fails.
  bool drawn = ink.width > 0 && ink.height > 0;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kPictureSize, kPictureSize);
  if (drawn) {
    cairo_t* small = cairo_create(out);
    // The longer ink side is fitted to 46 px, one pixel of margin on each side; ink 100×90 gives
    // scale 0.46, a 46×41.4 px face.
    double side = std::max(ink.width, ink.height);
    double scale = (kPictureSize - 2) / side;
    cairo_translate(small, kPictureSize / 2.0, kPictureSize / 2.0);
    cairo_scale(small, scale, scale);
    // Read bottom-up: the ink centre moves to the origin, is scaled, then lands on the picture
    // centre (24, 24).
    cairo_translate(small, -(kDrawSize / 2 + ink.x + ink.width / 2.0), -(kDrawSize / 2 + ink.y + ink.height / 2.0));
    cairo_set_source_surface(small, big, 0, 0);
    // The best filter gives a smooth result when shrinking by roughly a half or more.
    cairo_pattern_set_filter(cairo_get_source(small), CAIRO_FILTER_BEST);
    cairo_paint(small);
    cairo_destroy(small);
  }
  bool written = drawn && cairo_surface_write_to_png(out, file.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(out);
  cairo_surface_destroy(big);
  return written;
}

}  // namespace

// Exits 2 on wrong usage, 1 at the first failure of any kind, and 0 once every face is written.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <emoji.xml> <output folder>\n", argv[0]);
    return 2;
  }
  // Checked before the table is read, so a missing font stops the build before any picture is
  // made.
  if (!HasFamily(kFamily)) {
    std::fprintf(stderr,
                 "error: the face pictures are drawn from the font \"%s\", which is not installed.\n"
                 "       Install it (Debian: apt-get install fonts-noto-color-emoji) and build again.\n",
                 kFamily);
    return 1;
  }
  TiXmlDocument doc;
  if (!doc.LoadFile(argv[1], TIXML_ENCODING_UTF8) || !doc.RootElement()) {
    std::fprintf(stderr, "error: cannot read the emoji table %s\n", argv[1]);
    return 1;
  }
  std::filesystem::path folder = argv[2];
  // The throwing overload: a folder that cannot be created ends the program with an exception.
  std::filesystem::create_directories(folder);
  int count = 0;
  // Children of the root are taken as groups and their children as faces, whatever their element
  // names.
  for (const TiXmlElement* group = doc.RootElement()->FirstChildElement(); group;
       group = group->NextSiblingElement()) {
    for (const TiXmlElement* face = group->FirstChildElement(); face; face = face->NextSiblingElement()) {
      ui::EmojiItem item = ui::ReadEmojiItem(face);
      if (item.chars.empty() || item.File.empty()) {
        std::fprintf(stderr, "error: face %d has no usable code or file\n", item.ID);
        return 1;
      }
      // Only the file name of item.File is kept, so every picture lands directly in folder; two
      // faces with the same name overwrite each other.
      std::filesystem::path file = folder / std::filesystem::path(item.File).filename();
      if (!RenderFace(nbase::UTF16ToUTF8(item.chars), file)) {
        std::fprintf(stderr, "error: face %d (%s) could not be drawn\n", item.ID, file.c_str());
        return 1;
      }
      ++count;
    }
  }
  std::printf("%d face pictures in %s\n", count, folder.c_str());
  return 0;
}
