/*
 * Checks the pure helpers behind the video player window: the time labels, the five-second steps
 * with their bar values, fitting and placing the picture above the control bar, and reading the
 * device's position answers.
 */
#include "media/video_play_geometry.h"

#include <gtest/gtest.h>

namespace {

using ui::UiRect;

TEST(VideoPlayGeometryTest, TimesShowMinutesAndSeconds) {
  struct Case {
    const char* name;
    int tenths;
    const wchar_t* text;
  } cases[] = {
      {"start", 0, L"00:00"},
      {"61.5 seconds", 615, L"01:01"},
      {"just under a minute", 599, L"00:59"},
      {"long video", 60 * 600 + 75, L"60:07"},
  };
  // Tenths are shown as whole minutes and seconds, with the tenth dropped: 615 tenths is 61.5 s,
  // shown as 01:01. 36075 tenths is 3607.5 s, shown as 60:07, with no hours field.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(media::TenthsTimeText(c.tenths), c.text);
  }
  // LengthTimeText takes milliseconds and truncates: 125250 ms is 125 s, so 02:05, and 999 ms,
  // under a second, gives 00:00.
  EXPECT_EQ(media::LengthTimeText(75000), L"01:15");
  EXPECT_EQ(media::LengthTimeText(125250), L"02:05");
  EXPECT_EQ(media::LengthTimeText(999), L"00:00");
}

TEST(VideoPlayGeometryTest, FiveSecondStepsStopAtBothEnds) {
  struct Case {
    const char* name;
    bool forward;
    int position;
    double value;
    int target;
    double value_after;
  } cases[] = {
      {"back near the start goes to 0", false, 3000, 30, 0, 0},
      {"back from 12 s", false, 12000, 120, 7000, 70},
      {"back from exactly 5 s", false, 5000, 50, 0, 0},
      {"forward in the middle", true, 12000, 120, 17000, 170},
      {"forward 3 s before the end fills the bar", true, 72000, 720, 75000, 750},
      {"forward exactly 5 s before the end", true, 70000, 700, 75000, 750},
  };
  // StepBack goes 5000 ms back and stops at 0. StepForward goes 5000 ms on and stops at the 75000
  // ms length, where the value reaches its 750 maximum. In every case the value is the target in
  // milliseconds divided by 100.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    media::SeekStep step =
        c.forward ? media::StepForward(c.position, 75000, c.value, 750) : media::StepBack(c.position, c.value);
    EXPECT_EQ(step.target_ms, c.target);
    EXPECT_DOUBLE_EQ(step.value, c.value_after);
  }
}

TEST(VideoPlayGeometryTest, FitKeepsTheAspectRatioAboveTheBar) {
  struct Case {
    const char* name;
    UiRect client;
    int w, h;
    UiRect fitted;
  } cases[] = {
      // 960 x 540 of room: a 16:9 video takes all of it.
      {"wide video in a wide window", {0, 0, 960, 640}, 1920, 1080, {0, 0, 920, 470}},
      // Height decides: 540 high at 9:16 is 303 wide, centred.
      {"portrait video", {0, 0, 960, 640}, 1080, 1920, {328, 0, 591, 470}},
      {"square video in a tall window", {0, 0, 500, 900}, 400, 400, {0, 150, 460, 580}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UiRect r = media::FitVideoRect(c.client, c.w, c.h);
    EXPECT_EQ(r, c.fitted) << r.ToString();
  }
  // The picture is placed centred in the window, 30 pixels above its middle.
  UiRect placed = media::PlaceVideo(UiRect(100, 50, 1060, 690), UiRect(0, 0, 920, 470));
  EXPECT_EQ(placed, UiRect(120, 105, 1040, 575));
}

TEST(VideoPlayGeometryTest, PositionAnswersThatAreNoNumberReadAsZero) {
  // Anything but a plain non-negative number that fits reads as 0: an empty answer, trailing
  // letters, a minus sign and an overflowing value alike.
  EXPECT_EQ(media::ParsePosition("61500"), 61500);
  EXPECT_EQ(media::ParsePosition(""), 0);
  EXPECT_EQ(media::ParsePosition("12a"), 0);
  EXPECT_EQ(media::ParsePosition("-5"), 0);
  EXPECT_EQ(media::ParsePosition("99999999999"), 0);
}

}  // namespace
