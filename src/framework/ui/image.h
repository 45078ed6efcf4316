#pragma once
// Picture descriptions as the skins and windows write them: a plain file
// name or path, or "file='x.png' dest='0,12,18,30' corner='l,t,r,b'
// source='l,t,r,b' fade='200' xtiled='true'".

#include <memory>
#include <string>

#include "framework/ui/shared_text.h"
#include "framework/ui/ui_types.h"

namespace ui {

class ImageData;

struct ImageAttribute {
  // Rows repeat the same pictures (a customer's head on each of their
  // rows): one copy of a path for all of them.
  SharedText file;
  bool has_dest = false;
  UiRect dest;
  bool has_source = false;
  UiRect source;
  UiRect corner;
  int fade = 255;
  bool xtiled = false;
  bool ytiled = false;
};

// Never throws; unknown keys are ignored, a malformed number reads as 0.
ImageAttribute ParseImageAttribute(const std::wstring& text);
// "1,2,3,4" -> rect; missing numbers stay 0.
UiRect ParseRect(const std::wstring& text);
CSize ParseSize(const std::wstring& text);

// A control's picture: the description and, once painted or measured, the
// decoded picture from the shared cache.
struct Image {
  SharedText source;
  ImageAttribute attr;
  // Filled on first use; shared with every control showing the same file.
  mutable std::shared_ptr<ImageData> data;
  mutable bool load_failed = false;
  int current_frame = 0;

  void Set(const std::wstring& text);
  void Clear();
  bool IsEmpty() const { return attr.file.empty(); }
};

}  // namespace ui
