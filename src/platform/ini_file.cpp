/*
 * Reads and writes INI settings files on behalf of the profile functions at the bottom. Each
 * public call takes the process-wide lock, loads the whole file into an IniDocument, and either
 * looks a value up or changes one line. A write then composes the document back in its original
 * encoding and line endings and renames a temporary file over the original. Nothing is cached, so
 * every call sees the file as it is on disk.
 */
#include "platform/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "platform/app_folders.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// A settings file larger than this is not ours; refusing it keeps a stray
// huge file from being loaded and rewritten.
constexpr std::uintmax_t kMaxFileSize = 8 * 1024 * 1024;

// Recorded by Load from the file's byte-order mark, so that Compose writes the file back in the
// same form.
enum class Encoding { kUtf8, kUtf8Bom, kUtf16Le, kUtf16Be };

// One process-wide lock: a write is a read-modify-rename and two of them
// at once would lose one of the changes.
std::mutex& FileLock() {
  // A function-local static, so it is built once on first use, whichever thread calls first.
  static std::mutex lock;
  return lock;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Strips only spaces and tabs; other whitespace stays in names and values.
std::string Trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Decodes UTF-16 pairs of bytes from start onward into UTF-8. Two units form one code point only
// when a high surrogate is followed by a low one, e.g. D83D DE00 gives 0x10000 + (0x3D << 10) +
// 0x200 = U+1F600.
std::string DecodeUtf16(const std::string& bytes, std::size_t start, bool big_endian) {
  std::wstring text;
  text.reserve((bytes.size() - start) / 2);
  for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
    auto lo = static_cast<unsigned char>(bytes[i + (big_endian ? 1 : 0)]);
    auto hi = static_cast<unsigned char>(bytes[i + (big_endian ? 0 : 1)]);
    uint32_t unit = (hi << 8) | lo;
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      auto lo2 = static_cast<unsigned char>(bytes[i + 2 + (big_endian ? 1 : 0)]);
      auto hi2 = static_cast<unsigned char>(bytes[i + 2 + (big_endian ? 0 : 1)]);
      uint32_t next = (hi2 << 8) | lo2;
      if (next >= 0xDC00 && next < 0xE000) {
        text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00)));
        // The low surrogate is consumed here; the loop's own step skips the high one.
        i += 2;
        continue;
      }
    }
    // A lone surrogate becomes U+FFFD on the way to UTF-8.
    text.push_back(static_cast<wchar_t>(unit));
  }
  return nbase::UTF16ToUTF8(text);
}

// The reverse of DecodeUtf16: a byte-order mark first, then each code point as one unit, or as a
// surrogate pair from U+10000 up.
std::string EncodeUtf16(const std::string& utf8, bool big_endian) {
  std::string bytes;
  auto put = [&](uint32_t unit) {
    char hi = static_cast<char>((unit >> 8) & 0xFF);
    char lo = static_cast<char>(unit & 0xFF);
    bytes.push_back(big_endian ? hi : lo);
    bytes.push_back(big_endian ? lo : hi);
  };
  put(0xFEFF);
  for (wchar_t c : nbase::UTF8ToUTF16(utf8)) {
    auto code = static_cast<uint32_t>(c);
    // For example, U+1F600 becomes 0xF600, written as 0xD83D (0xD800 + 0x3D) and then 0xDE00
    // (0xDC00 + 0x200).
    if (code >= 0x10000) {
      code -= 0x10000;
      put(0xD800 + (code >> 10));
      put(0xDC00 + (code & 0x3FF));
    } else {
      put(code);
    }
  }
  return bytes;
}

// One physical line of the file. Blank lines, comments and lines without '=' stay kOther and are
// only ever written back as they were.
struct Line {
  std::string text;  // without its line ending, in UTF-8
  enum Kind { kOther, kSection, kEntry } kind = kOther;
  std::string name;   // section name or key, trimmed
  std::string value;  // entry value, trimmed
};

// The file as lines; only the lines a write touches are ever re-made, so
// everything else goes back byte for byte (after the encoding round trip).
class IniDocument {
 public:
  bool Load(const fs::path& file);
  bool Save(const fs::path& file) const;

  std::optional<std::string> Find(const std::string& section, const std::string& key) const;
  std::vector<std::string> Keys(const std::string& section) const;
  void Set(const std::string& section, const std::string& key, const std::string& value);

 private:
  void Parse(const std::string& text);
  std::string Compose() const;

  // In file order; Compose joins them with newline_ between each pair.
  std::vector<Line> lines_;
  Encoding encoding_ = Encoding::kUtf8;
  // Taken from the first line break at load; each line written back, new ones included, ends with
  // it.
  std::string newline_ = "\n";
  // Whether the last line ended with a line break; an empty or missing file counts as one that
  // did.
  bool final_newline_ = true;
};

// Classifies one line. For example, "[ Video ] ; x" is the section "Video", "k = v" is the entry k
// with value v, and "[Video" with no ']' takes the rest of the line as its name. An entry before
// any section is still parsed, but Find, Keys and Set never look at it.
Line ParseLine(std::string text) {
  Line line;
  line.text = std::move(text);
  std::string trimmed = Trim(line.text);
  if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#') return line;
  if (trimmed[0] == '[') {
    std::size_t close = trimmed.find(']');
    line.kind = Line::kSection;
    line.name = Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return line;
  }
  std::size_t equals = trimmed.find('=');
  if (equals == std::string::npos) return line;
  line.kind = Line::kEntry;
  line.name = Trim(trimmed.substr(0, equals));
  line.value = Trim(trimmed.substr(equals + 1));
  return line;
}

void IniDocument::Parse(const std::string& text) {
  lines_.clear();
  // Only the first line break decides the line ending for the whole file.
  std::size_t first_break = text.find('\n');
  newline_ = (first_break != std::string::npos && first_break > 0 && text[first_break - 1] == '\r')
                 ? "\r\n"
                 : "\n";
  final_newline_ = text.empty() || text.back() == '\n';
  std::size_t start = 0;
  // A trailing line break ends the loop without adding an empty line; final_newline_ puts it back
  // on Compose. For example, "a\r\nb" gives the lines "a" and "b", "\r\n" and no final break.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    std::size_t stop = (end > start && text[end - 1] == '\r') ? end - 1 : end;
    lines_.push_back(ParseLine(text.substr(start, stop - start)));
    start = next;
  }
}

bool IniDocument::Load(const fs::path& file) {
  std::error_code error;
  // The encoding and line ending then keep their defaults, so a new file is written as UTF-8 with
  // "\n".
  if (!fs::exists(file, error)) {
    lines_.clear();
    return true;  // a missing file reads as an empty one
  }
  std::uintmax_t size = fs::file_size(file, error);
  // Checked before reading, so an oversized file is never pulled into memory.
  if (error || size > kMaxFileSize) {
    QLOG_ERR("ini_file", L"refusing {0}: {1}")
        << file.string() << (error ? error.message() : std::string("file too large"));
    return false;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    QLOG_ERR("ini_file", L"cannot open {0}") << file.string();
    return false;
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    QLOG_ERR("ini_file", L"cannot read {0}") << file.string();
    return false;
  }
  // compare reads at most the file's own length, so a file shorter than a mark simply does not
  // match it.
  auto starts = [&](const char* bom, std::size_t n) { return bytes.compare(0, n, bom, n) == 0; };
  std::string text;
  if (starts("\xFF\xFE", 2)) {
    encoding_ = Encoding::kUtf16Le;
    text = DecodeUtf16(bytes, 2, false);
  } else if (starts("\xFE\xFF", 2)) {
    encoding_ = Encoding::kUtf16Be;
    text = DecodeUtf16(bytes, 2, true);
  } else if (starts("\xEF\xBB\xBF", 3)) {
    encoding_ = Encoding::kUtf8Bom;
    text = bytes.substr(3);
  } else {
    encoding_ = Encoding::kUtf8;
    text = std::move(bytes);
  }
  // Parse always receives UTF-8, whatever the file's encoding.
  Parse(text);
  return true;
}

std::string IniDocument::Compose() const {
  std::string text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    text += lines_[i].text;
    // No line ending goes after the last line when the file had none there.
    if (i + 1 < lines_.size() || final_newline_) text += newline_;
  }
  switch (encoding_) {
    case Encoding::kUtf16Le:
      return EncodeUtf16(text, false);
    case Encoding::kUtf16Be:
      return EncodeUtf16(text, true);
    case Encoding::kUtf8Bom:
      return "\xEF\xBB\xBF" + text;
    case Encoding::kUtf8:
      break;
  }
  return text;
}

bool IniDocument::Save(const fs::path& file) const {
  // Together with the process id this gives each save its own temporary name, even for saves from
  // several processes or repeated saves in one.
  static std::atomic<unsigned> counter{0};
  fs::path temp = file;
  temp += ".tmp" + std::to_string(getpid()) + "." + std::to_string(counter++);

  // An existing file keeps its own mode. A new one honours the umask, as
  // any program's file would, except in the data folder, where it is the
  // owner's alone whatever the umask allows: config.ini can hold keys.
  struct stat info {};
  bool existed = stat(file.c_str(), &info) == 0;
  std::optional<mode_t> final_mode;
  if (existed) {
    final_mode = info.st_mode & 07777;
  } else if (IsInAppDataFolder(file)) {
    final_mode = 0600;
  }
  // A file whose mode is set afterwards is the owner's alone until then.
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, final_mode ? 0600 : 0666);
  if (fd < 0) {
    int code = errno;
    QLOG_ERR("ini_file", L"cannot create {0}: {1}")
        << temp.string() << std::generic_category().message(code);
    return false;
  }
  std::string bytes = Compose();
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // The final mode is set before the rename, so the file never appears under its real name with
  // looser permissions. A chmod refused with EPERM does not fail the save; the file then keeps the
  // 0600 it was created with.
  if (ok && final_mode) ok = fchmod(fd, *final_mode) == 0 || errno == EPERM;
  // The data reaches the disk before the rename, so the name never points at content that has not
  // been written out.
  if (ok) ok = fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  // rename replaces the target in one step: a reader sees either the old file or the new one.
  if (ok) ok = rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) {
    int code = errno;
    QLOG_ERR("ini_file", L"cannot write {0}: {1}")
        << file.string() << std::generic_category().message(code);
    // On any failure the temporary is removed and the original is left untouched.
    unlink(temp.c_str());
  }
  return ok;
}

// Returns the first match in file order, across every section of that name; later duplicates are
// never seen.
std::optional<std::string> IniDocument::Find(const std::string& section,
                                             const std::string& key) const {
  bool inside = false;
  for (const Line& line : lines_) {
    if (line.kind == Line::kSection) {
      inside = nbase::AsciiEqualsIgnoreCase(line.name, section);
    } else if (inside && line.kind == Line::kEntry && nbase::AsciiEqualsIgnoreCase(line.name, key)) {
      return line.value;
    }
  }
  return std::nullopt;
}

// Gathers keys from every section of that name, in file order; a key that appears twice is listed
// twice.
std::vector<std::string> IniDocument::Keys(const std::string& section) const {
  std::vector<std::string> keys;
  bool inside = false;
  for (const Line& line : lines_) {
    if (line.kind == Line::kSection) {
      inside = nbase::AsciiEqualsIgnoreCase(line.name, section);
    } else if (inside && line.kind == Line::kEntry) {
      keys.push_back(line.name);
    }
  }
  return keys;
}

// Replaces the value of the first matching key in any section of that name. Failing that, it adds
// the key to the first such section, or else adds a new section at the end. For example, with
// "[a]\nx=1\n; note\n[b]", Set("a", "y", "2") puts "y=2" after "x=1" and before "; note".
void IniDocument::Set(const std::string& section, const std::string& key,
                      const std::string& value) {
  bool inside = false;
  int sections_seen = 0;
  // Where a new key goes: after the last entry of the first section with
  // this name, so comments and blank lines after it stay where they are.
  std::optional<std::size_t> insert_at;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (line.kind == Line::kSection) {
      inside = nbase::AsciiEqualsIgnoreCase(line.name, section);
      // Only the first matching section fixes insert_at; later sections of the same name are still
      // searched for the key.
      if (inside && ++sections_seen == 1) insert_at = i + 1;
      continue;
    }
    if (!inside) continue;
    if (line.kind == Line::kEntry && nbase::AsciiEqualsIgnoreCase(line.name, key)) {
      // The key keeps its spelling; only the value changes.
      line = ParseLine(line.name + "=" + value);
      return;
    }
    if (line.kind == Line::kEntry && sections_seen == 1) insert_at = i + 1;
  }
  if (insert_at) {
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insert_at), ParseLine(key + "=" + value));
    return;
  }
  // Compose puts a line ending between any two lines, so an old last line
  // without one does not join the new section.
  final_newline_ = true;
  lines_.push_back(ParseLine("[" + section + "]"));
  lines_.push_back(ParseLine(key + "=" + value));
}

// Removes one pair of matching quotes, so "\"x\"" gives x. A lone quote character, or quotes that
// do not match such as 'x", are kept as they are.
std::string Unquote(const std::string& value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

bool HasLineBreakOrNul(const std::wstring& text) {
  // The explicit length of 3 keeps the NUL in the set; without it the literal would end at the
  // NUL.
  return text.find_first_of(std::wstring(L"\r\n\0", 3)) != std::wstring::npos;
}

std::optional<std::string> ReadValue(const std::wstring& section, const std::wstring& key,
                                     const fs::path& file) {
  std::lock_guard<std::mutex> guard(FileLock());
  IniDocument document;
  // A refused or unreadable file reads like a missing key, so callers get their default.
  if (!document.Load(file)) return std::nullopt;
  std::optional<std::string> value =
      document.Find(nbase::UTF16ToUTF8(section), nbase::UTF16ToUTF8(key));
  if (value) *value = Unquote(*value);
  return value;
}

}  // namespace

std::wstring GetPrivateProfileString(const std::wstring& section, const std::wstring& key,
                                     const std::wstring& def, const fs::path& file) {
  std::optional<std::string> value = ReadValue(section, key, file);
  if (value) return nbase::UTF8ToUTF16(*value);
  // An all-blank default gives an empty string.
  std::size_t end = def.find_last_not_of(L" \t");
  return end == std::wstring::npos ? std::wstring() : def.substr(0, end + 1);
}

std::vector<std::wstring> GetPrivateProfileKeys(const std::wstring& section, const fs::path& file) {
  std::lock_guard<std::mutex> guard(FileLock());
  IniDocument document;
  std::vector<std::wstring> keys;
  if (!document.Load(file)) return keys;
  for (const std::string& key : document.Keys(nbase::UTF16ToUTF8(section))) keys.push_back(nbase::UTF8ToUTF16(key));
  return keys;
}

int GetPrivateProfileInt(const std::wstring& section, const std::wstring& key, int def,
                         const fs::path& file) {
  std::optional<std::string> value = ReadValue(section, key, file);
  // A missing key, or one with an empty value, gives def; a sign with no digits after it gives 0.
  if (!value || value->empty()) return def;
  const std::string& text = *value;
  std::size_t i = 0;
  bool negative = false;
  if (text[i] == '-' || text[i] == '+') negative = text[i++] == '-';
  long long number = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10 + (text[i] - '0');
    // Capping at INT_MAX + 1 keeps the long long from overflowing on long digit strings and still
    // lets "-2147483648" reach INT_MIN.
    if (number > static_cast<long long>(INT_MAX) + 1) number = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) number = -number;
  // Positive values are capped here, so "3000000000" gives INT_MAX.
  if (number > INT_MAX) number = INT_MAX;
  return static_cast<int>(number);
}

bool WritePrivateProfileString(const std::wstring& section, const std::wstring& key,
                               const std::wstring& value, const fs::path& file) {
  // A key that is only blanks, or a section with ']', would be read back as a different line or
  // not found at all.
  bool bad = section.empty() || key.empty() || HasLineBreakOrNul(section) ||
             HasLineBreakOrNul(key) || HasLineBreakOrNul(value) ||
             section.find(L']') != std::wstring::npos || key.find(L'=') != std::wstring::npos ||
             nbase::StringTrim(key).empty() || nbase::StringTrim(section).empty();
  if (!bad) {
    wchar_t first = nbase::StringTrim(key)[0];
    // A key starting with '[', ';' or '#' would be parsed back as a section or a comment, so the
    // value could never be found again.
    bad = first == L'[' || first == L';' || first == L'#';
  }
  if (bad) {
    QLOG_ERR("ini_file", L"refusing to write [{0}] {1} to {2}: bad name or value")
        << section << key << file.string();
    return false;
  }
  std::lock_guard<std::mutex> guard(FileLock());
  // Write through a link to the file it names, so the link itself survives.
  std::error_code error;
  fs::path target = fs::is_symlink(file, error) ? fs::canonical(file, error) : file;
  // When the link cannot be resolved, the given path itself is loaded and saved.
  if (error) target = file;
  IniDocument document;
  if (!document.Load(target)) return false;
  // Section and key are trimmed so they match the trimmed names ParseLine stores. The value is
  // written as given and is trimmed only when it is read back.
  document.Set(nbase::UTF16ToUTF8(nbase::StringTrim(section)),
               nbase::UTF16ToUTF8(nbase::StringTrim(key)), nbase::UTF16ToUTF8(value));
  return document.Save(target);
}

}  // namespace platform
