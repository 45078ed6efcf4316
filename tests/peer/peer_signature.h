#pragma once
// The digests the service shares with the client: the password digest of
// the sign-in and the request signature "mcode".

#include <cstdint>
#include <string>

namespace peer {

std::string Md5HexLower(const std::string& text);
// Lower-case MD5 of sign_text + time, then "-" and the time.
std::string MakeMcode(const std::string& sign_text, int64_t unix_seconds);
// True when `mcode` is well formed, signed with sign_text, and its time is
// within `window_seconds` of `now` (old signatures cannot be replayed for ever).
bool CheckMcode(const std::string& mcode, const std::string& sign_text, int64_t now, int64_t window_seconds);

}  // namespace peer
