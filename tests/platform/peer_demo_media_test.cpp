// The service host's demo voice clips and video, as the client fetches them
// from its media server: they download, and GStreamer reads them.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "peer/peer_demo_media.h"
#include "peer/peer_host.h"
#include "platform/download.h"
#include "platform/media_command_gst.h"
#include "platform/media_command_sender.h"
#include "platform/media_command_test_util.h"
#include "platform/picture.h"
#include "platform/process.h"
#include "platform/temp_folder_test_util.h"
#include "platform/video_probe.h"

namespace {

namespace fs = std::filesystem;

// What ffprobe reads of a file's first stream (-1 when it cannot): its
// length in milliseconds, or how many packets it decodes.
double Probe(const fs::path& file, const std::string& entry, bool count = false) {
  std::vector<std::string> argv = {"ffprobe", "-v", "error", "-select_streams", "0", "-show_entries", entry,
                                   "-of", "csv=p=0"};
  if (count) argv.push_back("-count_packets");
  argv.push_back("file:" + file.string());
  platform::ProcessResult r = platform::RunProcess(argv, std::chrono::seconds(30));
  if (r.exit_code != 0 || r.output.empty()) return -1;
  return std::stod(r.output);
}

TEST(PeerDemoMedia, ClipsAndVideosDownloadAndDecode) {
  // Reading and playing take longer on a busy machine: the limits guard
  // against a hang and are long against the work.
  constexpr std::chrono::seconds kGuard(120);
  peer::PeerHost host;
  ASSERT_TRUE(host.Start(peer::PeerOptions{}));
  platform_test::TempFolder folder;
  platform::DownloadOptions options;
  options.ca_file = host.ca_file().string();
  bool gstreamer = true;
#if defined(__SANITIZE_THREAD__)
  gstreamer = false;  // see GstMediaTest
#endif
  for (const peer::DemoVoiceClip& clip : peer::DemoVoiceClips()) {
    SCOPED_TRACE(clip.address);
    fs::path local = folder.path() / fs::path(clip.address).filename();
    ASSERT_TRUE(platform::DownloadFile(host.media_base_url() + clip.address, local, options).ok());
    EXPECT_EQ(platform_test::ReadBytes(local).substr(0, 6), "#!AMR\n");
    // Every frame decodes: 50 frames of 20 ms a second.
    EXPECT_EQ(Probe(local, "stream=nb_read_packets", true), clip.seconds * 50);
    if (gstreamer) {
      EXPECT_NEAR(platform::GetVideoDuration(local, kGuard), clip.seconds * 1000, 100);
    }
    // And plays to its end as a voice clip does.
    if (gstreamer && clip.seconds <= 3) {
      platform::MediaCommandSender sender(std::make_unique<platform::GstMediaEngine>("fakesink sync=true"));
      platform_test::NoticeLog log;
      log.Attach(sender);
      ASSERT_EQ(sender.Send("open \"" + local.string() + "\" alias voice"), 0);
      ASSERT_EQ(sender.Send("play voice notify", 0x40), 0);
      ASSERT_TRUE(log.WaitFor(1, kGuard));
      EXPECT_EQ(log.Get().front().code, platform::kMediaNotifySuccessful);
    }
  }
  for (const peer::DemoVideo& video : peer::DemoVideos()) {
    SCOPED_TRACE(video.address);
    fs::path local = folder.path() / fs::path(video.address).filename();
    fs::path cover = folder.path() / fs::path(video.cover_address).filename();
    ASSERT_TRUE(platform::DownloadFile(host.media_base_url() + video.address, local, options).ok());
    ASSERT_TRUE(platform::DownloadFile(host.media_base_url() + video.cover_address, cover, options).ok());
    EXPECT_NEAR(Probe(local, "format=duration") * 1000, video.length_ms, 100);
    if (gstreamer) {
      EXPECT_NEAR(platform::GetVideoDuration(local, kGuard), video.length_ms, 100);
    }
    EXPECT_EQ(platform::GetImageMimeType(cover), "image/jpeg");
  }
  host.Stop();
}

}  // namespace
