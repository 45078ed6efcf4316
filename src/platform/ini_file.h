#pragma once
// INI files read and written the way the Windows profile functions do it:
// section and key names compare without regard to ASCII case, a section or
// key is created when first written, and every other line of the file
// (comments, blank lines, unknown keys, their order and line endings) is
// kept as it was.
//
// Files are UTF-8 (a byte-order mark is kept when present); a file that
// starts with a UTF-16 byte-order mark is read and written back as UTF-16.
// Values are trimmed of surrounding blanks and lose one pair of matching
// surrounding quotes when read. Lines before the first section, and lines
// starting with ';' or '#', belong to no key.

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// The value of key in section, or def (without trailing blanks) when the
// file, the section or the key is missing. Never cut to a width: callers
// that need one cut the result themselves.
std::wstring GetPrivateProfileString(const std::wstring& section, const std::wstring& key,
                                     const std::wstring& def, const std::filesystem::path& file);

// The names of the keys in section, in the file's order, from every section
// of that name (GetPrivateProfileString finds a key in any of them); empty
// when the file or the section is missing.
std::vector<std::wstring> GetPrivateProfileKeys(const std::wstring& section, const std::filesystem::path& file);

// The leading decimal number of the value (an optional sign, then digits,
// clamped to the int range). A missing or empty value gives def; a value
// that does not start with a number gives 0.
int GetPrivateProfileInt(const std::wstring& section, const std::wstring& key, int def,
                         const std::filesystem::path& file);

// Sets key in section to value, creating the file, the section or the key
// as needed. The whole file is written to a temporary file in the same
// folder and renamed into place, so a crash never leaves half a file. The
// folder must exist. Names or values with line breaks or NULs, a key with
// '=', and a section with ']' are refused: they would forge other entries.
bool WritePrivateProfileString(const std::wstring& section, const std::wstring& key,
                               const std::wstring& value, const std::filesystem::path& file);

}  // namespace platform
