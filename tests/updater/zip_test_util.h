#pragma once
// Builds update archives for tests, including the broken and hostile ones
// the update host could send.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace updater_test {

struct ZipSpec {
  std::string name;
  std::string data;
  // Unix type and permission bits, stored in the high half of the external
  // attributes with host "Unix"; 0 writes an MS-DOS entry instead.
  std::uint32_t unix_mode = 0100644;
  // Stored entries written raw with this CRC instead of the true one.
  bool wrong_crc = false;
  // Marks the entry encrypted without encrypting it.
  bool encrypted_flag = false;
  // Raw local extra field blocks.
  std::string local_extra;
};

bool WriteZip(const std::filesystem::path& file, const std::vector<ZipSpec>& entries);
std::string ReadFile(const std::filesystem::path& file);
bool WriteTextFile(const std::filesystem::path& file, const std::string& text, unsigned mode = 0644);

// A fresh folder under the test temporary folder, removed by the caller.
std::filesystem::path MakeTempFolder(const std::string& tag);

// Every regular file under `folder` with its content and mode, for
// "nothing changed" comparisons.
struct TreeEntry {
  std::string path;
  std::string data;
  unsigned mode = 0;
  bool operator==(const TreeEntry& o) const { return path == o.path && data == o.data && mode == o.mode; }
};
inline void PrintTo(const TreeEntry& e, std::ostream* os) {
  *os << e.path << " (" << std::oct << e.mode << std::dec << "): \"" << e.data.substr(0, 40) << "\"";
}
std::vector<TreeEntry> SnapshotTree(const std::filesystem::path& folder);

}  // namespace updater_test
