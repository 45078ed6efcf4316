#pragma once

#include <string>

namespace ui {

// One element of a rich edit's content, in order: a text run (faces inside
// it as face codes "f[%03d]") or an embedded picture, file or video.
struct ContentElement {
  int type = 0;       // 0 text run, else the object's kind (2 picture, 4 file, 5 video)
  std::wstring text;  // the run's text, or the object's text (its file path)
  std::wstring path;  // the object's picture path; for a picture the file it shows
};

}  // namespace ui
