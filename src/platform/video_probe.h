#pragma once
// What the video sender needs of a local video before it goes out: whether
// it is one, its length and a small picture of one frame. The length and
// the picture block their caller (the picture until ffmpeg ends, within a
// time limit): call them on a worker.

#include <chrono>
#include <filesystem>

namespace platform {

// True when the file's first bytes are those of a video container the
// video picker offers: ISO media (MP4, MOV, 3GP) or an older QuickTime
// movie, AVI, Matroska, ASF (WMV), FLV, an MPEG program or video stream,
// RealMedia. By content, never by name; reads a few bytes, so any thread
// may ask.
bool IsVideoFile(const std::filesystem::path& file);

// The length in milliseconds; 0 when the file is no media GStreamer can
// read within the limit. A length beyond the int range gives the largest
// int. The first probe of a process loads GStreamer's plugins, which on a
// busy machine takes many seconds: the limit only ends a hang.
int GetVideoDuration(const std::filesystem::path& video,
                     std::chrono::milliseconds limit = std::chrono::seconds(60));

// One frame at `seconds` from the start, 320 pixels wide with the height
// keeping the aspect, written by ffmpeg at JPEG quality 2 (ffmpeg's scale)
// to picture, in the format its extension names. True when ffmpeg ended
// with 0 and wrote the picture. The picture is written beside itself first
// and renamed into place, so a failure leaves no file and an older picture
// stays as it was.
bool MakeVideoThumbnail(const std::filesystem::path& video, const std::filesystem::path& picture, int seconds,
                        std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace platform
