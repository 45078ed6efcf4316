#pragma once
// The first box of an ISO media (MP4) file: what the client takes for a
// video by its content, for tests whose video goes into a box, is copied or
// is refused, but is never played, pictured or sent.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/temp_folder_test_util.h"

namespace platform_test {

// A 24-byte "ftyp" box: brand isom, version 512, compatible with isom and
// mp41.
inline std::string VideoHead() { return std::string("\0\0\0\x18" "ftyp" "isom" "\0\0\x02\0" "isom" "mp41", 24); }

// A file that starts as a video, made `size` bytes long (at least the head).
inline void WriteVideoHead(const std::filesystem::path& file, std::uintmax_t size = 0) {
  WriteBytes(file, VideoHead());
  if (size > VideoHead().size()) std::filesystem::resize_file(file, size);
}

}  // namespace platform_test
