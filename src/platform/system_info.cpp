/*
 * Reports two machine facts: a processor id from CPUID leaf 1, or failing that an FNV-1a hash of a
 * machine-id file, and an operating system name from os-release's PRETTY_NAME, or else uname.
 * Values read from text lose their blanks through WithoutBlanks, and Hex16 gives the id its
 * 16-digit form.
 */
#include "platform/system_info.h"

#include <sys/utsname.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <system_error>

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "framework/base/logger.h"

namespace platform {

namespace {

// The longest device model the settings file keeps.
constexpr std::size_t kMaxOsName = 49;

std::string Hex16(uint32_t high, uint32_t low) {
  // 17 bytes hold 16 digits and the terminator; high goes first, so high 0x1 and low 0xAB give
  // 00000001000000AB.
  char text[17];
  std::snprintf(text, sizeof text, "%08X%08X", high, low);
  return text;
}

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

// os-release values may be quoted with "..." or '...' and use backslash
// escapes inside double quotes.
std::string OsReleaseValue(const std::string& raw) {
  if (raw.size() >= 2 && (raw.front() == '"' || raw.front() == '\'') && raw.back() == raw.front()) {
    std::string inner = raw.substr(1, raw.size() - 2);
    if (raw.front() == '\'') return inner;
    std::string out;
    for (std::size_t i = 0; i < inner.size(); ++i) {
      // A backslash is dropped and the next character kept, so "a\"b" gives a"b; single-quoted and
      // unquoted values are not unescaped.
      if (inner[i] == '\\' && i + 1 < inner.size()) ++i;
      out.push_back(inner[i]);
    }
    return out;
  }
  return raw;
}

}  // namespace

std::string ProcessorIdFromMachineId(const std::filesystem::path& machine_id) {
  std::ifstream in(machine_id);
  std::string id;
  std::getline(in, id);
  id = WithoutBlanks(id);
  // A missing file or a blank first line gives the empty id, and GetProcessorId then tries the
  // next file.
  if (id.empty()) return {};
  // FNV-1a: stable across runs and builds, which std::hash is not.
  uint64_t hash = 1469598103934665603ULL;
  for (unsigned char c : id) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return Hex16(static_cast<uint32_t>(hash >> 32), static_cast<uint32_t>(hash));
}

std::string GetProcessorId() {
#if defined(__i386__) || defined(__x86_64__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return Hex16(edx, eax);
  QLOG_WAR("system_info", L"CPUID leaf 1 unavailable; using the machine id");
#endif
  std::string id = ProcessorIdFromMachineId("/etc/machine-id");
  if (id.empty()) id = ProcessorIdFromMachineId("/var/lib/dbus/machine-id");
  return id;
}

std::string GetOsName(const std::filesystem::path& os_release) {
  std::string name;
  std::ifstream in(os_release);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) == 0) {
      name = WithoutBlanks(OsReleaseValue(line.substr(12)));
      break;
    }
  }
  if (name.empty()) {
    utsname info{};
    // Also reached when PRETTY_NAME is absent or empty; a sysname of Linux and a release of 6.1.0
    // give Linux6.1.0.
    if (uname(&info) == 0) name = WithoutBlanks(std::string(info.sysname) + info.release);
  }
  if (name.empty()) name = "UnknownLinux";
  // Cut on a character boundary: the name is UTF-8.
  if (name.size() > kMaxOsName) {
    std::size_t cut = kMaxOsName;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

std::string GetOsName() {
  std::error_code error;
  // An error while checking counts as absent, and the /usr/lib file is read.
  bool etc = std::filesystem::exists("/etc/os-release", error);
  return GetOsName(etc ? "/etc/os-release" : "/usr/lib/os-release");
}

}  // namespace platform
