#pragma once
// Process-wide state of the kit: the resource folders, the theme's
// global.xml (fonts, colours by name, attribute classes and default
// attributes per control class), the language table and the skin cache.
// Started once before the first window; UI thread only.

#include <filesystem>
#include <map>
#include <string>

#include "framework/ui/win_defs.h"

namespace ui {

class GlobalManager {
 public:
  // resource_root: the installation's resources/ folder. theme: relative
  // to it ("themes/default"). language_file: relative to it
  // ("lang/zh_CN/gdstrings.ini"). Missing files are logged, never fatal.
  static bool Startup(const std::filesystem::path& resource_root, const std::wstring& theme,
                      const std::wstring& language_file);
  // Releases fonts and the picture cache; Startup registers it as a
  // release hook of the process's main loop.
  static void Shutdown();

  static std::filesystem::path GetResourcePath();
  static std::filesystem::path GetThemePath();

  // A path of a skin or picture: Windows separators become '/', then the
  // name is looked for beside the skin, in the theme, in the resources;
  // absolute paths stay. Empty when nothing exists.
  static std::filesystem::path FindResourceFile(const std::wstring& name,
                                                const std::filesystem::path& skin_folder);

  // ARGB of a colour name from global.xml, or of "#AARRGGBB"/"#RRGGBB";
  // 0 for an unknown name.
  static DWORD GetTextColor(const std::wstring& name);
  static void AddTextColor(const std::wstring& name, const std::wstring& value);
  static std::wstring GetDefaultTextColor() { return default_text_color_; }

  // Attribute classes: <Class name="btn_blue" value="..."/>.
  static std::wstring GetClassAttributes(const std::wstring& class_name);
  static void AddClass(const std::wstring& class_name, const std::wstring& attributes);
  // Default attributes of a control class: <Default class="Button" value="..."/>.
  static std::wstring GetDefaultAttributes(const std::wstring& control_class);
  static void AddDefaultAttributes(const std::wstring& control_class, const std::wstring& attributes);

  // In strict mode (tests) a skin fault makes the build fail instead of
  // being logged and skipped.
  static void SetStrictSkins(bool strict) { strict_skins_ = strict; }
  static bool IsStrictSkins() { return strict_skins_; }

  static bool LoadGlobalXml(const std::filesystem::path& file);

 private:
  static std::filesystem::path resource_root_;
  static std::filesystem::path theme_path_;
  static std::map<std::wstring, DWORD> colors_;
  static std::map<std::wstring, std::wstring> classes_;
  static std::map<std::wstring, std::wstring> defaults_;
  static std::wstring default_text_color_;
  static bool strict_skins_;
};

// "#AARRGGBB", "#RRGGBB" or "0xAARRGGBB" -> ARGB; false when not a number.
bool ParseColorValue(const std::wstring& text, DWORD* argb);

}  // namespace ui
