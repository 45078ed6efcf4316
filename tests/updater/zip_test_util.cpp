/*
 * Builds zip archives from ZipSpec lists for updater tests and snapshots folder trees for
 * before-and-after comparison. WriteZip either deflates each entry or stores it raw with a
 * deliberately mismatched CRC. SnapshotTree reads each file through ReadFile and sorts by path, so
 * two snapshots compare element by element.
 */
#include "updater/zip_test_util.h"

#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>

namespace updater_test {

namespace fs = std::filesystem;

bool WriteZip(const fs::path& file, const std::vector<ZipSpec>& entries) {
  zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
  if (!zip) return false;
  bool ok = true;
  for (const ZipSpec& e : entries) {
    zip_fileinfo info{};
    info.tmz_date.tm_year = 2024;
    info.tmz_date.tm_mon = 4;
    info.tmz_date.tm_mday = 3;
    info.tmz_date.tm_hour = 10;
    uLong made_by = 20;
    if (e.unix_mode != 0) {
      // Example: mode 0100644 goes into the top 16 bits, and host byte 3 in made_by marks the
      // attributes as Unix.
      info.external_fa = static_cast<uLong>(e.unix_mode) << 16;
      made_by |= 3u << 8;
    } else {
      info.external_fa = 0x20;
    }
    bool raw = e.wrong_crc;
    // A raw stored entry skips minizip's own CRC, so the value passed at close is what gets
    // recorded.
    int method = raw ? 0 : Z_DEFLATED;
    uLong flags = e.encrypted_flag ? 1 : 0;
    if (zipOpenNewFileInZip4(zip, e.name.c_str(), &info, e.local_extra.empty() ? nullptr : e.local_extra.data(),
                             static_cast<uInt>(e.local_extra.size()), nullptr, 0, nullptr, method,
                             Z_DEFAULT_COMPRESSION, raw ? 1 : 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY,
                             nullptr, 0, made_by, flags) != ZIP_OK) {
      // The archive is still closed below, keeping the entries already written.
      ok = false;
      break;
    }
    if (!e.data.empty() &&
        zipWriteInFileInZip(zip, e.data.data(), static_cast<unsigned>(e.data.size())) != ZIP_OK)
      ok = false;
    if (raw) {
      uLong crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()));
      // XOR with a nonzero constant always changes the value, so the recorded CRC never matches
      // the data.
      zipCloseFileInZipRaw(zip, e.data.size(), crc ^ 0x5a5a5a5au);
    } else {
      zipCloseFileInZip(zip);
    }
  }
  zipClose(zip, nullptr);
  return ok;
}

std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool WriteTextFile(const fs::path& file, const std::string& text, unsigned mode) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << text;
  }
  return ::chmod(file.c_str(), mode) == 0;
}

fs::path MakeTempFolder(const std::string& tag) {
  // The process id and this counter keep folder names distinct across test processes and across
  // calls.
  static std::atomic<int> counter{0};
  fs::path folder = fs::temp_directory_path() /
                    ("orv_updater_" + tag + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

std::vector<TreeEntry> SnapshotTree(const fs::path& folder) {
  std::vector<TreeEntry> result;
  std::error_code ec;
  // Errors end the walk quietly instead of throwing.
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    // lstat reports a link itself rather than its target.
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    TreeEntry e;
    e.path = fs::relative(it->path(), folder).string();
    e.mode = st.st_mode & 07777;
    if (S_ISREG(st.st_mode)) e.data = ReadFile(it->path());
    // The prefix keeps a link from comparing equal to a file with the same text.
    if (S_ISLNK(st.st_mode)) e.data = "link:" + fs::read_symlink(it->path()).string();
    result.push_back(e);
  }
  // Iteration order is unspecified, so sorting makes snapshots comparable.
  std::sort(result.begin(), result.end(), [](const TreeEntry& a, const TreeEntry& b) { return a.path < b.path; });
  return result;
}

}  // namespace updater_test
