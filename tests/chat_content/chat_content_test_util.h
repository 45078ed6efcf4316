#pragma once
// An installation folder of its own for the chat-content tests: res/ with
// an emoji table, face, sticker and icon pictures, and a data folder, so the
// readers and inserts see only what a test planted.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "framework/ui/rich_edit.h"

namespace chat_test {

// Faces 1 to 12 in the first group ("[脸1]".."[脸12]", pictures
// face01.png...), face 20 "[二组]" only in the second group.
extern const char kEmojiTable[];

class InstallFolder {
 public:
  InstallFolder();
  ~InstallFolder();
  InstallFolder(const InstallFolder&) = delete;
  InstallFolder& operator=(const InstallFolder&) = delete;

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path res() const { return root_ / "res"; }
  std::filesystem::path data() const { return root_ / "data" / "LumoraZel"; }
  void WriteEmojiTable(const std::string& xml) const;
  // A PNG of one colour (or a GIF of frames when animated) at a path.
  static void WritePicture(const std::filesystem::path& file, int width, int height, unsigned rgb = 0x3366CC);
  static void WriteFile(const std::filesystem::path& file, const std::string& content);

 private:
  std::filesystem::path root_;
  std::string old_data_home_;
  bool had_data_home_ = false;
};

// Sends the log to a file in folder for as long as it lives.
class LogCapture {
 public:
  explicit LogCapture(const std::filesystem::path& folder);
  ~LogCapture();
  std::string Text() const;

 private:
  std::filesystem::path file_;
};

// Starts the kit (headless, the repository's resources) once per program.
void StartKit();

// A box as the input box is: several lines, sized, outside any window.
std::unique_ptr<ui::RichEdit> MakeInputBox();

// Stands in for a box that goes while something still holds it (its window
// closed): Go() expires its flag as a destroyed control's is, and the test
// can still look inside it to see that nothing reached it.
class GoneBox : public ui::RichEdit {
 public:
  GoneBox() {
    SetMultiLine(true);
    SetLimitText(5000);
    SetPos(ui::UiRect(0, 0, 600, 200));
  }
  void Go() { ExpireWeakFlag(); }
};

class ChatContentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<InstallFolder> install_;
  std::unique_ptr<ui::RichEdit> box_;
};

}  // namespace chat_test
