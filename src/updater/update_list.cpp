#include "updater/update_list.h"

#include "framework/base/string_util.h"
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

// The number a key of the list carries: prefix (in any letter case, as the
// profile functions compare names) and a decimal number as "%d" writes it.
// 0 for any other key.
long KeyNumber(const std::wstring& key, const std::wstring& prefix) {
  if (key.size() <= prefix.size() || key.size() > prefix.size() + 10) return 0;
  if (!nbase::AsciiEqualsIgnoreCase(key.substr(0, prefix.size()), prefix) || key[prefix.size()] == L'0') return 0;
  long number = 0;
  for (std::size_t i = prefix.size(); i < key.size(); ++i) {
    if (key[i] < L'0' || key[i] > L'9') return 0;
    number = number * 10 + (key[i] - L'0');
  }
  return number;
}

// The list stopped at number `stop`. When that key is missing rather than
// "end", an entry named after it would be left out: the reason to refuse
// the list then, else "". A key whose value is "end" names no entry.
std::wstring EntryAfterAGap(const std::filesystem::path& file, const wchar_t* section, const wchar_t* prefix,
                            int stop) {
  const std::vector<std::wstring> keys = platform::GetPrivateProfileKeys(section, file);
  for (const std::wstring& key : keys) {
    // Present, so the value it stopped at was its own "end".
    if (KeyNumber(key, prefix) == stop) return std::wstring();
  }
  for (const std::wstring& key : keys) {
    if (KeyNumber(key, prefix) > stop && platform::GetPrivateProfileString(section, key, L"", file) != kEnd)
      return L"an entry after the missing " + (prefix + std::to_wstring(stop)) + L" in " + section + L": " + key;
  }
  return std::wstring();
}

// The entries before the first "end" or missing number, and the reason the
// list cannot be applied whole when it names more (past its last allowed
// entry, or after a missing number): the entries after the stop would be
// left out, and an update applied in part.
std::wstring ReadList(const std::filesystem::path& file, const wchar_t* section, const wchar_t* prefix,
                      std::vector<std::wstring>* out) {
  out->clear();
  for (int i = 1; i <= kMaxListEntries + 1; ++i) {
    std::wstring key = prefix + std::to_wstring(i);
    std::wstring value = platform::GetPrivateProfileString(section, key, kEnd, file);
    if (value == kEnd) return EntryAfterAGap(file, section, prefix, i);
    if (i > kMaxListEntries) return L"more than " + std::to_wstring(kMaxListEntries) + L" entries in " + section;
    out->push_back(value);
  }
  return std::wstring();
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
  lists->refused.clear();
  auto read = [&](const wchar_t* section, const wchar_t* prefix, std::vector<std::wstring>* entries) {
    std::wstring refused = ReadList(list_file, section, prefix, entries);
    if (lists->refused.empty()) lists->refused = refused;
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
