/*
 * Checks the media command parser with table-driven cases: each command string goes to
 * ParseMediaCommand, and the test compares either its error code or the parsed verb, device, alias
 * argument and notify flag with the table. A second test reads keywords of several words, and
 * their argument lists, straight out of the options map. A third drives ParseMediaInteger over a
 * signed 32-bit range to see which words it accepts. Each case is named in a SCOPED_TRACE, so a
 * failure shows which row broke.
 */
#include "platform/media_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::MediaVerb;

TEST(MediaCommandParse, CommandsAndTheirErrors) {
  // One row per command. Error rows give only name, text and result; verb, device, alias and
  // notify are then value-initialised and never read.
  struct Case {
    const char* name;
    const char* text;
    // Zero means the parse succeeded; any other value is one of the platform error codes the
    // parser returns.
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
      {"video open", "open \"/v/a.avi\" type MPEGVideo alias video parent 12 style 2147483648", 0,
       MediaVerb::kOpen, "/v/a.avi", "video", false},
      {"pause", "pause video", 0, MediaVerb::kPause, "video", "", false},
      {"seek to start", "seek video to start", 0, MediaVerb::kSeek, "video", "", false},
      {"seek to a time with notify", "seek video to 7000 notify", 0, MediaVerb::kSeek, "video", "", true},
      {"time format", "set video time format milliseconds", 0, MediaVerb::kSet, "video", "", false},
      {"put", "put video window at 10 -20 640 360", 0, MediaVerb::kPut, "video", "", false},
      {"status", "STATUS video Position", 0, MediaVerb::kStatus, "video", "", false},
      {"status of the length", "status video LENGTH", 0, MediaVerb::kStatus, "video", "", false},
      {"seek without target", "seek video", platform::kMediaMissingParameter},
      {"seek without its time", "seek video to", platform::kMediaMissingStringArgument},
      {"status without item", "status video", platform::kMediaMissingParameter},
      {"status of another item", "status video mode", platform::kMediaUnrecognizedKeyword},
      {"status of two items", "status video position length", platform::kMediaUnrecognizedKeyword},
      {"time without format", "set video time milliseconds", platform::kMediaUnrecognizedKeyword},
      {"put with three numbers", "put video window at 1 2 3", platform::kMediaMissingStringArgument},
      {"put without window", "put video at 1 2 3 4", platform::kMediaUnrecognizedKeyword},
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
    // ASSERT ends the whole test at the first wrong code, because checking the fields after a
    // mismatch would mean nothing.
    ASSERT_EQ(platform::ParseMediaCommand(c.text, &command), c.result);
    // A failed parse is judged by its code alone; the command is not inspected.
    if (c.result != 0) continue;
    EXPECT_EQ(command.verb, c.verb);
    EXPECT_EQ(command.device, c.device);
    // Arg of an absent keyword gives an empty string, which is what rows without alias expect:
    // "play voice" checks alias against "".
    EXPECT_EQ(command.Arg("alias"), c.alias);
    // Has reports whether the keyword appeared at all, even when it takes no argument, as "notify"
    // does.
    EXPECT_EQ(command.Has("notify"), c.notify);
  }
}

// A keyword of two words is stored lowercased with one blank between its words, whatever case and
// spacing the text used. "WINDOW  AT" becomes the key "window at", and its four numbers are kept
// in order.
TEST(MediaCommandParse, KeywordsOfSeveralWordsKeepTheirArguments) {
  // One command object is reused for three parses; each check reads only keys of the command just
  // parsed.
  platform::MediaCommand command;
  ASSERT_EQ(platform::ParseMediaCommand("put video WINDOW  AT 10 -20 640 360", &command), 0);
  EXPECT_EQ(command.options.at("window at"), (std::vector<std::string>{"10", "-20", "640", "360"}));
  ASSERT_EQ(platform::ParseMediaCommand("set video time format ms", &command), 0);
  EXPECT_EQ(command.Arg("time format"), "ms");
  ASSERT_EQ(platform::ParseMediaCommand("open \"/v/a.avi\" type MPEGVideo alias video parent 12 style 2147483648",
                                        &command),
            0);
  EXPECT_EQ(command.Arg("parent"), "12");
  // The style word stays exactly the text it was given, although ParseMediaInteger over a 32-bit
  // range refuses "2147483648" in the next test.
  EXPECT_EQ(command.Arg("style"), "2147483648");
  EXPECT_EQ(command.Arg("type"), "MPEGVideo");
}

// ParseMediaInteger must consume the whole word. A plus sign, an exponent, trailing letters, a
// lone minus or an empty word all fail.
TEST(MediaCommandParse, Integers) {
  struct Case {
    const char* word;
    bool ok;
    long long value;
  };
  // The bounds are inclusive: 2147483647 passes, one more fails, and a 20-digit word fails instead
  // of wrapping.
  const Case cases[] = {{"0", true, 0},      {"640", true, 640}, {"-20", true, -20},         {"", false, 0},
                        {"-", false, 0},     {"1e3", false, 0},  {"12a", false, 0},         {"+5", false, 0},
                        {"2147483647", true, 2147483647},        {"2147483648", false, 0},  {"99999999999999999999", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    // v starts at -1, so a successful call has to actually write it; on failure v is not checked.
    long long v = -1;
    EXPECT_EQ(platform::ParseMediaInteger(c.word, -2147483648LL, 2147483647LL, &v), c.ok);
    if (c.ok) {
      EXPECT_EQ(v, c.value);
    }
  }
}

}  // namespace
