#pragma once
// Sound and video for tests and the demo, made at run time: tones and
// videos by ffmpeg's own sources, and voice clips in the phones' AMR format
// written frame by frame (ffmpeg here decodes AMR but cannot encode it).

#include <filesystem>
#include <string>
#include <vector>

namespace peer {

// A sine tone in the format the extension names (".wav", ".mp3"...).
bool MakeToneClip(const std::filesystem::path& file, double seconds, int hertz = 440);

// A moving test picture of w x h at `rate` frames a second, H.264 in the
// format the extension names (".mp4", ".avi"...); with a tone when asked.
bool MakeTestVideo(const std::filesystem::path& file, double seconds, int w, int h, bool with_sound = true,
                   int rate = 10);

// The first frame of a video as a picture (the cover the customer's phone
// sends with it).
bool MakeVideoCover(const std::filesystem::path& video, const std::filesystem::path& picture);

// An AMR narrow-band clip of `frames` 20 ms frames (a soft noise).
bool WriteAmrClip(const std::filesystem::path& file, int frames);

// Demo media on the media server, as relative media addresses.
struct DemoVoiceClip {
  std::string address;
  int seconds;
};
std::vector<DemoVoiceClip> DemoVoiceClips();

struct DemoVideo {
  std::string address;        // the MP4
  std::string cover_address;  // its first frame, JPEG
  int length_ms;
};
std::vector<DemoVideo> DemoVideos();

// Writes every demo clip and video under media_root. The videos are made
// once per process and copied, so hosts started one after another do not
// wait for ffmpeg again. False when a file cannot be made.
bool WriteDemoMedia(const std::filesystem::path& media_root);

}  // namespace peer
