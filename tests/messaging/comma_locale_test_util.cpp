/*
 * Switches the process to a de_DE.UTF-8 locale that localedef compiles into a per-process temp
 * folder, so tests can run code under a decimal-comma locale. ok_ is set only when the locale
 * really prints 1.5 as "1,50"; otherwise why_ gives the reason. The destructor restores the saved
 * locale, clears LOCPATH and deletes the folder.
 */
#include "messaging/comma_locale_test_util.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>

namespace orv_test {

CommaLocale::CommaLocale()
    : folder_(std::filesystem::temp_directory_path() / ("orv_locale_" + std::to_string(getpid()))) {
  std::filesystem::create_directories(folder_);
  const std::string target = (folder_ / "de_DE.UTF-8").string();
  const std::string command = "localedef -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
  // A failing localedef is tolerated when the compiled locale already exists in the folder.
  if (std::system(command.c_str()) != 0 && !std::filesystem::exists(target)) {
    why_ = "localedef could not make de_DE.UTF-8 (package locales)";
    return;
  }
  // Saved before switching so the destructor can restore it; a null answer falls back to "C".
  const char* now = std::setlocale(LC_ALL, nullptr);
  previous_ = now ? now : "C";
  // The C library looks for locales in LOCPATH first on every setlocale.
  setenv("LOCPATH", folder_.c_str(), 1);
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
    why_ = "setlocale refused de_DE.UTF-8";
    return;
  }
  char probe[16];
  // Under a comma locale, formatting 1.5 with %.2f gives "1,50"; the C locale would give "1.50".
  std::snprintf(probe, sizeof(probe), "%.2f", 1.5);
  ok_ = std::string(probe) == "1,50";
  if (!ok_) why_ = std::string("the locale writes ") + probe;
}

CommaLocale::~CommaLocale() {
  std::setlocale(LC_ALL, previous_.c_str());
  unsetenv("LOCPATH");
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace orv_test
