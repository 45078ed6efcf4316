#pragma once
// What the client tells the service about the machine it runs on.

#include <filesystem>
#include <string>

namespace platform {

// The processor's identification as 16 upper-case hexadecimal digits, the
// form Windows reports as ProcessorId: CPUID leaf 1's EDX, then its EAX.
// Processors of one model give the same value. Where there is no CPUID, a
// stable value made from /etc/machine-id in the same form; empty when
// neither can be read.
std::string GetProcessorId();

// The same, from a given machine-id file (used where CPUID is missing).
std::string ProcessorIdFromMachineId(const std::filesystem::path& machine_id);

// The operating system's name without blanks, like the Windows names the
// service already receives ("MicrosoftWindows10"): PRETTY_NAME of
// /etc/os-release with its blanks removed ("DebianGNU/Linux12(bookworm)"),
// else the kernel's name and release, at most 49 characters.
std::string GetOsName();

// The same from a given os-release file, for tests.
std::string GetOsName(const std::filesystem::path& os_release);

}  // namespace platform
