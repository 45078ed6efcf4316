#pragma once
// Text conversions and filters shared by the whole client. UI texts are
// std::wstring (one code point per character); JSON, the wire, the
// databases and the pinyin tables are UTF-8.

#include <cstdint>
#include <string>
#include <vector>

// Invalid input becomes U+FFFD; never fails.
std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
// A null pointer gives an empty text.
std::wstring Utf8PtrToWide(const char* text);

// One element per character, its length taken from the lead byte and cut
// to 1 where it would run past the end; any bytes are accepted.
std::vector<std::string> SplitUtf8Chars(std::string text);
// One code point per character, from the lead byte's length and the low
// six bits of each following byte. Stops at a sequence cut short by the
// end of the text, keeping what came before.
void Utf8ToCodePoints(const std::string& text, std::vector<uint32_t>& out);

// a-z to A-Z; every other byte unchanged.
std::string ToUpperAscii(std::string text);
// An 11-digit text starting with 1 shows its first seven digits and
// "****"; anything else comes back unchanged.
std::wstring MaskMobile(const std::wstring& text);
// The text after the last "." of the file name (the part after the last
// '/' or '\'), or "" when the name has no "."; never the whole path.
std::wstring GetFileExtension(const std::wstring& path);
// The text without any "\r", "\n", "\t", "\v", "\f" or " ".
std::wstring StripWhitespace(const std::wstring& text);
