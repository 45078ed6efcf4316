#pragma once
// The copy of a chat video that the player plays: an AVI beside it, made by
// ffmpeg on a worker of its own, never on the UI thread. The chat's video
// bubble and the player name and make it the same way.

#include <filesystem>
#include <functional>

namespace media {

// The played copy's path: in the file name, everything from its first
// ".mp4" is replaced by ".avi"; a name without ".mp4" gets ".avi" added
// (platform::FittedName: cut to fit a file system when that makes it too
// long). Folders are left alone, whatever they are called.
std::filesystem::path AviPathFor(const std::filesystem::path& video);

// Converts video into avi unless avi exists, on the conversion worker, and
// posts done(true when avi exists afterwards) to the UI thread. Conversions
// run one at a time; a request for a target already being made waits for
// that conversion instead of starting another. Any thread.
void ConvertToAvi(const std::filesystem::path& video, const std::filesystem::path& avi,
                  std::function<void(bool)> done);

}  // namespace media
