#include "platform/video_probe.h"

#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "framework/base/logger.h"
#include "platform/gst_start.h"
#include "platform/local_name.h"
#include "platform/process.h"

namespace platform {

namespace {

constexpr const char* kLogSource = "video_probe";
constexpr std::size_t kMaxFfmpegOutput = 64 * 1024;

}  // namespace

int GetVideoDuration(const std::filesystem::path& video, std::chrono::milliseconds limit) {
  if (!StartGstreamer()) return 0;
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(video, ec);
  if (ec) return 0;
  gchar* uri = gst_filename_to_uri(absolute.c_str(), nullptr);
  if (!uri) return 0;
  GError* error = nullptr;
  // Reading a local file's headers: a file that takes longer is no video.
  GstDiscoverer* discoverer =
      gst_discoverer_new(static_cast<GstClockTime>(std::max<std::int64_t>(1, limit.count())) * GST_MSECOND, &error);
  if (!discoverer) {
    QLOG_ERR(kLogSource, L"no media discoverer: {0}") << (error ? error->message : "unknown");
    g_clear_error(&error);
    g_free(uri);
    return 0;
  }
  GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, &error);
  g_clear_error(&error);
  g_free(uri);
  int length = 0;
  if (info && gst_discoverer_info_get_result(info) == GST_DISCOVERER_OK) {
    GstClockTime duration = gst_discoverer_info_get_duration(info);
    if (GST_CLOCK_TIME_IS_VALID(duration)) {
      guint64 ms = duration / GST_MSECOND;
      length = ms > static_cast<guint64>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
    }
  }
  if (info) gst_discoverer_info_unref(info);
  g_object_unref(discoverer);
  return length;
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
