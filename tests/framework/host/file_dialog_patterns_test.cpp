// Filters written as Windows writes them become GTK patterns that match a
// list of extensions in either letter case.

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <string>
#include <vector>

#include "framework/host/file_dialog_patterns.h"

namespace {

bool AnyMatches(const std::vector<std::string>& patterns, const char* name) {
  for (const std::string& p : patterns) {
    if (fnmatch(p.c_str(), name, 0) == 0) return true;
  }
  return false;
}

TEST(FileDialogPatterns, AListMatchesEachExtensionInAnyCase) {
  const std::vector<std::string> pictures = host::CaseFreePatterns("*.bmp;*.jpg;*.jpeg;*.gif;*.png");
  EXPECT_EQ(pictures.size(), 5u);
  struct Case {
    const char* name;
    bool match;
  } cases[] = {
      {"a.jpg", true}, {"B.JPG", true}, {"c.Jpeg", true}, {"d.png", true},
      {"e.gif", true}, {"f.pngx", false}, {"g.txt", false}, {"jpg", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AnyMatches(pictures, c.name), c.match) << c.name;
  EXPECT_EQ(host::CaseFreePatterns("*.*"), std::vector<std::string>{"*.*"});
  EXPECT_EQ(host::CaseFreePatterns(" *.mp4 ;;").size(), 1u);
}

}  // namespace
