/*
 * Reads and writes phrase files of one phrase per line, stored as UTF-8 with CR LF endings. Load
 * checks the size, reads the bytes and hands them to Parse. Parse decodes them as UTF-8, then
 * falls back to GB18030 and finally to replacement characters, and splits them into non-empty
 * lines. Save serializes the phrases into a temporary file beside the target and renames it over
 * the target.
 */
#include "tools/phrase_file.h"

#include <fcntl.h>
#include <iconv.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "core/path_util.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/trace.h"

namespace {

constexpr const char* kLogSource = "phrase_file";
// Stands in for invalid bytes and for NUL characters in a decoded file.
constexpr wchar_t kReplacement = 0xFFFD;
constexpr const char* kTextFolder = "resources/themes/default/SysFile/Text";

// Decodes UTF-8; every ill-formed sequence (overlong forms, surrogates,
// values past U+10FFFF, cut sequences) becomes one U+FFFD per maximal
// invalid part. valid says whether nothing had to be replaced.
std::wstring DecodeUtf8(const std::string& bytes, bool* valid) {
  std::wstring out;
  out.reserve(bytes.size());
  *valid = true;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      out.push_back(c);
      ++i;
      continue;
    }
    int length = 0;
    std::uint32_t cp = 0;
    // lo and hi bound the second byte only. After E0 it must be A0 or more, ruling out overlong
    // forms, and after ED at most 9F, ruling out surrogates. After F0 it must be 90 or more, and
    // after F4 at most 8F, so that nothing passes U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0, C1 and F5 to FF start no valid sequence: length stays 0 and the byte becomes one U+FFFD.
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      cp = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      cp = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    }
    // used counts only the bytes accepted, so a bad or cut sequence consumes just its valid
    // prefix: E4 B8 41 gives U+FFFD and then A.
    std::size_t used = 1;
    bool ok = length > 0;
    for (int k = 1; ok && k < length; ++k) {
      if (i + k >= n) {
        ok = false;
        break;
      }
      const unsigned char t = p[i + k];
      const unsigned char min = k == 1 ? lo : 0x80;
      const unsigned char max = k == 1 ? hi : 0xBF;
      if (t < min || t > max) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (t & 0x3F);
      ++used;
    }
    if (ok) {
      out.push_back(static_cast<wchar_t>(cp));
    } else {
      out.push_back(kReplacement);
      *valid = false;
    }
    i += used;
  }
  return out;
}

// The whole text as GB18030; false when any of it does not decode.
bool DecodeGb18030(const std::string& bytes, std::wstring* out) {
  iconv_t cd = iconv_open("UTF-32LE", "GB18030");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Four output bytes per input byte, plus slack, is enough, since every GB18030 character takes
  // at least one byte and becomes one four-byte UTF-32 unit.
  std::string buffer(bytes.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* dst = buffer.data();
  std::size_t out_left = buffer.size();
  const std::size_t result = iconv(cd, &in, &in_left, &dst, &out_left);
  iconv_close(cd);
  // A conversion error or leftover input, such as a multi-byte character cut off at the end, fails
  // the whole decode.
  if (result == static_cast<std::size_t>(-1) || in_left != 0) return false;
  const std::size_t units = (buffer.size() - out_left) / 4;
  out->clear();
  out->reserve(units);
  const auto* u = reinterpret_cast<const unsigned char*>(buffer.data());
  for (std::size_t k = 0; k < units; ++k) {
    const std::uint32_t cp = u[4 * k] | (u[4 * k + 1] << 8) | (u[4 * k + 2] << 16) |
                             (static_cast<std::uint32_t>(u[4 * k + 3]) << 24);
    out->push_back(static_cast<wchar_t>(cp));
  }
  return true;
}

std::wstring DecodeFile(const std::string& bytes, PhraseFile::Encoding* read_as) {
  bool valid = false;
  std::wstring text = DecodeUtf8(bytes, &valid);
  *read_as = PhraseFile::Encoding::kUtf8;
  // UTF-8 is kept whenever it is valid. GB18030 is tried only for text that is not, and if GB18030
  // fails too, the UTF-8 text with its replacements is kept.
  if (!valid) {
    std::wstring gb;
    if (DecodeGb18030(bytes, &gb)) {
      text = std::move(gb);
      *read_as = PhraseFile::Encoding::kGb18030;
    } else {
      *read_as = PhraseFile::Encoding::kReplaced;
    }
  }
  // NUL characters become U+FFFD under every encoding, valid UTF-8 included.
  for (wchar_t& c : text) {
    if (c == 0) c = kReplacement;
  }
  return text;
}

}  // namespace

std::filesystem::path PhraseFile::CommonPhrasesPath() { return GetExeDir() / kTextFolder / "CommonPhrases.txt"; }

std::filesystem::path PhraseFile::AutomaticReplyPath() { return GetExeDir() / kTextFolder / "AutomaticReply.txt"; }

bool PhraseFile::EnsureExists() const {
  std::error_code error;
  // symlink_status makes a dangling link count as existing, so no file is created through it. When
  // the status cannot be read, the path counts as absent and creation is tried.
  if (std::filesystem::exists(std::filesystem::symlink_status(path_, error))) {
    nbase::Trace(std::wstring(L"文件已存在，无需创建。"));
    return true;
  }
  std::ofstream file(path_, std::ios::binary);
  if (!file) {
    nbase::Trace(std::wstring(L"错误：无法创建文件。"));
    return false;
  }
  nbase::Trace(std::wstring(L"文件创建成功。"));
  return true;
}

std::vector<std::wstring> PhraseFile::Parse(const std::string& bytes, Encoding* read_as) {
  std::vector<std::wstring> phrases;
  Encoding encoding = Encoding::kUtf8;
  const std::wstring text = DecodeFile(bytes, &encoding);
  if (read_as) *read_as = encoding;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L'\n', start);
    std::size_t next = end == std::wstring::npos ? text.size() : end + 1;
    if (end == std::wstring::npos) end = text.size();
    std::size_t stop = end;
    // Only a CR just before an LF is dropped: "a\r\nb" gives "a" and "b", but a final "a\r"
    // without an LF keeps its CR.
    if (end < text.size() && stop > start && text[stop - 1] == L'\r') --stop;
    if (stop > start) phrases.push_back(text.substr(start, stop - start));
    start = next;
  }
  return phrases;
}

std::string PhraseFile::Serialize(const std::vector<std::wstring>& phrases) {
  std::string bytes;
  for (const auto& phrase : phrases) {
    bytes += nbase::UTF16ToUTF8(phrase);
    // Every phrase, the last one included, ends in CR LF, and an empty list gives an empty file.
    bytes += "\r\n";
  }
  return bytes;
}

std::wstring PhraseFile::FromTyped(std::wstring text) {
  std::wstring out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CR LF pair and a lone LF both become one CR: "a\r\nb" and "a\nb" each give "a\rb", which
    // Parse later reads back as a single line.
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    out.push_back(text[i] == L'\n' ? L'\r' : text[i]);
  }
  return out;
}

PhraseFile::Contents PhraseFile::Load() const {
  Contents contents;
  std::error_code error;
  // An error from file_size means the file is either missing or unreadable, and exists tells the
  // two apart.
  const auto size = std::filesystem::file_size(path_, error);
  if (error) {
    contents.status = std::filesystem::exists(path_, error) ? Status::kUnreadable : Status::kMissing;
    return contents;
  }
  if (size > kMaxBytes) {
    QLOG_WAR(kLogSource, L"{0} has {1} bytes, more than a phrase file holds: not read") << path_.u8string() << size;
    contents.status = Status::kTooLarge;
    return contents;
  }
  std::ifstream file(path_, std::ios::binary);
  if (!file) {
    contents.status = Status::kUnreadable;
    return contents;
  }
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) {
    contents.status = Status::kUnreadable;
    return contents;
  }
  Encoding encoding = Encoding::kUtf8;
  contents.phrases = Parse(bytes, &encoding);
  contents.status = Status::kRead;
  if (encoding == Encoding::kGb18030) {
    QLOG_WAR(kLogSource, L"{0} is not UTF-8; read as GB18030") << path_.u8string();
  } else if (encoding == Encoding::kReplaced) {
    QLOG_WAR(kLogSource, L"{0} is neither UTF-8 nor GB18030; its bad bytes read as U+FFFD") << path_.u8string();
  }
  return contents;
}

bool PhraseFile::Save(const std::vector<std::wstring>& phrases) const {
  std::error_code error;
  const auto size = std::filesystem::file_size(path_, error);
  // An existing file over kMaxBytes is kept rather than overwritten. A missing file makes
  // file_size fail and does not stop the save.
  if (!error && size > kMaxBytes) {
    QLOG_WAR(kLogSource, L"{0} has {1} bytes, more than a phrase file holds: kept as it is") << path_.u8string()
                                                                                            << size;
    return false;
  }
  const std::string bytes = Serialize(phrases);
  // The temporary name sits in the target's folder, and mkstemp replaces the six X characters in
  // place.
  std::string temp = (path_.parent_path() / (path_.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    QLOG_ERR(kLogSource, L"cannot save {0}: {1}") << path_.u8string() << std::string(std::strerror(errno));
    return false;
  }
  bool written = true;
  std::size_t done = 0;
  while (written && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    // A write interrupted by a signal is retried, and a short write continues from done. A return
    // of zero or an error stops the loop.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) written = false;
    else done += static_cast<std::size_t>(n);
  }
  // Readable by everyone who runs this installation, as a shipped file is.
  written = written && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  const int close_result = ::close(fd);
  written = written && close_result == 0;
  // Any failure removes the temporary file and leaves the old file as it was; success replaces the
  // old file with a single rename.
  if (!written || std::rename(temp.c_str(), path_.c_str()) != 0) {
    QLOG_ERR(kLogSource, L"cannot save {0}: {1}") << path_.u8string() << std::string(std::strerror(errno));
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}
