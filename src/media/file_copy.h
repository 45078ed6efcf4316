#pragma once
// Saving a copy of a file under a name the user chose: the bytes go to a
// temporary file beside the target, which is renamed into place only when
// complete, so a failed copy never leaves a half file or harms an existing
// one.

#include <filesystem>

namespace media {

// True when target now holds a copy of source (replacing what was there).
bool CopyFileWhole(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace media
