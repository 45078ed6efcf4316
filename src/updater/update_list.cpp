#include "updater/update_list.h"

#include "platform/ini_file.h"

namespace updater {

namespace {

// Widths of the fields the list was first read into, less the terminator;
// the short ones are cut as they always were. List entries are not cut:
// a cut path names another file, so an over-long entry is kept whole and
// the checks before applying refuse it.
constexpr std::size_t kShortField = 9;
constexpr std::size_t kLongField = 255;
const wchar_t kEnd[] = L"end";

std::wstring Read(const std::filesystem::path& file, const wchar_t* section, const wchar_t* key,
                  std::size_t width) {
  std::wstring value = platform::GetPrivateProfileString(section, key, L"", file);
  if (value.size() > width) value.resize(width);
  return value;
}

// False when the list goes on past its last allowed entry: the entries
// after it would be left out, and an update applied in part.
bool ReadList(const std::filesystem::path& file, const wchar_t* section, const wchar_t* prefix,
              std::vector<std::wstring>* out) {
  out->clear();
  for (int i = 1; i <= kMaxListEntries + 1; ++i) {
    std::wstring key = prefix + std::to_wstring(i);
    std::wstring value = platform::GetPrivateProfileString(section, key, kEnd, file);
    if (value == kEnd) break;
    if (i > kMaxListEntries) return false;
    out->push_back(value);
  }
  return true;
}

}  // namespace

void ReadUpdateConfig(const std::filesystem::path& list_file, UpdateConfig* config) {
  config->version = Read(list_file, L"config", L"version", kShortField);
  config->code = Read(list_file, L"config", L"code", kShortField);
  config->force = Read(list_file, L"config", L"force", kShortField);
  config->content = Read(list_file, L"config", L"content", kLongField);
  config->dataUrl = Read(list_file, L"config", L"dataUrl", kLongField);
}

void ReadFileLists(const std::filesystem::path& list_file, UpdateFileLists* lists, UpdateConfig* config) {
  lists->too_long.clear();
  auto read = [&](const wchar_t* section, const wchar_t* prefix, std::vector<std::wstring>* entries) {
    if (!ReadList(list_file, section, prefix, entries) && lists->too_long.empty()) lists->too_long = section;
  };
  read(L"newFilesList", L"nFile", &lists->new_files);
  read(L"updateFilesList", L"uFile", &lists->updated_files);
  read(L"deleteFilesList", L"dFile", &lists->deleted_files);
  config->sfile = platform::GetPrivateProfileString(L"setup", L"sfile", L"", list_file);
  config->setup = !config->sfile.empty();
  config->setupCmd = config->setup ? platform::GetPrivateProfileString(L"setup", L"setupCmd", L"", list_file)
                                   : std::wstring();
  config->afile = platform::GetPrivateProfileString(L"newApplication", L"afile", L"", list_file);
}

}  // namespace updater
