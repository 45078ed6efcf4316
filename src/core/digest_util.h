#pragma once
// MD5 digests in hexadecimal and the request signature built on them.

#include <string>

// 32 hexadecimal digits of the MD5 of text's bytes (callers pass UTF-8).
std::string Md5HexUpper(const std::string& text);
std::string Md5HexLower(const std::string& text);

// The mcode header of an authorised request: the lower-case MD5 of the
// signing text followed by time, then "-" and time (decimal seconds since
// 1970). The signing text comes from the service settings. Never log the
// result: it authorises requests.
std::string MakeMcode(const std::string& time);
std::string MakeMcode(const std::string& time, const std::string& sign_text);
