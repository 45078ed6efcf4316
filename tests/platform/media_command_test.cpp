#include "platform/media_command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::MediaVerb;

TEST(MediaCommandParse, CommandsAndTheirErrors) {
  struct Case {
    const char* name;
    const char* text;
    int result;
    MediaVerb verb;
    const char* device;
    const char* alias;
    bool notify;
  };
  const Case cases[] = {
      {"open with a quoted path holding blanks", "open \"/tmp/a b/c d.mp3\" alias voice", 0, MediaVerb::kOpen,
       "/tmp/a b/c d.mp3", "voice", false},
      {"words in any case, values kept", "OPEN \"/x.mp3\" ALIAS Voice", 0, MediaVerb::kOpen, "/x.mp3", "Voice", false},
      {"unquoted path", "open /x.mp3 alias voice", 0, MediaVerb::kOpen, "/x.mp3", "voice", false},
      {"tabs and runs of blanks", "open\t\"/x.mp3\"   alias\tvoice ", 0, MediaVerb::kOpen, "/x.mp3", "voice", false},
      {"open without alias", "open \"/x.mp3\"", 0, MediaVerb::kOpen, "/x.mp3", "", false},
      {"play with notify", "Play voice NOTIFY", 0, MediaVerb::kPlay, "voice", "", true},
      {"play", "play voice", 0, MediaVerb::kPlay, "voice", "", false},
      {"stop", "stop voice", 0, MediaVerb::kStop, "voice", "", false},
      {"close", "close VOICE", 0, MediaVerb::kClose, "VOICE", "", false},
      {"empty", "", platform::kMediaMissingCommandString},
      {"blanks only", "  \t ", platform::kMediaMissingCommandString},
      {"unknown verb", "rewind voice", platform::kMediaUnrecognizedCommand},
      {"verb without device", "play", platform::kMediaMissingParameter},
      {"empty quoted device", "play \"\"", platform::kMediaMissingParameter},
      {"unknown keyword", "play voice loudly", platform::kMediaUnrecognizedKeyword},
      {"keyword of another verb", "open \"/x.mp3\" alias voice notify", platform::kMediaUnrecognizedKeyword},
      {"keyword twice", "play voice notify notify", platform::kMediaUnrecognizedKeyword},
      {"alias without its name", "open \"/x.mp3\" alias", platform::kMediaMissingStringArgument},
      {"quote never closed", "open \"/x.mp3 alias voice", platform::kMediaMissingStringArgument},
      {"quote glued to a word", "open \"/x.mp3\"alias voice", platform::kMediaMissingStringArgument},
      {"quote inside a word", "open /x\".mp3 alias voice", platform::kMediaMissingStringArgument},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::MediaCommand command;
    ASSERT_EQ(platform::ParseMediaCommand(c.text, &command), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(command.verb, c.verb);
    EXPECT_EQ(command.device, c.device);
    EXPECT_EQ(command.Arg("alias"), c.alias);
    EXPECT_EQ(command.Has("notify"), c.notify);
  }
}

}  // namespace
