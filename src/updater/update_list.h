#pragma once
// The update list the update host serves: an INI file naming the files to
// add, replace and delete, and an optional setup program.

#include <filesystem>
#include <string>
#include <vector>

namespace updater {

// Lists hold at most this many entries, numbered from 1; reading stops at
// the first key whose value is "end" or that is absent. A list that goes on
// past its last allowed entry, or names an entry after a missing number, is
// marked, and refused before anything is applied.
constexpr int kMaxListEntries = 100;

struct UpdateConfig {
  // Stored as the list gives them; no step depends on them.
  std::wstring version, content, code, force, dataUrl;
  std::wstring afile;     // application file to move in
  std::wstring sfile;     // setup program file to move in
  std::wstring setupCmd;  // program to start, relative to the installation folder
  bool setup = false;     // set when sfile is not empty
};

struct UpdateFileLists {
  std::vector<std::wstring> new_files;
  std::vector<std::wstring> updated_files;
  std::vector<std::wstring> deleted_files;
  // Why the lists cannot be applied whole, naming the first section that
  // names more than it gives (past kMaxListEntries, or after a missing
  // number); empty when none does. Such a list holds only its entries
  // before the stop.
  std::wstring refused;
};

// Section "config" into `config`.
void ReadUpdateConfig(const std::filesystem::path& list_file, UpdateConfig* config);
// The three lists, then "setup" and "newApplication" into `config`.
void ReadFileLists(const std::filesystem::path& list_file, UpdateFileLists* lists, UpdateConfig* config);

}  // namespace updater
