#pragma once
// Names the user's download folder in the desktop's user folders (a
// user-dirs.dirs of a settings folder of its own) for one test. GLib reads
// those folders once for the process; this has it read them again.

#include <glib.h>

#include <optional>
#include <string>

#include "platform/temp_folder_test_util.h"

namespace platform_test {

class ScopedDownloadFolder {
 public:
  // `value` is written as the file holds it: an absolute path or one that
  // starts with "$HOME/"; the folder need not be there.
  explicit ScopedDownloadFolder(const std::string& value) {
    WriteBytes(settings_.path() / "user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"" + value + "\"\n");
    env_.emplace("XDG_CONFIG_HOME", settings_.path().c_str());
    g_reload_user_special_dirs_cache();
  }
  // GLib keeps a folder it read when the settings name none any more: the
  // last one named here stays, and it is gone with the test's folders.
  ~ScopedDownloadFolder() {
    env_.reset();
    g_reload_user_special_dirs_cache();
  }
  ScopedDownloadFolder(const ScopedDownloadFolder&) = delete;
  ScopedDownloadFolder& operator=(const ScopedDownloadFolder&) = delete;

 private:
  TempFolder settings_;
  std::optional<ScopedEnv> env_;
};

}  // namespace platform_test
