#pragma once
// Reads the update archive and writes its entries under one base folder.
// The archive comes from the network unsigned, so every entry is checked
// before anything is written: names that could leave the base folder,
// links, devices and FIFOs are refused, each file is written under a
// temporary name and only renamed into place once its CRC matched, and the
// total written is capped.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace updater {

enum ZipResult : std::uint32_t {
  kZipOk = 0,
  kZipCannotOpen = 0x200,        // the archive or the target file cannot be opened or created
  kZipWriteFailed = 0x400,       // writing the target file failed
  kZipBadLocalHeader = 0x700,    // the entry's local header is damaged
  kZipBadExtraField = 0x800,     // reading the entry's extra field failed
  kZipNeedsPassword = 0x1000,    // the entry is encrypted
  kZipBadArgument = 0x10000,     // no archive, index out of range
  kZipUnsafeEntry = 0x20000,     // a name leading out of the base folder, a link, device or FIFO
  kZipBadCrc = 0x40000,          // the inflated data does not match the stored CRC
  kZipNotReader = 0x80000,       // the reader is closed
  kZipTooLarge = 0x100000,       // the size cap was reached
  kZipInflateFailed = 0x5000000, // inflating failed or stopped early
};

// Windows attribute bits the archive's entries are described with.
constexpr std::uint32_t kAttrReadOnly = 0x1;
constexpr std::uint32_t kAttrHidden = 0x2;
constexpr std::uint32_t kAttrSystem = 0x4;
constexpr std::uint32_t kAttrDirectory = 0x10;
constexpr std::uint32_t kAttrArchive = 0x20;

struct ZipEntryInfo {
  // The entry's index; for index -1 the number of entries.
  int index = -1;
  // The stored name decoded as UTF-8 with "\" read as "/". Empty when the
  // entry is refused.
  std::wstring name;
  std::uint32_t attributes = 0;
  // Unix permission bits to give the written file: the stored ones when the
  // archive was made on Unix, with set-id and sticky bits dropped.
  std::uint32_t mode = 0;
  // Seconds since 1970, UTC.
  std::int64_t access_time = 0;
  std::int64_t creation_time = 0;
  std::int64_t modification_time = 0;
  std::int64_t compressed_size = 0;
  std::int64_t uncompressed_size = 0;
  bool is_folder() const { return (attributes & kAttrDirectory) != 0; }
};

class ZipReader {
 public:
  // Total bytes all extractions of one reader may write together.
  static constexpr std::uint64_t kDefaultSizeLimit = 512ull * 1024 * 1024;

  // Null when the file cannot be opened or is not an archive. Entries land
  // under `base_folder`, which must exist.
  [[nodiscard]] static std::unique_ptr<ZipReader> Open(const std::filesystem::path& archive,
                                                       const std::filesystem::path& base_folder);
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  void SetSizeLimit(std::uint64_t bytes) { size_limit_ = bytes; }
  [[nodiscard]] std::uint64_t bytes_written() const { return bytes_written_; }
  [[nodiscard]] const std::filesystem::path& base_folder() const { return base_; }

  // Index -1 gives the number of entries in `info->index`. An unsafe entry
  // is still described (with its raw name) but answers kZipUnsafeEntry.
  [[nodiscard]] ZipResult GetEntry(int index, ZipEntryInfo* info);
  // Writes entry `index` to base folder + its own name. Nothing is left
  // behind when it fails.
  [[nodiscard]] ZipResult ExtractEntry(int index);
  ZipResult Close();

  // Creates `base` and every folder of the relative `path` under it; false
  // when one of them cannot be made or is not a folder.
  static bool EnsureFolder(const std::filesystem::path& base, const std::filesystem::path& path);

 private:
  struct State;
  explicit ZipReader(std::unique_ptr<State> state, std::filesystem::path base);
  ZipResult Describe(int index, ZipEntryInfo* info, bool* safe);
  ZipResult WriteFile(const ZipEntryInfo& info, const std::filesystem::path& target);

  std::unique_ptr<State> state_;
  std::filesystem::path base_;
  std::uint64_t size_limit_ = kDefaultSizeLimit;
  std::uint64_t bytes_written_ = 0;
};

}  // namespace updater
