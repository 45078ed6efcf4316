/*
 * Extracts entries of a zip archive through minizip into one base folder, one entry at a time.
 * Describe moves minizip's cursor to the wanted index, reads its headers into a ZipEntryInfo,
 * judges whether the entry is safe and caches that per index. ExtractEntry relies on the cursor
 * Describe left, makes the parent folders and checks they stay under the base. WriteFile then
 * inflates into a temporary file renamed into place only when size and CRC check out, keeping a
 * running byte count against the size limit.
 */
#include "updater/zip_reader.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/local_name.h"
#include "updater/update_paths.h"

namespace updater {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadChunk = 16384;
// Names longer than this are read cut and make the entry unsafe.
constexpr std::size_t kMaxNameBytes = 4096;
// Hosts whose low attribute byte holds the MS-DOS bits: FAT, VM/CMS... as
// the version-made-by field numbers them.
constexpr int kDosHosts[] = {0, 7, 11, 14};
constexpr int kUnixHost = 3;

bool IsDosHost(int host) {
  for (int h : kDosHosts) {
    if (h == host) return true;
  }
  return false;
}

// The fields are read as local time, with tm_isdst -1 letting mktime choose; a date mktime cannot
// represent gives 0.
std::int64_t DosTimeToUnix(const tm_unz& date) {
  std::tm t{};
  t.tm_year = static_cast<int>(date.tm_year) - 1900;
  t.tm_mon = static_cast<int>(date.tm_mon);
  t.tm_mday = static_cast<int>(date.tm_mday);
  t.tm_hour = static_cast<int>(date.tm_hour);
  t.tm_min = static_cast<int>(date.tm_min);
  t.tm_sec = static_cast<int>(date.tm_sec);
  t.tm_isdst = -1;
  std::time_t v = std::mktime(&t);
  return v == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(v);
}

std::uint32_t ReadLe32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The "UT" (extended timestamp) block of a local extra field replaces the
// MS-DOS times it carries.
void ApplyExtendedTimestamp(const std::vector<unsigned char>& extra, ZipEntryInfo* info) {
  std::size_t pos = 0;
  // Each block is a little-endian 2-byte id and 2-byte size followed by its data; a block running
  // past the end stops the scan and the MS-DOS times stay.
  while (extra.size() - pos > 4) {
    unsigned id = extra[pos] | (extra[pos + 1] << 8);
    std::size_t size = extra[pos + 2] | (extra[pos + 3] << 8);
    std::size_t data = pos + 4;
    if (size > extra.size() - data) return;
    // Flag bits 0, 1 and 2 say whether a modification, access and creation time follow, 4 bytes
    // each in that order; e.g. flags 0x03 sets the modification and access times only.
    if (id == 0x5455 && size >= 1) {
      unsigned flags = extra[data];
      std::size_t at = data + 1;
      std::int64_t* fields[] = {&info->modification_time, &info->access_time, &info->creation_time};
      for (int bit = 0; bit < 3; ++bit) {
        if (!(flags & (1u << bit))) continue;
        // A field cut short ends the parse with earlier fields kept; each value is read as signed
        // 32-bit, so times before 1970 come out negative.
        if (at + 4 > data + size) return;
        *fields[bit] = static_cast<std::int32_t>(ReadLe32(&extra[at]));
        at += 4;
      }
      return;
    }
    pos = data + size;
  }
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

struct ZipReader::State {
  unzFile zip = nullptr;
  int entry_count = 0;
  // Index minizip currently points at; -1 before the first move.
  int position = -1;
  bool entry_open = false;
  // The last described entry, or none at -1; it must only name the entry minizip's cursor is on,
  // since WriteFile reads the current entry.
  int cached_index = -1;
  ZipEntryInfo cached;
  bool cached_safe = false;
  std::vector<char> buffer;
};

std::unique_ptr<ZipReader> ZipReader::Open(const fs::path& archive, const fs::path& base_folder) {
  unzFile zip = unzOpen64(archive.c_str());
  if (!zip) {
    QLOG_WAR("zip_reader", L"not an archive: {0}") << archive.string();
    return nullptr;
  }
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK || global.number_entry > 0x7fffffff) {
    unzClose(zip);
    return nullptr;
  }
  auto state = std::make_unique<State>();
  state->zip = zip;
  state->entry_count = static_cast<int>(global.number_entry);
  std::error_code ec;
  // Resolving links in the existing part of the path lets later inside-checks compare against the
  // real location; on error the path is kept as given.
  fs::path base = fs::weakly_canonical(base_folder, ec);
  if (ec) base = base_folder;
  return std::unique_ptr<ZipReader>(new ZipReader(std::move(state), std::move(base)));
}

ZipReader::ZipReader(std::unique_ptr<State> state, fs::path base)
    : state_(std::move(state)), base_(std::move(base)) {}

ZipReader::~ZipReader() { Close(); }

ZipResult ZipReader::Close() {
  if (!state_) return kZipNotReader;
  if (state_->entry_open) unzCloseCurrentFile(state_->zip);
  unzClose(state_->zip);
  state_.reset();
  return kZipOk;
}

ZipResult ZipReader::GetEntry(int index, ZipEntryInfo* info) {
  if (!info) return kZipBadArgument;
  bool safe = false;
  ZipResult result = Describe(index, info, &safe);
  if (result != kZipOk) return result;
  return safe ? kZipOk : kZipUnsafeEntry;
}

ZipResult ZipReader::Describe(int index, ZipEntryInfo* info, bool* safe) {
  if (!state_) return kZipNotReader;
  State& s = *state_;
  if (index < -1 || index >= s.entry_count) return kZipBadArgument;
  if (s.entry_open) {
    unzCloseCurrentFile(s.zip);
    s.entry_open = false;
  }
  if (index == -1) {
    *info = ZipEntryInfo{};
    info->index = s.entry_count;
    *safe = true;
    return kZipOk;
  }
  if (index == s.cached_index) {
    *info = s.cached;
    *safe = s.cached_safe;
    return kZipOk;
  }
  // The cache stands for the entry minizip points at, which moves now; a
  // description that fails below must not leave it naming the old one, or
  // a later extraction of that index would read the wrong entry.
  s.cached_index = -1;
  // minizip only steps forward, so a lower index or an unknown position restarts at the first
  // entry; e.g. going from 5 to 3 returns to 0 and steps three times.
  if (s.position < 0 || index < s.position) {
    s.position = -1;
    if (unzGoToFirstFile(s.zip) != UNZ_OK) return kZipBadLocalHeader;
    s.position = 0;
  }
  while (s.position < index) {
    if (unzGoToNextFile(s.zip) != UNZ_OK) {
      // After a failed step the position is unknown, so the next call restarts from the first
      // entry.
      s.position = -1;
      return kZipBadLocalHeader;
    }
    ++s.position;
  }

  unz_file_info64 raw{};
  std::vector<char> name(kMaxNameBytes + 1, '\0');
  if (unzGetCurrentFileInfo64(s.zip, &raw, name.data(), kMaxNameBytes, nullptr, 0, nullptr, 0) != UNZ_OK)
    return kZipBadLocalHeader;
  bool name_fits = raw.size_filename <= kMaxNameBytes;
  // A stored name longer than the buffer keeps only its first kMaxNameBytes bytes and marks the
  // entry unsafe below.
  std::string stored(name.data(), std::min<std::size_t>(raw.size_filename, kMaxNameBytes));

  // The local header is only reachable by opening the entry; raw mode skips
  // setting up inflate.
  std::vector<unsigned char> extra;
  // The entry is opened raw and closed right after, leaving the cursor on it.
  if (unzOpenCurrentFile2(s.zip, nullptr, nullptr, 1) != UNZ_OK) return kZipBadLocalHeader;
  int extra_size = unzGetLocalExtrafield(s.zip, nullptr, 0);
  if (extra_size > 0) {
    extra.resize(static_cast<std::size_t>(extra_size));
    if (unzGetLocalExtrafield(s.zip, extra.data(), static_cast<unsigned>(extra.size())) != extra_size) {
      unzCloseCurrentFile(s.zip);
      return kZipBadExtraField;
    }
  } else if (extra_size < 0) {
    unzCloseCurrentFile(s.zip);
    return kZipBadExtraField;
  }
  unzCloseCurrentFile(s.zip);

  ZipEntryInfo out;
  out.index = index;
  out.name = nbase::UTF8ToUTF16(stored);
  for (wchar_t& c : out.name) {
    if (c == L'\\') c = L'/';
  }
  bool is_safe = name_fits;
  // The high byte of version-made-by names the system that made the archive, which decides how the
  // external attributes are read.
  int host = static_cast<int>(raw.version >> 8);
  std::uint32_t ext = static_cast<std::uint32_t>(raw.external_fa);
  bool name_is_folder = !out.name.empty() && out.name.back() == L'/';
  if (IsDosHost(host)) {
    out.attributes = ext & (kAttrReadOnly | kAttrHidden | kAttrSystem | kAttrDirectory | kAttrArchive);
  } else {
    if (!(ext & 0x800000)) out.attributes |= kAttrReadOnly;
    if (ext & 0x40000000) out.attributes |= kAttrDirectory;
    out.attributes |= kAttrArchive;
  }
  // On Unix-made entries the upper 16 bits hold st_mode; e.g. 0x81ED0000 gives 0100755, a regular
  // file. Permissions become (mode & 0755) | 0600, so a stored 04777 gives 0755 and 0444 gives
  // 0644.
  std::uint32_t unix_mode = ext >> 16;
  if (host == kUnixHost && unix_mode != 0) {
    std::uint32_t type = unix_mode & S_IFMT;
    if (type == S_IFDIR) {
      out.attributes |= kAttrDirectory;
    } else if (type != S_IFREG && type != 0) {
      // Links, devices, FIFOs and sockets have no place in an installation
      // and a link would let later entries write through it.
      is_safe = false;
    }
    // Set-id and sticky bits are dropped; group and others never get write.
    out.mode = (unix_mode & 0755) | 0600;
  } else {
    out.mode = 0644;
  }
  // A trailing slash marks a folder whatever the attributes say, and every folder gets mode 0700.
  if (name_is_folder) out.attributes |= kAttrDirectory;
  if (out.is_folder()) out.mode = 0700;
  std::int64_t dos_time = DosTimeToUnix(raw.tmu_date);
  out.access_time = out.creation_time = out.modification_time = dos_time;
  ApplyExtendedTimestamp(extra, &out);
  out.compressed_size = static_cast<std::int64_t>(raw.compressed_size);
  out.uncompressed_size = static_cast<std::int64_t>(raw.uncompressed_size);
  // SafeRelativePath gives an empty path for a name it refuses, which marks the entry unsafe.
  if (SafeRelativePath(out.name).empty()) is_safe = false;
  if (!is_safe) {
    QLOG_WAR("zip_reader", L"refused entry {0}: {1}") << index << out.name;
  }

  // Unsafe verdicts are cached too, so asking again gives the same answer without rereading the
  // headers.
  s.cached_index = index;
  s.cached = out;
  s.cached_safe = is_safe;
  *info = out;
  *safe = is_safe;
  return kZipOk;
}

bool ZipReader::EnsureFolder(const fs::path& base, const fs::path& path) {
  if (!base.empty() && !CreateFolderPath(base)) return false;
  if (path.empty()) return true;
  return CreateFolderPath(base / path);
}

ZipResult ZipReader::ExtractEntry(int index) {
  if (!state_) return kZipNotReader;
  if (index < 0) return kZipBadArgument;
  ZipEntryInfo info;
  bool safe = false;
  ZipResult described = Describe(index, &info, &safe);
  if (described != kZipOk) return described;
  if (!safe) return kZipUnsafeEntry;
  fs::path relative = SafeRelativePath(info.name);
  if (info.is_folder()) {
    if (!EnsureFolder(base_, relative)) return kZipCannotOpen;
    return IsInsideFolder(base_, base_ / relative) ? kZipOk : kZipUnsafeEntry;
  }
  if (!EnsureFolder(base_, relative.parent_path())) return kZipCannotOpen;
  fs::path target = base_ / relative;
  // A folder along the way could be a link made before us; the target's
  // folder must really be under the base.
  if (!IsInsideFolder(base_, target.parent_path())) return kZipUnsafeEntry;
  return WriteFile(info, target);
}

ZipResult ZipReader::WriteFile(const ZipEntryInfo& info, const fs::path& target) {
  State& s = *state_;
  // A folder entry passed here is a bad argument; folders never get written as files.
  if ((info.attributes & kAttrDirectory) != 0) return kZipBadArgument;
  unz_file_info64 raw{};
  // This reads the entry Describe left the cursor on, so no other archive call may come between
  // them.
  if (unzGetCurrentFileInfo64(s.zip, &raw, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
    return kZipBadLocalHeader;
  if (raw.flag & 1) return kZipNeedsPassword;
  // Checked before any file exists; e.g. with a 512 MiB limit and 500 MiB already written, an
  // entry declaring 20 MiB is refused here.
  if (info.uncompressed_size < 0 ||
      static_cast<std::uint64_t>(info.uncompressed_size) > size_limit_ - bytes_written_) {
    QLOG_WAR("zip_reader", L"entry {0} passes the size cap") << info.index;
    return kZipTooLarge;
  }
  struct stat existing {};
  // A folder at the target could not be replaced by the final rename, so the write fails early.
  if (::lstat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return kZipCannotOpen;

  // A name of its own that fits beside a target of the longest name.
  fs::path temp;
  int fd = platform::CreateTemporarySibling(target, &temp);
  if (fd < 0) return kZipCannotOpen;

  ZipResult result = kZipOk;
  // This time the entry is opened for inflating; the CRC is checked when it is closed.
  int opened = unzOpenCurrentFile(s.zip);
  if (opened != UNZ_OK) {
    result = opened == UNZ_BADZIPFILE ? kZipBadLocalHeader : kZipInflateFailed;
  } else {
    s.entry_open = true;
    if (s.buffer.empty()) s.buffer.resize(kReadChunk);
    std::uint64_t total = 0;
    for (;;) {
      int n = unzReadCurrentFile(s.zip, s.buffer.data(), static_cast<unsigned>(s.buffer.size()));
      if (n < 0) {
        result = kZipInflateFailed;
        break;
      }
      if (n == 0) {
        // A read of 0 before the end of the data means the stream stopped early.
        if (unzeof(s.zip) != 1) result = kZipInflateFailed;
        break;
      }
      total += static_cast<std::uint64_t>(n);
      // The declared size may lie; the cap counts what really came out.
      if (total > static_cast<std::uint64_t>(info.uncompressed_size) || total > size_limit_ - bytes_written_) {
        result = total > size_limit_ - bytes_written_ ? kZipTooLarge : kZipInflateFailed;
        break;
      }
      if (!WriteAll(fd, s.buffer.data(), static_cast<std::size_t>(n))) {
        result = kZipWriteFailed;
        break;
      }
    }
    int closed = unzCloseCurrentFile(s.zip);
    s.entry_open = false;
    if (result == kZipOk && closed == UNZ_CRCERROR) result = kZipBadCrc;
    if (result == kZipOk && closed != UNZ_OK) result = kZipInflateFailed;
    // A stream ending short of its declared size fails too, so a written file always matches its
    // header's size.
    if (result == kZipOk && total != static_cast<std::uint64_t>(info.uncompressed_size)) result = kZipInflateFailed;
    if (result == kZipOk) bytes_written_ += total;
  }

  if (result == kZipOk) {
    struct timespec times[2] = {{static_cast<time_t>(info.access_time), 0},
                                {static_cast<time_t>(info.modification_time), 0}};
    if (::fchmod(fd, info.mode) != 0 || ::futimens(fd, times) != 0 || ::fsync(fd) != 0) result = kZipWriteFailed;
  }
  if (::close(fd) != 0 && result == kZipOk) result = kZipWriteFailed;
  // The rename replaces a file or link at the target, the link itself and not what it points to;
  // until then the target is untouched.
  if (result == kZipOk && ::rename(temp.c_str(), target.c_str()) != 0) result = kZipCannotOpen;
  if (result != kZipOk) {
    ::unlink(temp.c_str());
    QLOG_WAR("zip_reader", L"entry {0} not extracted, code {1}") << info.index << static_cast<unsigned>(result);
  }
  return result;
}

}  // namespace updater
