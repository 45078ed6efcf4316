/*
 * Gives each chat-content test a temporary installation tree: a uniquely named folder under the
 * system temp directory holding an emoji table, face, icon and sticker pictures, and a data
 * folder. InstallFolder builds the tree and points the executable folder and XDG_DATA_HOME at it,
 * and its destructor undoes both and deletes the tree. ChatContentTest orders the work per test.
 * It starts the UI kit once, creates a fresh tree, clears the image cache, reloads the emoji table
 * from that tree, and makes an input box; teardown releases these in reverse order. LogCapture
 * sends the logger's output to a file for the lifetime of the object.
 */
#include "chat_content/chat_content_test_util.h"

#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "chat_content/emoji_table.h"
#include "framework/base/logger.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/image_cache.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"
#include "platform/app_folders.h"

namespace chat_test {

namespace fs = std::filesystem;

const char kEmojiTable[] = R"(<emoji>
  <group name="faces">
    <face ID="1" Tag="[脸1]" File="face01.png" code="D83DDE00"/>
    <face ID="2" Tag="[脸2]" File="face02.png" code="263A"/>
    <face ID="3" Tag="[脸3]" File="face03.png" code="D83DDE02"/>
    <face ID="4" Tag="[脸4]" File="face04.png" code="D83DDE03"/>
    <face ID="5" Tag="[脸5]" File="face05.png" code="D83DDE04"/>
    <face ID="6" Tag="[脸6]" File="face06.png" code="D83DDE05"/>
    <face ID="7" Tag="[脸7]" File="face07.png" code="D83DDE06"/>
    <face ID="8" Tag="[脸8]" File="face08.png" code="D83DDE07"/>
    <face ID="9" Tag="[脸9]" File="face09.png" code="D83DDE08"/>
    <face ID="10" Tag="[脸10]" File="face10.png" code="D83DDE09"/>
    <face ID="11" Tag="[脸11]" File="face11.png" code="D83DDE0A"/>
    <face ID="12" Tag="[脸12]" File="face12.png" code="D83DDE0B"/>
  </group>
  <group name="more">
    <face ID="20" Tag="[二组]" File="face20.png" code="D83DDE0C"/>
  </group>
</emoji>
)";

InstallFolder::InstallFolder() {
  std::random_device random;
  // The process id plus a random number keeps folders of concurrent test processes apart.
  root_ = fs::temp_directory_path() / ("orv_chat_" + std::to_string(::getpid()) + "_" + std::to_string(random()));
  fs::create_directories(res() / "emoji");
  fs::create_directories(res() / "icons");
  fs::create_directories(data());
  // All three sticker set folders exist, but only "lt" gets a picture below, so the other sets
  // start empty.
  for (const char* set : {"ajmd", "lt", "xxy"}) fs::create_directories(res() / "stickers" / set);
  // These ids are exactly the faces listed in kEmojiTable. Each picture's colour adds its id to a
  // base colour, so every face's pixels differ.
  for (int id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20}) {
    char name[32];
    std::snprintf(name, sizeof(name), "face%02d.png", id);
    WritePicture(res() / "emoji" / name, 48, 48, 0xFFCC00 + static_cast<unsigned>(id));
  }
  for (const char* icon : {"file_doc.png", "file_default.png", "file_pdf.png", "file_txt.png"}) {
    WritePicture(res() / "icons" / icon, 64, 64, 0x2277DD);
  }
  WritePicture(res() / "stickers" / "lt" / "lt001.png", 120, 120, 0x44AA44);
  WriteEmojiTable(kEmojiTable);
  // Overriding the executable folder makes res() the installation the code under test reads.
  platform::OverrideExecutableFolder(root_);
  // Whether XDG_DATA_HOME was set, and its value, are kept so the destructor can restore it or
  // unset it.
  const char* old = std::getenv("XDG_DATA_HOME");
  had_data_home_ = old != nullptr;
  if (old) old_data_home_ = old;
  ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
}

InstallFolder::~InstallFolder() {
  // Undoes the constructor's changes in reverse order before deleting the tree. The error_code
  // overload of remove_all reports failure instead of throwing from the destructor.
  if (had_data_home_) ::setenv("XDG_DATA_HOME", old_data_home_.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
  platform::OverrideExecutableFolder({});
  std::error_code error;
  fs::remove_all(root_, error);
}

void InstallFolder::WriteEmojiTable(const std::string& xml) const { WriteFile(res() / "emoji.xml", xml); }

// Parent folders are created first, so a picture can be written at any depth.
void InstallFolder::WritePicture(const fs::path& file, int width, int height, unsigned rgb) {
  fs::create_directories(file.parent_path());
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // The 0xRRGGBB value is split into channels from 0 to 1; 0x2277DD, for example, paints 0x22/255,
  // 0x77/255 and 0xDD/255. The picture is opaque.
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(surface, file.c_str());
  cairo_surface_destroy(surface);
}

void InstallFolder::WriteFile(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  // The temporary stream is closed, and its content flushed, at the end of this statement.
  std::ofstream(file, std::ios::binary) << content;
}

LogCapture::LogCapture(const fs::path& folder) : file_(folder / "test.log") {
  nbase::Logger::Instance().SetLogFile(file_);
}

// When the capture ends, the logger is handed an empty path.
LogCapture::~LogCapture() { nbase::Logger::Instance().SetLogFile({}); }

std::string LogCapture::Text() const {
  std::ifstream in(file_, std::ios::binary);
  // Returns the whole file as raw bytes.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void StartKit() {
  static bool started = false;
  // Runs on every call, even once the kit has started; the flag below only guards the one-time
  // startup.
  ui::TestDriver::EnsureUiThread();
  if (started) return;
  started = true;
  // Skins and themes come from the source tree's resources folder, not from the temporary
  // installation.
  ui::GlobalManager::Startup(fs::path(ORV_SOURCE_DIR) / "resources", L"themes/default", L"");
  ui::GlobalManager::SetStrictSkins(true);
}

std::unique_ptr<ui::RichEdit> MakeInputBox() {
  auto box = std::make_unique<ui::RichEdit>();
  box->SetMultiLine(true);
  box->SetLimitText(5000);
  box->SetPos(ui::UiRect(0, 0, 600, 200));
  return box;
}

void ChatContentTest::SetUp() {
  StartKit();
  install_ = std::make_unique<InstallFolder>();
  // Clearing the cache keeps pictures loaded by an earlier test, from an earlier tree, from being
  // served again.
  ui::ImageCache::Instance().Clear();
  // Reads the table that the new tree's emoji.xml holds.
  ui::LoadEmojiTable();
  box_ = MakeInputBox();
}

void ChatContentTest::TearDown() {
  // The box goes first, then queued UI work is pumped while the temporary files still exist, and
  // only then is the tree deleted.
  box_.reset();
  ui::TestDriver::Pump();
  install_.reset();
}

}  // namespace chat_test
