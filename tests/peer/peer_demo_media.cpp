/*
 * Makes test media at run time: tones, test videos and their covers through an ffmpeg child
 * process, and AMR voice clips written byte by byte. WriteDemoMedia ties them together for one
 * media root. Voice clips are written fresh into it on each call, while the demo videos are
 * rendered once into a process-wide temporary folder guarded by a mutex and then copied in. That
 * folder sits in a function-local static whose destructor deletes it when the process ends, so
 * later hosts reuse the render as long as its files still exist.
 */
#include "peer/peer_demo_media.h"

#include <stdlib.h>

#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "framework/base/logger.h"
#include "platform/process.h"

namespace peer {

namespace {

// Time limit handed to RunProcess for each ffmpeg run.
constexpr std::chrono::seconds kFfmpegLimit{120};
// AMR narrow-band at 12.2 kbit/s: a frame header (mode 7, quality bit set)
// and 31 bytes of speech bits.
constexpr unsigned char kAmrFrameHeader = 0x3C;
// With the header byte, each frame is 32 bytes.
constexpr int kAmrFrameBytes = 31;

// Prepends the fixed options: no reading from stdin, only errors printed, and -y so an existing
// output file is overwritten. Success means exit code zero; any other code logs the process
// output.
bool RunFfmpeg(std::vector<std::string> args) {
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::ProcessResult r = platform::RunProcess(argv, kFfmpegLimit, 64 * 1024);
  if (r.exit_code != 0) QLOG_ERR("peer", L"media: ffmpeg failed: {0}") << r.output;
  return r.exit_code == 0;
}

// The videos made once per process, removed when it ends.
struct MadeMedia {
  std::mutex lock;
  std::filesystem::path folder;
  ~MadeMedia() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
};

std::string Seconds(double seconds) {
  std::ostringstream text;
  text << seconds;
  return text.str();
}

}  // namespace

// The "file:" prefix makes ffmpeg treat the output as a plain path, even one holding a colon.
bool MakeToneClip(const std::filesystem::path& file, double seconds, int hertz) {
  return RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=" + std::to_string(hertz) + ":sample_rate=8000", "-t",
                    Seconds(seconds), "file:" + file.string()});
}

bool MakeTestVideo(const std::filesystem::path& file, double seconds, int w, int h, bool with_sound, int rate) {
  std::string size = std::to_string(w) + "x" + std::to_string(h);
  // For w=640, h=360 and rate=10 the source reads "testsrc=size=640x360:rate=10".
  std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=" + std::to_string(rate)};
  if (with_sound) args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=22050"});
  args.insert(args.end(), {"-t", Seconds(seconds), "-pix_fmt", "yuv420p"});
  // Only .mp4 names libx264 explicitly, at its fastest preset; other extensions take ffmpeg's
  // default codec for that container.
  if (file.extension() == ".mp4") args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast"});
  args.push_back("file:" + file.string());
  return RunFfmpeg(args);
}

bool MakeVideoCover(const std::filesystem::path& video, const std::filesystem::path& picture) {
  // -frames:v 1 stops after the first frame; the picture format follows the cover's extension.
  return RunFfmpeg({"-i", "file:" + video.string(), "-frames:v", "1", "file:" + picture.string()});
}

// Writes the AMR magic, then per frame one header byte and kAmrFrameBytes pseudo-random bytes from
// a fixed-seed linear congruential generator, so equal frame counts give equal files. Masking with
// 0x0F keeps each byte in 0..15. For 150 frames the file is 6 + 150 × 32 = 4806 bytes. The stream
// state after the last put is the result, so a failed open or write returns false.
bool WriteAmrClip(const std::filesystem::path& file, int frames) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << "#!AMR\n";
  // Low bits only: loud enough to hear, far from clipping.
  std::uint32_t seed = 7;
  for (int i = 0; i < frames; ++i) {
    out.put(static_cast<char>(kAmrFrameHeader));
    for (int b = 0; b < kAmrFrameBytes; ++b) {
      seed = seed * 1103515245u + 12345u;
      out.put(static_cast<char>((seed >> 16) & 0x0F));
    }
  }
  return static_cast<bool>(out);
}

// Addresses start with "/", which WriteDemoMedia strips to join them under the media root.
std::vector<DemoVoiceClip> DemoVoiceClips() { return {{"/voice/demo/hello.amr", 3}, {"/voice/demo/thanks.amr", 7}}; }

std::vector<DemoVideo> DemoVideos() { return {{"/video/demo/unboxing.mp4", "/video/demo/unboxing.jpg", 6000}}; }

bool WriteDemoMedia(const std::filesystem::path& media_root) {
  std::error_code error;
  for (const DemoVoiceClip& clip : DemoVoiceClips()) {
    std::filesystem::path file = media_root / clip.address.substr(1);
    std::filesystem::create_directories(file.parent_path(), error);
    // Fifty 20 ms frames make one second, so a 3-second clip gets 150 frames.
    if (!WriteAmrClip(file, clip.seconds * 50)) return false;
  }
  // One cache for the whole process, shared by every host; the lock makes hosts starting at once
  // render in turn, and later ones find the files already made.
  static MadeMedia cache;
  std::lock_guard<std::mutex> guard(cache.lock);
  std::filesystem::path& made = cache.folder;
  for (const DemoVideo& video : DemoVideos()) {
    std::filesystem::path cached_video = made / video.address.substr(1);
    std::filesystem::path cached_cover = made / video.cover_address.substr(1);
    // Renders when no folder exists yet or when either cached file has gone from it.
    if (made.empty() || !std::filesystem::exists(cached_video) || !std::filesystem::exists(cached_cover)) {
      if (made.empty()) {
        // mkdtemp replaces the six X's with a unique name and creates the folder; the cached paths
        // computed against the empty folder are then rebuilt.
        std::string pattern = (std::filesystem::temp_directory_path(error) / "orv-peer-media-XXXXXX").string();
        if (!mkdtemp(pattern.data())) return false;
        made = pattern;
        cached_video = made / video.address.substr(1);
        cached_cover = made / video.cover_address.substr(1);
      }
      std::filesystem::create_directories(cached_video.parent_path(), error);
      std::filesystem::create_directories(cached_cover.parent_path(), error);
      // Milliseconds become seconds: 6000 gives a 6-second 640x360 video with the default tone and
      // rate.
      if (!MakeTestVideo(cached_video, video.length_ms / 1000.0, 640, 360) ||
          !MakeVideoCover(cached_video, cached_cover)) {
        return false;
      }
    }
    // Copies the cached video and cover to the same relative addresses under this media root,
    // replacing older copies. copy_file sets or clears `error`, so only the copy's own outcome is
    // tested.
    for (const auto& [from, address] : {std::pair{cached_video, video.address}, {cached_cover, video.cover_address}}) {
      std::filesystem::path to = media_root / address.substr(1);
      std::filesystem::create_directories(to.parent_path(), error);
      std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
      if (error) {
        QLOG_ERR("peer", L"media: cannot write {0}") << to.string();
        return false;
      }
    }
  }
  return true;
}

}  // namespace peer
