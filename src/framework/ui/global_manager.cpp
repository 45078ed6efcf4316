/*
 * Loads the theme's global.xml into process-wide tables: fonts into FontTable, and named colours,
 * attribute classes and per-control defaults here. It also resolves resource names against the
 * skin folder, the theme and the resource root. Startup sets the folders FindResourceFile searches
 * and hooks Shutdown to the main loop's release. Colours parse from "#RRGGBB", "#AARRGGBB" or "0x"
 * text into ARGB.
 */
#include "framework/ui/global_manager.h"

#include <tinyxml.h>

#include <system_error>

#include "framework/base/logger.h"
#include "framework/base/main_thread.h"
#include "framework/base/string_util.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/font_table.h"
#include "framework/ui/image.h"
#include "framework/ui/image_cache.h"
#include "framework/ui/language_table.h"

namespace ui {

std::filesystem::path GlobalManager::resource_root_;
std::filesystem::path GlobalManager::theme_path_;
std::map<std::wstring, DWORD> GlobalManager::colors_;
std::map<std::wstring, std::wstring> GlobalManager::classes_;
std::map<std::wstring, std::wstring> GlobalManager::defaults_;
std::wstring GlobalManager::default_text_color_ = L"#FF000000";
bool GlobalManager::strict_skins_ = false;

namespace {

// A missing attribute reads as an empty string, so an absent flag never equals "true".
std::wstring Attr(const TiXmlElement* e, const char* name) {
  const char* v = e->Attribute(name);
  return v ? nbase::UTF8ToUTF16(v) : std::wstring();
}

// Backslashes become slashes before the UTF-8 conversion, so skins written with Windows paths
// resolve here.
std::filesystem::path NativePath(const std::wstring& name) {
  std::wstring n = name;
  for (auto& c : n) {
    if (c == L'\\') c = L'/';
  }
  return std::filesystem::path(nbase::UTF16ToUTF8(n));
}

// Only regular files count. The error_code overload turns errors into false instead of throwing.
bool Exists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

}  // namespace

bool ParseColorValue(const std::wstring& text, DWORD* argb) {
  std::wstring t = text;
  // Only the "#" and "0x"/"0X" prefixes are accepted; any other text, bare digits included, fails.
  if (t.size() > 1 && t[0] == L'#') {
    t = t.substr(1);
  } else if (t.size() > 2 && t[0] == L'0' && (t[1] == L'x' || t[1] == L'X')) {
    t = t.substr(2);
  } else {
    return false;
  }
  if (t.size() != 6 && t.size() != 8) return false;
  DWORD v = 0;
  for (wchar_t c : t) {
    int d;
    if (c >= L'0' && c <= L'9') d = c - L'0';
    else if (c >= L'a' && c <= L'f') d = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') d = c - L'A' + 10;
    else return false;
    v = (v << 4) | static_cast<DWORD>(d);
  }
  // Six digits mean opaque: "#336699" gives 0xFF336699, while "#80336699" keeps its alpha of 0x80.
  if (t.size() == 6) v |= 0xFF000000u;
  *argb = v;
  return true;
}

bool GlobalManager::Startup(const std::filesystem::path& resource_root, const std::wstring& theme,
                            const std::wstring& language_file) {
  // Repeated Startup calls reload the files but register the release hook only once.
  static bool hooked = false;
  if (!hooked) {
    hooked = true;
    // Fonts and pictures go when the process's main loop ends.
    nbase::MainThread::AddProcessReleaseHook([] { GlobalManager::Shutdown(); });
  }
  resource_root_ = resource_root;
  theme_path_ = resource_root / NativePath(theme);
  bool ok = LoadGlobalXml(theme_path_ / "global.xml");
  if (!language_file.empty()) {
    // LoadFile runs even when global.xml failed, and the result is false if either load failed.
    ok = LanguageTable::GetInstance()->LoadFile(resource_root / NativePath(language_file)) && ok;
  }
  return ok;
}

void GlobalManager::Shutdown() {
  FontTable::Instance().Clear();
  ImageCache::Instance().Clear();
}

std::filesystem::path GlobalManager::GetResourcePath() { return resource_root_; }
std::filesystem::path GlobalManager::GetThemePath() { return theme_path_; }

std::filesystem::path GlobalManager::FindResourceFile(const std::wstring& name,
                                                      const std::filesystem::path& skin_folder) {
  if (name.empty()) return {};
  std::filesystem::path p = NativePath(name);
  if (p.is_absolute()) return Exists(p) ? p : std::filesystem::path();
  // The search order is skin folder, then theme, then resource root. Empty bases, such as those
  // before Startup, are skipped.
  for (const auto& base : {skin_folder, theme_path_, resource_root_}) {
    if (base.empty()) continue;
    std::filesystem::path candidate = base / p;
    if (Exists(candidate)) return candidate;
  }
  return {};
}

DWORD GlobalManager::GetTextColor(const std::wstring& name) {
  auto it = colors_.find(name);
  // A registered name wins over parsing, even when the name itself looks like a colour.
  if (it != colors_.end()) return it->second;
  DWORD v = 0;
  if (ParseColorValue(name, &v)) return v;
  return 0;
}

void GlobalManager::AddTextColor(const std::wstring& name, const std::wstring& value) {
  DWORD v = 0;
  // Unparseable values are dropped, which leaves any earlier colour of that name in place.
  if (ParseColorValue(value, &v)) colors_[name] = v;
}

std::wstring GlobalManager::GetClassAttributes(const std::wstring& class_name) {
  auto it = classes_.find(class_name);
  return it == classes_.end() ? std::wstring() : it->second;
}

void GlobalManager::AddClass(const std::wstring& class_name, const std::wstring& attributes) {
  // A later definition of the same name replaces the earlier one, and the same holds for defaults.
  classes_[class_name] = attributes;
}

std::wstring GlobalManager::GetDefaultAttributes(const std::wstring& control_class) {
  auto it = defaults_.find(control_class);
  return it == defaults_.end() ? std::wstring() : it->second;
}

void GlobalManager::AddDefaultAttributes(const std::wstring& control_class, const std::wstring& attributes) {
  defaults_[control_class] = attributes;
}

bool GlobalManager::LoadGlobalXml(const std::filesystem::path& file) {
  TiXmlDocument doc;
  if (!doc.LoadFile(file.string())) {
    QLOG_ERR("ui_kit", L"theme file unreadable: {0} {1}") << file.string() << std::string(doc.ErrorDesc());
    return false;
  }
  const TiXmlElement* root = doc.RootElement();
  // Only direct children of the root are read, in document order. Unknown tags are skipped, and a
  // document without a root still succeeds.
  for (const TiXmlElement* e = root ? root->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
    std::string tag = e->Value();
    if (tag == "Font") {
      FontInfo info;
      info.name = Attr(e, "name");
      std::wstring size = Attr(e, "size");
      // The size is the left member of what ParseRect gives for the text; an absent size means 12.
      info.size = size.empty() ? 12 : ParseRect(size).left;
      info.bold = Attr(e, "bold") == L"true";
      info.underline = Attr(e, "underline") == L"true";
      info.italic = Attr(e, "italic") == L"true";
      FontTable::Instance().AddFont(Attr(e, "id"), info, Attr(e, "default") == L"true");
    } else if (tag == "TextColor") {
      AddTextColor(Attr(e, "name"), Attr(e, "value"));
      // The default text colour keeps the value text, not the colour's name.
      if (Attr(e, "default") == L"true") default_text_color_ = Attr(e, "value");
    } else if (tag == "Class") {
      AddClass(Attr(e, "name"), Attr(e, "value"));
    } else if (tag == "Default") {
      AddDefaultAttributes(Attr(e, "class"), Attr(e, "value"));
    } else if (tag == "DpiScale") {
      // Anything but adapt="false", no attribute included, turns scaling on.
      DpiManager::GetInstance()->SetAdaptDPI(Attr(e, "adapt") != L"false");
    }
  }
  return true;
}

}  // namespace ui
