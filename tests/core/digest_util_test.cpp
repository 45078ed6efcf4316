/*
 * Checks the digest helpers against fixed expected outputs. For MD5, each case gives the input and
 * its upper-case hex digest, and both the upper- and lower-case functions are checked against it.
 * For MakeMcode, the tests check the exact result for a given signing text and time, that repeated
 * calls give the same result, and that the one-argument form matches the configured signing text.
 */
#include "core/digest_util.h"

#include <gtest/gtest.h>

#include "core/service_settings.h"

namespace {

TEST(DigestUtil, Md5KnownVectors) {
  // RFC 1321's test suite, and UTF-8 text as callers pass it.
  const struct {
    std::string in;
    std::string upper;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
      {"\xE5\xBC\xA0\xE4\xB8\x89", "615DB57AA314529AAA0FBE95B3E95BD3"},
  };
  // Each case's lower-case expectation is built from its upper-case one, so a single table covers
  // both functions.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Md5HexUpper(c.in), c.upper);
    std::string lower = c.upper;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Md5HexLower(c.in), lower);
  }
}

// Every expected mcode is 32 lower-case hex characters, then a dash, then the time text unchanged;
// for example, "1700000000" gives a value ending in "-1700000000".
TEST(DigestUtil, McodeIsTheDigestOfSigningTextAndTime) {
  const std::string sign = "0123456789abcdefghijklmnopqrstuvwxyz";
  const struct {
    std::string time, mcode;
  } cases[] = {
      {"1700000000", "5cd573b8e6efdde3a3d484631795eb04-1700000000"},
      {"1735689600", "45a2a56791864a2e29048851bd8c46cb-1735689600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(MakeMcode(c.time, sign), c.mcode);
    // Two calls with the same inputs must agree, so no clock or random value enters the result.
    EXPECT_EQ(MakeMcode(c.time, sign), MakeMcode(c.time, sign));
  }
  // The one-argument form signs with the configured text.
  EXPECT_EQ(MakeMcode("1700000000"), MakeMcode("1700000000", ui::ServiceSettings::Instance().sign_text));
  // The signing text must change the result; otherwise the one-argument check above would pass for
  // any configured text.
  EXPECT_NE(MakeMcode("1700000000", "other"), MakeMcode("1700000000", sign));
}

}  // namespace
