#include "platform/video_probe.h"

#include <string>
#include <system_error>
#include <vector>

#include "framework/base/logger.h"
#include "platform/local_name.h"
#include "platform/media_stack.h"
#include "platform/process.h"

namespace platform {

namespace {

constexpr const char* kLogSource = "video_probe";
constexpr std::size_t kMaxFfmpegOutput = 64 * 1024;

}  // namespace

int GetVideoDuration(const std::filesystem::path& video, std::chrono::milliseconds limit) {
  MediaStack* stack = LoadMediaStack();
  return stack ? stack->MediaLength(video, limit) : 0;
}

bool MakeVideoThumbnail(const std::filesystem::path& video, const std::filesystem::path& picture, int seconds,
                        std::chrono::milliseconds limit) {
  std::filesystem::path partial = TemporarySibling(picture);
  // No shell and no questions on standard input; "file:" keeps a name that
  // starts with "-" or holds ":" from being read as an option or a protocol.
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-y",        "-ss", std::to_string(seconds),
                                   "-i",     "file:" + video.string(), "-vframes", "1",
                                   "-q:v",   "2",      "-vf",      "scale=320:-1", "file:" + partial.string()};
  ProcessResult result = RunProcess(argv, limit, kMaxFfmpegOutput);
  std::error_code ec;
  bool written = result.started && !result.timed_out && result.exit_code == 0 &&
                 std::filesystem::is_regular_file(partial, ec) && std::filesystem::file_size(partial, ec) > 0;
  if (written) {
    std::filesystem::rename(partial, picture, ec);
    if (!ec) return true;
  }
  std::filesystem::remove(partial, ec);
  if (!result.started) {
    QLOG_WAR(kLogSource, L"ffmpeg could not be started");
  } else if (result.timed_out) {
    QLOG_WAR(kLogSource, L"ffmpeg ran past its time limit");
  }
  return false;
}

}  // namespace platform
