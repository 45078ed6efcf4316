#pragma once
// Local file names made from what others send us: the last segment of a
// download address, a customer's file name, an extension. A name that is
// safe on its own is kept as it is, so files already on disk are found
// again; anything else becomes a digest, never a path that leaves its
// folder or reads as an option.

#include <filesystem>
#include <string>

namespace platform {

// True for a name that can stand as one file inside a folder: not empty,
// not "." or "..", no '/' or '\', no control character, no leading '-',
// at most 255 bytes (the longest name the file systems here hold).
bool IsSafeLocalName(const std::string& name);

// The file name for an address: NameDigest of the whole address, followed by
// the extension of its last segment (without query or fragment) when that
// extension is safe. Two addresses never share a name, however alike their
// last segments.
std::string LocalNameFromAddress(const std::string& address);

// name when it is safe, else NameDigest(seed) followed by name's extension
// when that extension is safe (seed: what the name came from, so that the
// same input always gives the same name).
std::string SafeLocalName(const std::string& name, const std::string& seed);

// The name of one received file: readable (a customer's file name without
// its extension, a time; may be empty), "_", NameDigest(key), then "." and
// the extension when it is safe. key says whose file it is (an address, a
// message), so two keys never share a name and the same key finds its file
// again. A readable part that would make the name unsafe is left out, and
// a long one is cut (never inside a UTF-8 sequence) so that the name fits
// a file system with its digest and extension whole.
std::string KeyedLocalName(const std::string& readable, const std::string& key, const std::string& extension);

// 32 lower-case hex digits of the text's SHA-256: the same text always
// gives the same digits.
std::string NameDigest(const std::string& text);

// The name of a reduced copy of a local file (a picture's thumbnail, a
// video's cover): "Thumb" + NameDigest of the file's whole path + the file's
// name + suffix (such as ".jpg" for a copy written as JPEG), so two files of
// one name in different folders never share a copy. A name too long for a
// file system loses the start of the file's name, never its digest or
// suffix.
std::string ThumbnailName(const std::filesystem::path& source, const std::string& suffix = "");

// One to eight ASCII letters or digits (no dot).
bool IsSafeExtension(const std::string& extension);

// The extension of a name (no dot) when it is safe, else "".
std::string SafeExtensionOf(const std::string& name);

// folder/name when nothing is there yet; else the first free of
// "stem (1).ext", "stem (2).ext"... (a long stem loses its end, never the
// extension), past those a digest and the extension; an extension too long
// to leave room is dropped. It only looks: two callers asking at once may
// get the same answer, so one road of work hands names out.
std::filesystem::path UniqueLocalPath(const std::filesystem::path& folder, const std::string& name);

// name + suffix when that fits a file system (255 bytes), so a name that
// fitted before stays as it was; else the start of name (never cut inside a
// UTF-8 sequence) + "_" + NameDigest(name) + suffix, so names alike up to
// the cut still give two names. A name that fits but reads exactly like
// such a cut form (252 bytes or more, ending in "_", 32 lower-case hex
// digits and suffix) is cut the same way: kept, it could be the cut form of
// a longer name, and two names would share one file. For a final name made
// from another file's name (a converted copy, a numbered backup); suffix is
// short.
std::string FittedName(const std::string& name, const std::string& suffix);

// A hidden name beside target that keeps target's extension (which tells
// writers such as ffmpeg the kind of file), unique within this process, for
// a file written whole and then renamed onto target. It fits a file system
// whatever target's name: a long one keeps only its start (never cut inside
// a UTF-8 sequence), and an extension too long to leave room is dropped.
std::filesystem::path TemporarySibling(const std::filesystem::path& target);

// Creates a new empty file (mode 0600) at a TemporarySibling of target and
// returns its descriptor, open for writing, with its path in *temporary; -1
// with errno on failure. Never opens what is there already, a link
// included: a name taken (left by an earlier process of the same id) is
// passed over for the next.
[[nodiscard]] int CreateTemporarySibling(const std::filesystem::path& target, std::filesystem::path* temporary);

}  // namespace platform
