// The video sender's two probes beside what they stand on, in one run:
// GetVideoDuration against a bare GstDiscoverer call, and MakeVideoThumbnail
// against the bare ffmpeg command started with posix_spawn.

#include <benchmark/benchmark.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "framework/base/logger.h"
#include "peer/peer_demo_media.h"
#include "platform/video_probe.h"

// Passed to posix_spawnp as the child's environment, so ffmpeg runs with the same variables as the
// benchmark.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// One temporary folder holding the test clip, shared by all four benchmarks; the destructor
// removes the folder with every JPEG written into it.
struct Media {
  fs::path folder;
  fs::path video;
  Media() {
    // Only errors are logged, so log output stays out of the timed loops.
    nbase::Logger::Instance().SetLogLevel(nbase::LV_ERR);
    // mkdtemp rewrites the XXXXXX in place, so pattern names the created folder afterwards;
    // without the folder or clip no benchmark can run, hence the abort.
    char pattern[] = "/tmp/orv_video_bench_XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    folder = pattern;
    video = folder / "clip.mp4";
    if (!peer::MakeTestVideo(video, 30, 1280, 720, true, 25)) std::abort();
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  ~Media() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

// Every benchmark calls this before its loop, so the clip is made on the first call and never
// inside a timed region.
Media& Shared() {
  static Media media;
  return media;
}

void BM_GetVideoDuration(benchmark::State& state) {
  const fs::path& video = Shared().video;
  for (auto _ : state) {
    int length = platform::GetVideoDuration(video);
    // 30000 is what this clip must report; any other value marks the run as an error instead of
    // timing a wrong answer.
    if (length != 30000) state.SkipWithError("wrong length");
    benchmark::DoNotOptimize(length);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareDiscoverer(benchmark::State& state) {
  // gst_init may be called again on later runs; the URI is built once so the loop times only the
  // probe.
  gst_init(nullptr, nullptr);
  gchar* uri = gst_filename_to_uri(Shared().video.c_str(), nullptr);
  for (auto _ : state) {
    // A fresh discoverer with a ten-second timeout each time; a failed probe gives length 0 and,
    // unlike above, flags no error.
    GstDiscoverer* discoverer = gst_discoverer_new(10 * GST_SECOND, nullptr);
    GstDiscovererInfo* info = gst_discoverer_discover_uri(discoverer, uri, nullptr);
    GstClockTime length = info ? gst_discoverer_info_get_duration(info) : 0;
    benchmark::DoNotOptimize(length);
    if (info) gst_discoverer_info_unref(info);
    g_object_unref(discoverer);
  }
  g_free(uri);
  state.SetItemsProcessed(state.iterations());
}

void BM_MakeVideoThumbnail(benchmark::State& state) {
  fs::path picture = Shared().folder / "ours.jpg";
  for (auto _ : state) {
    if (!platform::MakeVideoThumbnail(Shared().video, picture, 1)) state.SkipWithError("no picture");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareFfmpeg(benchmark::State& state) {
  // Built once: seek to 1 s, decode one frame, scale to 320 wide, write a quality-2 JPEG over the
  // old one, never read stdin.
  std::string input = Shared().video.string(), output = (Shared().folder / "bare.jpg").string();
  std::vector<std::string> words = {"ffmpeg", "-nostdin", "-y",   "-ss", "1",  "-i",          input, "-vframes",
                                    "1",      "-q:v",     "2",    "-vf", "scale=320:-1", output};
  std::vector<char*> argv;
  // The pointers point into words, which must outlive every spawn in the loop.
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout and stderr go to /dev/null, so its output stays out of the table; the same
  // actions serve every spawn.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  for (auto _ : state) {
    pid_t pid = 0;
    int status = 0;
    // A failed spawn, failed wait, abnormal end or non-zero exit all flag an error; waitpid runs
    // only after a successful spawn.
    if (posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("ffmpeg failed");
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  state.SetItemsProcessed(state.iterations());
}

// Wall-clock time, because the work runs in GStreamer threads and a child process that CPU time of
// this thread would miss.
BENCHMARK(BM_GetVideoDuration)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_BareDiscoverer)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_MakeVideoThumbnail)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BareFfmpeg)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return bench_util::RunBenchmarks(
      argc, argv,
      [](const bench_util::RatioReporter& runs) {
        // Wall-clock rates (the work is in other threads and programs); higher is
        // better: the share of the bare call's rate ours reaches.
        bench_util::PrintRateRatio(runs, "GetVideoDuration / bare GstDiscoverer", "BM_GetVideoDuration",
                                   "BM_BareDiscoverer", 1);
        bench_util::PrintRateRatio(runs, "MakeVideoThumbnail / bare ffmpeg", "BM_MakeVideoThumbnail", "BM_BareFfmpeg",
                                   1);
      },
      bench_util::RunDefaults{3});
}
