/*
 * Checks the platform's system facts: a processor id that must be sixteen upper-case hex digits
 * and the same on each call, its fallback built from a machine-id style file, and the OS name
 * taken from an os-release file or, failing that, from the kernel. Each file-based test writes its
 * inputs into a fresh TempFolder, so the functions read only what the test made.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <cctype>

#include "platform/temp_folder_test_util.h"

namespace {

using platform_test::TempFolder;
using platform_test::WriteBytes;

// True only for exactly 16 characters, each 0-9 or A-F, so lower-case a-f fails and the check also
// proves the id is upper case.
bool IsUpperHex16(const std::string& id) {
  if (id.size() != 16) return false;
  for (char c : id) {
    // The cast keeps isdigit from getting a negative char value, which it does not accept.
    if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'A' || c > 'F')) return false;
  }
  return true;
}

TEST(SystemInfo, ProcessorIdIsSixteenUpperHexDigitsAndStable) {
  std::string id = platform::GetProcessorId();
  EXPECT_TRUE(IsUpperHex16(id)) << id;
  EXPECT_EQ(platform::GetProcessorId(), id);
}

// The same file gives the same id and another file another id, while a file holding only a
// newline, or no file at all, gives an empty id.
TEST(SystemInfo, MachineIdFallback) {
  TempFolder temp;
  WriteBytes(temp.path() / "a", "0123456789abcdef0123456789abcdef\n");
  WriteBytes(temp.path() / "b", "fedcba9876543210fedcba9876543210\n");
  WriteBytes(temp.path() / "empty", "\n");
  std::string a = platform::ProcessorIdFromMachineId(temp.path() / "a");
  EXPECT_TRUE(IsUpperHex16(a)) << a;
  EXPECT_EQ(platform::ProcessorIdFromMachineId(temp.path() / "a"), a);
  EXPECT_NE(platform::ProcessorIdFromMachineId(temp.path() / "b"), a);
  EXPECT_EQ(platform::ProcessorIdFromMachineId(temp.path() / "empty"), "");
  EXPECT_EQ(platform::ProcessorIdFromMachineId(temp.path() / "missing"), "");
}

// Blanks are dropped, quotes stripped and escaped quotes kept: "Debian GNU/Linux 12 (bookworm)"
// becomes "DebianGNU/Linux12(bookworm)", and 60 x's are cut to 49.
TEST(SystemInfo, OsNameFromOsRelease) {
  const struct {
    const char* name;
    std::string file;
    std::string expected;
  } cases[] = {
      {"double quoted", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
       "DebianGNU/Linux12(bookworm)"},
      {"unquoted", "PRETTY_NAME=Fedora\n", "Fedora"},
      {"single quoted", "PRETTY_NAME='Arch Linux'\n", "ArchLinux"},
      {"escapes", "PRETTY_NAME=\"A \\\"B\\\" C\"\n", "A\"B\"C"},
      {"cut to 49", "PRETTY_NAME=\"" + std::string(60, 'x') + "\"\n", std::string(49, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder temp;
    WriteBytes(temp.path() / "os-release", c.file);
    EXPECT_EQ(platform::GetOsName(temp.path() / "os-release"), c.expected);
  }
}

TEST(SystemInfo, OsNameWithoutOsReleaseComesFromTheKernel) {
  std::string name = platform::GetOsName("/nonexistent/os-release");
  // rfind at position 0 tests only for "Linux" as a prefix.
  EXPECT_EQ(name.rfind("Linux", 0), 0u) << name;
  EXPECT_EQ(name.find(' '), std::string::npos);
  EXPECT_FALSE(platform::GetOsName().empty());
}

}  // namespace
