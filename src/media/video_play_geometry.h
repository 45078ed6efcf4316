#pragma once
// The player's arithmetic: times as shown, the five-second steps, and where
// the picture goes in the window. Free of windows and devices.

#include <string>

#include "framework/ui/ui_types.h"

namespace media {

// "%02d:%02d" of a progress value in tenths of a second, and of a length in
// milliseconds.
std::wstring TenthsTimeText(int tenths);
std::wstring LengthTimeText(int length_ms);

// A five-second step from the device's position: where to seek and the
// progress value afterwards.
struct SeekStep {
  int target_ms = 0;
  double value = 0;
};
SeekStep StepBack(int position_ms, double value);
SeekStep StepForward(int position_ms, int length_ms, double value, int max_value);

// The video's rectangle in a client rectangle, keeping the picture's aspect
// ratio with 100 pixels of height left for the bar.
ui::UiRect FitVideoRect(const ui::UiRect& client, int video_width, int video_height);
// Where a picture of the video rectangle's size goes (screen coordinates)
// in a window at window_rect: centred, 30 pixels above the middle.
ui::UiRect PlaceVideo(const ui::UiRect& window_rect, const ui::UiRect& video_rect);

// A position answer as a number of milliseconds; anything else reads as 0.
int ParsePosition(const std::string& answer);

}  // namespace media
