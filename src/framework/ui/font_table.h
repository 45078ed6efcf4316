#pragma once
// The process-wide table of fonts by id, as global.xml declares them. The
// Windows face names the skins use map to the CJK faces installed here, with
// colour emoji as the fallback for face pictures typed as text.

#include <atomic>
#include <map>
#include <string>
#include <vector>

typedef struct _PangoFontDescription PangoFontDescription;

namespace ui {

struct FontInfo {
  std::wstring name;
  int size = 12;  // pixels, before the display scale
  bool bold = false;
  bool underline = false;
  bool italic = false;
};

class FontTable {
 public:
  static FontTable& Instance();

  void AddFont(const std::wstring& id, const FontInfo& info, bool is_default);
  bool HasFont(const std::wstring& id) const;
  std::vector<std::wstring> FontIds() const;
  const FontInfo& GetFont(const std::wstring& id) const;
  std::wstring GetDefaultFontId() const { return default_id_; }
  // Owned by the table; valid until Clear(). Unknown ids give the default.
  const PangoFontDescription* GetDescription(const std::wstring& id);
  void Clear();
  // Changes with every AddFont and Clear, so sizes measured before can be
  // told stale.
  unsigned long long Generation() const { return generation_; }

  // "微软雅黑" -> "Noto Sans CJK SC"..., with the emoji fallback appended.
  static std::string MapFamily(const std::wstring& windows_name);

 private:
  FontTable() = default;
  ~FontTable();
  FontTable(const FontTable&) = delete;
  FontTable& operator=(const FontTable&) = delete;

  std::map<std::wstring, FontInfo> fonts_;
  std::map<std::wstring, PangoFontDescription*> descriptions_;
  std::wstring default_id_;
  std::atomic<unsigned long long> generation_{1};
};

}  // namespace ui
