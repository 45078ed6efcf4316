#include "core/mobile_code.h"

#include <gtest/gtest.h>

#include "core/service_settings.h"

namespace {

TEST(MobileCode, CodesRunsPairsAndSingles) {
  // With the default tables: single "qwertyuiop", pairs "a0".."z9", runs
  // "ASDFGHJKLZ", marker "x".
  const ui::ServiceSettings tables;
  const struct {
    std::wstring in;
    std::string out;
  } cases[] = {
      {L"", ""},
      {L"13812345678", "oowertyuir"},  // the leading 1 of 11 characters goes
      {L"3812345678", "oowertyuir"},   // ... so this is the same number
      {L"1111", "wxS"},                // run of three, then a single
      {L"11111", "1xsS"},              // run of three, then a pair
      {L"111111", "xxSS"},             // two runs
      {L"1000", "xAw"},
      {L"10000000000", "qxAxAxA"},
      {L"18800001234", "t8Axqwerl"},
      {L"5", "y"},                      // one character: nothing to swap
      {L"a123", ""},                    // begins with a letter
      {L"12a45", "ew"},                 // ends at the first non-digit
      {L"12345678901234567890", "tertyuiopqwerw"},  // stops at 14
      {L"1234567890123000", "rertyuiopqwew"},       // a run that would pass 14
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
    std::string code = EncodeMobile(c.in, tables);
    EXPECT_EQ(code, c.out);
    EXPECT_LE(code.size(), kMaxMobileCode);
  }
}

TEST(MobileCode, UsesTheConfiguredTables) {
  ui::ServiceSettings tables;
  tables.mobile_single = "0123456789";
  EXPECT_EQ(EncodeMobile(L"123", tables), "321");
  // Short tables set in code never read past their end.
  tables.mobile_single = "ab";
  EXPECT_EQ(EncodeMobile(L"019", tables), "ba");
}

}  // namespace
