/*
 * Implements the two MD5-based checks the client and service share: lower-case hex digests, and
 * the time-stamped "mcode" signature built from them.
 */
#include "peer/peer_signature.h"

#include <openssl/evp.h>

#include <cstdlib>

namespace peer {

std::string Md5HexLower(const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // An empty result signals that OpenSSL could not compute the digest.
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned int i = 0; i < length; ++i) {
    out.push_back(kHex[digest[i] >> 4]);
    out.push_back(kHex[digest[i] & 15]);
  }
  return out;
}

std::string MakeMcode(const std::string& sign_text, int64_t unix_seconds) {
  std::string time = std::to_string(unix_seconds);
  return Md5HexLower(sign_text + time) + "-" + time;
}

bool CheckMcode(const std::string& mcode, const std::string& sign_text, int64_t now, int64_t window_seconds) {
  size_t dash = mcode.find('-');
  // Requires 32 hex characters, a dash at index 32, and 1 to 18 time digits, so strtoll cannot
  // overflow. For example, time 1000 gives a 37-character mcode.
  if (dash != 32 || mcode.size() <= 33 || mcode.size() > 33 + 18) return false;
  std::string time = mcode.substr(33);
  for (char c : time) {
    if (c < '0' || c > '9') return false;
  }
  int64_t seconds = std::strtoll(time.c_str(), nullptr, 10);
  // A time more than window_seconds away in either direction fails.
  if (std::llabs(now - seconds) > window_seconds) return false;
  // The signature is recomputed from the text's own time and must match character for character.
  return mcode == MakeMcode(sign_text, seconds);
}

}  // namespace peer
