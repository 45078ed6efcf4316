#pragma once
// Text conversion. UI texts are std::wstring holding one code point per
// character; UTF-8 is used on the wire, in files and in databases.

#include <cstddef>
#include <string>

namespace nbase {

// Invalid UTF-8 sequences become U+FFFD; never throws.
std::wstring UTF8ToUTF16(const std::string& utf8);
// Unpaired surrogates and values beyond U+10FFFF become U+FFFD.
std::string UTF16ToUTF8(const std::wstring& text);
// Appends the UTF-8 bytes of one code point (at most U+10FFFF) as it is;
// what a caller does not take (surrogates) it replaces first.
void AppendUtf8(std::string& out, char32_t code);

// The length of text counted in UTF-16 units, as limits and widths are
// counted on the wire and in the skins.
std::size_t Utf16Length(const std::wstring& text);
// The longest prefix of text that fits in max_units UTF-16 units; never
// splits a character.
std::wstring Utf16Prefix(const std::wstring& text, std::size_t max_units);

// Removes blanks and characters below code 30 from both ends.
std::wstring StringTrim(const std::wstring& text);
std::string StringTrim(const std::string& text);

// A-Z to a-z and back; other characters unchanged.
std::string AsciiLower(std::string text);
std::string AsciiUpper(std::string text);
std::wstring AsciiLower(std::wstring text);

// Case-insensitive comparison of ASCII letters.
bool AsciiEqualsIgnoreCase(const std::wstring& a, const std::wstring& b);
bool AsciiEqualsIgnoreCase(const std::string& a, const std::string& b);

}  // namespace nbase
