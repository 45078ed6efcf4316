/*
 * Hashes text with OpenSSL's MD5 and spells each digest byte as two hexadecimal digits, in upper
 * or lower case by the printf format given.
 */
#include "core/digest_util.h"

#include <openssl/evp.h>

#include <cstdio>

#include "core/service_settings.h"
#include "framework/base/logger.h"

namespace {

std::string Md5Hex(const std::string& text, const char* format) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // A failed digest is logged and yields an empty string.
  if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr) != 1) {
    QLOG_ERR("digest_util", L"MD5 failed");
    return {};
  }
  std::string hex;
  hex.reserve(length * 2);
  char pair[3];
  for (unsigned int i = 0; i < length; ++i) {
    std::snprintf(pair, sizeof pair, format, digest[i]);
    hex += pair;
  }
  return hex;
}

}  // namespace

std::string Md5HexUpper(const std::string& text) { return Md5Hex(text, "%02X"); }

std::string Md5HexLower(const std::string& text) { return Md5Hex(text, "%02x"); }

// With time "100" the result is the lower-case digest of sign_text followed by "100", then "-100".
std::string MakeMcode(const std::string& time, const std::string& sign_text) {
  // Same value as lower-casing the upper-case digest.
  return Md5HexLower(sign_text + time) + "-" + time;
}

std::string MakeMcode(const std::string& time) {
  return MakeMcode(time, ui::ServiceSettings::Instance().sign_text);
}
