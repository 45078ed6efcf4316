#pragma once
// A locale whose decimal separator is ",", made for the test run (the
// machine need not have one installed) and set for as long as it lives.

#include <filesystem>
#include <string>

namespace orv_test {

class CommaLocale {
 public:
  CommaLocale();
  ~CommaLocale();
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;
  // False when the locale could not be made; why() says why.
  bool ok() const { return ok_; }
  const std::string& why() const { return why_; }

 private:
  std::filesystem::path folder_;
  std::string previous_;
  bool ok_ = false;
  std::string why_;
};

}  // namespace orv_test
