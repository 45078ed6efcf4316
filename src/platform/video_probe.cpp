#include "platform/video_probe.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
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

using namespace std::string_view_literals;

// How the containers other than ISO media begin: `start`, and `then` at
// `at` where the start alone says too little.
struct Signature {
  std::string_view start;
  std::size_t at;
  std::string_view then;
};
constexpr Signature kSignatures[] = {
    {"RIFF"sv, 8, "AVI "sv},
    {"\x1A\x45\xDF\xA3"sv, 0, {}},  // Matroska and WebM
    {"\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"sv, 0, {}},  // ASF
    {"FLV\x01"sv, 0, {}},
    {"\x00\x00\x01\xBA"sv, 0, {}},  // MPEG program stream
    {"\x00\x00\x01\xB3"sv, 0, {}},  // MPEG video sequence
    {".RMF"sv, 0, {}},              // RealMedia
};

bool Holds(std::string_view head, std::size_t at, std::string_view bytes) {
  return head.size() >= at + bytes.size() && head.substr(at, bytes.size()) == bytes;
}

// ISO media and QuickTime start with a box: its size, then its type. The
// size must fit the file, so a text that happens to say "free" at the
// fifth letter is no movie. 0 runs to the end of the file, 1 is followed by
// a 64-bit size.
bool StartsWithMovieBox(std::string_view head, std::uintmax_t file_size) {
  static constexpr std::string_view kFirstBoxes[] = {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"};
  if (head.size() < 8) return false;
  const std::string_view type = head.substr(4, 4);
  if (std::find(std::begin(kFirstBoxes), std::end(kFirstBoxes), type) == std::end(kFirstBoxes)) return false;
  std::uint32_t size = 0;
  for (int i = 0; i < 4; ++i) size = (size << 8) | static_cast<unsigned char>(head[i]);
  return size == 0 || size == 1 || (size >= 8 && size <= file_size);
}

}  // namespace

bool IsVideoFile(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return false;
  const std::uintmax_t file_size = std::filesystem::file_size(file, error);
  if (error) return false;
  char bytes[16] = {};
  std::ifstream in(file, std::ios::binary);
  in.read(bytes, sizeof bytes);
  const std::string_view head(bytes, static_cast<std::size_t>(in.gcount()));
  if (StartsWithMovieBox(head, file_size)) return true;
  return std::any_of(std::begin(kSignatures), std::end(kSignatures), [head](const Signature& signature) {
    return Holds(head, 0, signature.start) && Holds(head, signature.at, signature.then);
  });
}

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
