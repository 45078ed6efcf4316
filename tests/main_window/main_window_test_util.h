#pragma once
// The session lists without the main window: the kit on the repository's
// skins (strict, headless), an installation and a data folder of this test
// program's own, and a plain window holding the lists as the main window's
// skin names them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "framework/ui/list_box.h"
#include "framework/ui/window.h"

namespace main_window_test {

// Once per program; the calling thread becomes the UI thread.
void StartKit();
// The installation folder this program uses (GetExeDir()).
std::filesystem::path InstallFolder();

// Writes a small PNG picture of one colour with a letter, for head images.
bool WriteHeadPicture(const std::filesystem::path& file, unsigned rgb, const std::string& letter);

// A window with the three session lists side by side.
class ListsWindow : public ui::Window {
 public:
  explicit ListsWindow(int width = 900, int height = 600);
  ui::ListBox* tourist = nullptr;  // "tourist_list_item"
  ui::ListBox* user = nullptr;     // "user_list_item"
  ui::ListBox* search = nullptr;   // "searchList"

 protected:
  // Destroy() ends here: the window goes with its controls.
  void OnFinalMessage(HWND) override { delete this; }
};

// Sets the display scale for a scope, then puts it back.
class ScopedScale {
 public:
  explicit ScopedScale(int percent);
  ~ScopedScale();

 private:
  int saved_;
};

}  // namespace main_window_test
