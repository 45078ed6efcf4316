/*
 * Keeps font definitions by id and builds Pango descriptions from them on demand. Each description
 * is cached until Clear or until a new definition arrives for its id. Sizes are scaled when a
 * description is built, which is why a scale change clears the cache, and Generation lets callers
 * notice either change.
 */
#include "framework/ui/font_table.h"

#include <pango/pango.h>

#include "framework/base/string_util.h"
#include "framework/ui/dpi_manager.h"

namespace ui {

namespace {
const FontInfo kFallbackFont{L"微软雅黑", 12, false, false, false};
}  // namespace

FontTable& FontTable::Instance() {
  static FontTable table;
  return table;
}

// The kit's shutdown clears the table too, but a program or test that ends
// without it must not leave the descriptions behind.
FontTable::~FontTable() { Clear(); }

std::string FontTable::MapFamily(const std::wstring& windows_name) {
  std::string family;
  // Empty names and "system" count as the sans face. Other names become a Pango family list with
  // the sans CJK face after them.
  if (windows_name == L"微软雅黑" || windows_name == L"Microsoft YaHei" || windows_name.empty() ||
      windows_name == L"system") {
    family = "Noto Sans CJK SC";
  } else if (windows_name == L"新宋体" || windows_name == L"宋体" || windows_name == L"SimSun" ||
             windows_name == L"NSimSun") {
    family = "Noto Serif CJK SC";
  } else {
    family = nbase::UTF16ToUTF8(windows_name) + ",Noto Sans CJK SC";
  }
  return family;
}

void FontTable::AddFont(const std::wstring& id, const FontInfo& info, bool is_default) {
  // Replacing a definition drops its cached description, so the next GetDescription rebuilds it.
  fonts_[id] = info;
  ++generation_;
  auto it = descriptions_.find(id);
  if (it != descriptions_.end()) {
    pango_font_description_free(it->second);
    descriptions_.erase(it);
  }
  // The first font added becomes the default unless a later one is marked default.
  if (is_default || default_id_.empty()) default_id_ = id;
}

bool FontTable::HasFont(const std::wstring& id) const { return fonts_.count(id) != 0; }

const FontInfo& FontTable::GetFont(const std::wstring& id) const {
  auto it = fonts_.find(id);
  // Unknown ids fall back to the default, then to the built-in font when even the default is
  // absent.
  if (it == fonts_.end()) it = fonts_.find(default_id_);
  return it == fonts_.end() ? kFallbackFont : it->second;
}

std::vector<std::wstring> FontTable::FontIds() const {
  std::vector<std::wstring> ids;
  for (const auto& entry : fonts_) ids.push_back(entry.first);
  return ids;
}

const PangoFontDescription* FontTable::GetDescription(const std::wstring& id) {
  // Unknown ids share the default's cached description.
  std::wstring key = fonts_.count(id) ? id : default_id_;
  auto it = descriptions_.find(key);
  if (it != descriptions_.end()) return it->second;
  const FontInfo& info = GetFont(key);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, MapFamily(info.name).c_str());
  int px = DpiManager::GetInstance()->ScaleInt(info.size);
  // 12 px at 150 % becomes 18 px, stored as 18 * PANGO_SCALE Pango units.
  pango_font_description_set_absolute_size(desc, px * PANGO_SCALE);
  pango_font_description_set_weight(desc, info.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(desc, info.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  descriptions_[key] = desc;
  return desc;
}

// Fonts and the default id stay; only the descriptions go, to be rebuilt at the current scale.
void FontTable::Clear() {
  for (auto& entry : descriptions_) pango_font_description_free(entry.second);
  descriptions_.clear();
  ++generation_;
}

}  // namespace ui
