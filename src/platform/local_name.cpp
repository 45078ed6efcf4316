#include "platform/local_name.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <system_error>

namespace platform {

namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kMaxExtension = 8;
constexpr std::size_t kDigestDigits = 32;
// Past this many taken names the digest of the name is used.
constexpr int kMaxNumbered = 9999;
// Temporary names are unique within a process; only files left by an
// earlier process of the same id can be in the way.
constexpr int kTemporaryAttempts = 100;

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The longest start of text of at most bytes bytes that does not end
// inside a UTF-8 sequence, giving back at most give_back bytes for that
// (text that is not UTF-8 may then end inside one).
std::string StartOf(const std::string& text, std::size_t bytes,
                    std::size_t give_back = std::numeric_limits<std::size_t>::max()) {
  if (text.size() <= bytes) return text;
  std::size_t keep = bytes;
  while (keep > 0 && bytes - keep < give_back && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
  return text.substr(0, keep);
}

// A UTF-8 sequence has at most three bytes after its first. FittedName's
// cut gives back no more than that, so a cut name is never shorter than
// kShortestCut, whatever the bytes.
constexpr std::size_t kCutGiveBack = 3;
constexpr std::size_t kShortestCut = kMaxNameBytes - kCutGiveBack;

bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// True when whole could be FittedName's cut form of a longer name: at least
// kShortestCut bytes, ending in "_", a digest's digits and the suffix.
bool ReadsLikeACutName(const std::string& whole, const std::string& suffix) {
  const std::size_t tail = 1 + kDigestDigits + suffix.size();
  if (whole.size() < kShortestCut || whole.size() < tail) return false;
  const std::size_t at = whole.size() - tail;
  if (whole[at] != '_') return false;
  return std::all_of(whole.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                     whole.end() - static_cast<std::ptrdiff_t>(suffix.size()), IsLowerHex);
}

bool Exists(const std::filesystem::path& path) {
  std::error_code ec;
  // A dangling link still takes the name.
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
}

}  // namespace

bool IsSafeLocalName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes || name[0] == '-') return false;
  for (char c : name) {
    auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

std::string NameDigest(const std::string& text) {
  gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(text.data()),
                                           text.size());
  std::string digest(hex, kDigestDigits);
  g_free(hex);
  return digest;
}

std::string ThumbnailName(const std::filesystem::path& source, const std::string& suffix) {
  std::string head = "Thumb" + NameDigest(source.u8string());
  std::string name = source.filename().u8string() + suffix;
  if (head.size() + name.size() > kMaxNameBytes) {
    std::size_t keep = kMaxNameBytes - head.size();
    std::size_t from = name.size() - keep;
    // Never start inside a UTF-8 sequence.
    while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) ++from;
    name = name.substr(from);
  }
  return head + name;
}

bool IsSafeExtension(const std::string& extension) {
  if (extension.empty() || extension.size() > kMaxExtension) return false;
  for (char c : extension) {
    if (!IsAsciiAlnum(c)) return false;
  }
  return true;
}

std::string SafeExtensionOf(const std::string& name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos) return std::string();
  std::string extension = name.substr(dot + 1);
  return IsSafeExtension(extension) ? extension : std::string();
}

std::string SafeLocalName(const std::string& name, const std::string& seed) {
  if (IsSafeLocalName(name)) return name;
  std::string extension = SafeExtensionOf(name);
  return NameDigest(seed) + (extension.empty() ? "" : "." + extension);
}

std::string KeyedLocalName(const std::string& readable, const std::string& key, const std::string& extension) {
  std::string tail = NameDigest(key) + (IsSafeExtension(extension) ? "." + extension : "");
  // A leading dot would hide the file from the agent.
  std::string head = readable.substr(std::min(readable.find_first_not_of('.'), readable.size()));
  if (head.empty()) return tail;
  tail = "_" + tail;
  std::string name = StartOf(head, kMaxNameBytes - tail.size()) + tail;
  return IsSafeLocalName(name) ? name : tail.substr(1);
}

std::string LocalNameFromAddress(const std::string& address) {
  std::string path = address.substr(0, address.find_first_of("?#"));
  std::size_t slash = path.rfind('/');
  std::string segment = slash == std::string::npos ? path : path.substr(slash + 1);
  // Servers name files per folder ("20001/1.amr", "20002/1.amr"): only the
  // whole address tells two files apart.
  std::string extension = SafeExtensionOf(segment);
  return NameDigest(address) + (extension.empty() ? "" : "." + extension);
}

std::filesystem::path UniqueLocalPath(const std::filesystem::path& folder, const std::string& name) {
  std::filesystem::path first = folder / std::filesystem::u8path(name);
  if (!Exists(first)) return first;
  std::filesystem::path as_path = std::filesystem::u8path(name);
  std::string stem = as_path.stem().u8string();
  std::string extension = as_path.extension().u8string();
  for (int n = 1; n <= kMaxNumbered; ++n) {
    std::string numbered = stem + " (" + std::to_string(n) + ")" + extension;
    // A long name loses the end of its stem, never its extension.
    if (numbered.size() > kMaxNameBytes) {
      std::string suffix = " (" + std::to_string(n) + ")" + extension;
      if (suffix.size() >= kMaxNameBytes) break;
      numbered = StartOf(stem, kMaxNameBytes - suffix.size()) + suffix;
    }
    std::filesystem::path candidate = folder / std::filesystem::u8path(numbered);
    if (!Exists(candidate)) return candidate;
  }
  // An extension too long to leave room for the digest is dropped.
  if (kDigestDigits + extension.size() > kMaxNameBytes) extension.clear();
  return folder / std::filesystem::u8path(NameDigest(name + std::to_string(::getpid())) + extension);
}

std::string FittedName(const std::string& name, const std::string& suffix) {
  std::string whole = name + suffix;
  if (whole.size() <= kMaxNameBytes && !ReadsLikeACutName(whole, suffix)) return whole;
  const std::string tail = "_" + NameDigest(name) + suffix;
  if (tail.size() > kMaxNameBytes) return NameDigest(whole);
  return StartOf(name, kMaxNameBytes - tail.size(), kCutGiveBack) + tail;
}

std::filesystem::path TemporarySibling(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  const std::string tail = ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  std::string extension = target.extension().u8string();
  // The hidden dot and a character of the name must fit besides.
  if (2 + tail.size() + extension.size() > kMaxNameBytes) extension.clear();
  const std::string head = StartOf("." + target.stem().u8string(), kMaxNameBytes - tail.size() - extension.size());
  return target.parent_path() / std::filesystem::u8path(head + tail + extension);
}

int CreateTemporarySibling(const std::filesystem::path& target, std::filesystem::path* temporary) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    std::filesystem::path candidate = TemporarySibling(target);
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      *temporary = candidate;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace platform
