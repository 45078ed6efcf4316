#pragma once
// What the media bubbles read from a message and the files they keep: the
// content's keys, numbers read leniently, and the local names of clips,
// videos, covers, thumbnails and their converted copies. The history
// window's items use the same rules.

#include <boost/property_tree/ptree_fwd.hpp>
#include <filesystem>
#include <string>

namespace ui {

// The message content as a tree; a malformed one gives an empty tree (every
// key then reads as absent), never an exception.
boost::property_tree::ptree ReadBubbleContent(const std::wstring& content);
// A key's text (UTF-8); the empty text when it is absent.
std::string ContentText(const boost::property_tree::ptree& content, const char* key);

// The leading decimal digits of text as a number ("7.5" gives 7, "" and
// "x" give 0); clamped to the int range rather than wrapped.
int LeadingNumber(const std::string& text);
// The whole text as an integer with an optional sign; anything else
// (absent, "5x", "2.0", out of range) is fallback.
int WholeNumber(const std::string& text, int fallback);

// Where a downloaded address is kept in folder: a digest of the whole
// address with the safe extension of its last segment, so that two
// addresses never share a file (never a name that leaves the folder or
// reads as an option).
std::filesystem::path MediaLocalPath(const std::filesystem::path& folder, const std::string& address);
// The clip's converted copy: the file name's extension (from its last '.')
// replaced by ".mp3", or ".mp3" appended when the name has none (cut to fit
// a file system, platform::FittedName).
std::filesystem::path Mp3PathFor(const std::filesystem::path& clip);
// The reduced copy of a picture in the thumbnail folder: "Thumb" + a digest
// of the picture's whole path + its file name + ".jpg" (platform's
// ThumbnailName, capped to a file system's name length), so pictures of the
// same name in different folders never share a thumbnail.
std::filesystem::path ThumbPathFor(const std::filesystem::path& thumb_folder, const std::filesystem::path& picture);

// True when a regular file (links followed) is at path.
bool IsRegularFile(const std::filesystem::path& path);

}  // namespace ui
