#pragma once
// The media command language the windows speak to play sounds, voice clips
// and videos ("open \"<file>\" alias voice", "play voice notify", "put video
// window at 10 20 640 360", "status video position", "close voice"): its
// words, the parsed form, and the numbers it answers with.
// The numbers are those of the Windows command interface the windows were
// written against, so logs read the same on both systems.

#include <map>
#include <string>
#include <vector>

namespace platform {

// Results of a command: 0, or one of these.
enum MediaError : int {
  kMediaOk = 0,
  kMediaInvalidDeviceId = 257,
  kMediaUnrecognizedKeyword = 259,
  kMediaUnrecognizedCommand = 261,
  kMediaHardware = 262,
  kMediaInvalidDeviceName = 263,
  kMediaCannotLoadDriver = 266,
  kMediaMissingCommandString = 267,
  kMediaMissingStringArgument = 269,
  kMediaBadInteger = 270,
  kMediaMissingParameter = 273,
  kMediaFileNotFound = 275,
  kMediaDuplicateAlias = 289,
  kMediaBadTimeFormat = 293,
};

// wParam of the notification message a window gets for a command sent
// with "notify".
enum MediaNotifyCode : unsigned {
  kMediaNotifySuccessful = 1,
  kMediaNotifySuperseded = 2,
  kMediaNotifyAborted = 4,
  kMediaNotifyFailure = 8,
};

enum class MediaVerb { kOpen, kPlay, kPause, kStop, kSeek, kSet, kPut, kStatus, kClose };

struct MediaCommand {
  MediaVerb verb = MediaVerb::kOpen;
  // The word after the verb: the file for open, the alias otherwise.
  std::string device;
  // Keywords in lower case (a keyword of several words with single blanks:
  // "time format", "window at"), each with its arguments as written.
  std::map<std::string, std::vector<std::string>> options;

  bool Has(const std::string& keyword) const { return options.count(keyword) != 0; }
  // The first argument of a keyword, "" without it.
  std::string Arg(const std::string& keyword) const;
};

// Splits at blanks; a double-quoted part is one word (blanks kept, quotes
// dropped) and a word may not hold a quote otherwise.
bool SplitMediaWords(const std::string& text, std::vector<std::string>* words);

// Parses one command. Verbs and keywords are case-insensitive; each verb
// takes only its own keywords, and seek, set, put and status need theirs.
// Returns kMediaOk or the error the command answers with.
int ParseMediaCommand(const std::string& text, MediaCommand* command);

// A whole decimal number of the int range ("-5", "640"), else false.
bool ParseMediaInteger(const std::string& word, long long min, long long max, long long* value);

}  // namespace platform
