#include "core/ffmpeg_convert.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "framework/base/logger.h"
#include "framework/base/trace.h"
#include "platform/local_name.h"
#include "platform/process.h"

namespace {

constexpr const char* kLogSource = "ffmpeg_convert";
// Long enough for a chat video; a conversion past it is stuck.
constexpr std::chrono::minutes kDefaultLimit{5};

bool Exists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

}  // namespace

bool FfmpegConvert(const char* source, const char* target) { return FfmpegConvert(source, target, kDefaultLimit); }

bool FfmpegConvert(const char* source, const char* target, std::chrono::milliseconds limit) {
  if (source == nullptr || target == nullptr || *source == '\0' || *target == '\0') return false;
  std::filesystem::path target_path = std::filesystem::u8path(target);
  if (Exists(target_path)) return true;

  // Beside the target with its extension, which tells ffmpeg the output
  // kind; unique per call so two players converting the same file never
  // write into each other's output.
  std::filesystem::path partial = platform::TemporarySibling(target_path);
  // No shell, no questions on standard input, never overwrite; "file:" keeps
  // a name that starts with "-" or holds ":" from being read as an option or
  // a protocol.
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-n",
                                   "-i", std::string("file:") + source, "file:" + partial.u8string()};
  nbase::Trace("ffmpeg  -i " + std::string(source) + " " + target + "\n");
  platform::ProcessResult result = platform::RunProcess(argv, limit, 64 * 1024);
  std::error_code error;
  // Only a finished conversion takes the target's name: a half-written one
  // would pass for a finished one next time.
  if (result.started && !result.timed_out && result.exit_code == 0 && Exists(partial)) {
    std::filesystem::rename(partial, target_path, error);
    if (!error) return true;
  }
  std::filesystem::remove(partial, error);
  if (!result.started) {
    QLOG_WAR(kLogSource, L"ffmpeg could not be started");
  } else {
    QLOG_WAR(kLogSource, L"ffmpeg failed: exit {0}{1}") << result.exit_code
                                                          << (result.timed_out ? " (time limit)" : "");
  }
  return false;
}
