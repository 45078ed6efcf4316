/*
 * Turns player times into mm:ss text, works out five-second seek steps with their progress values,
 * fits and centres the video rectangle, and reads the device's position answer. Each function
 * works only on its arguments.
 */
#include "media/video_play_geometry.h"

#include <cwchar>
#include <limits>

namespace media {

namespace {

std::wstring TimeText(int minutes, int seconds) {
  wchar_t text[32];
  std::swprintf(text, 32, L"%02d:%02d", minutes, seconds);
  return text;
}

}  // namespace

// A progress value counts tenths of a second: 754 tenths gives 754/600 = 1 minute and 75 % 60 = 15
// seconds, "01:15". Minutes do not wrap at an hour.
std::wstring TenthsTimeText(int tenths) { return TimeText(tenths / 600, (tenths / 10) % 60); }

std::wstring LengthTimeText(int length_ms) { return TimeText(length_ms / 60000, (length_ms / 1000) % 60); }

// The bar moves 50 units per 5000 ms because one unit is 100 ms. Below five seconds the step lands
// on the start: 3200 ms gives {0, 0}.
SeekStep StepBack(int position_ms, double value) {
  if (position_ms >= 5000) return SeekStep{position_ms - 5000, value - 50};
  return SeekStep{0, 0};
}

// Within the last five seconds the step goes to the length itself, with the bar at its maximum.
// Otherwise 12000 ms with a length of 60000 gives {17000, value + 50}.
SeekStep StepForward(int position_ms, int length_ms, double value, int max_value) {
  if (length_ms < position_ms + 5000) return SeekStep{length_ms, static_cast<double>(max_value)};
  return SeekStep{position_ms + 5000, value + 50};
}

// Example: an 800x600 client and a 1280x720 video leave 500 pixels of height. The aspect is 1.78,
// so h = 450 and w = 800. The rectangle is placed 25 pixels down and comes out 760 wide and 380
// high. An unknown video size, or a client no more than 100 pixels high, gives an empty rectangle.
ui::UiRect FitVideoRect(const ui::UiRect& client, int video_width, int video_height) {
  int width = client.GetWidth();
  int height = client.GetHeight() - 100;
  if (video_width <= 0 || video_height <= 0 || height <= 0) return ui::UiRect();
  double aspect = static_cast<double>(video_width) / video_height;
  int w = width;
  int h = static_cast<int>(width / aspect);
  if (h > height) {
    h = height;
    w = static_cast<int>(height * aspect);
  }
  int left = client.left + (width - w) / 2;
  int top = client.top + (height - h) / 2;
  return ui::UiRect(left, top, left + w - 40, top + h - 70);
}

ui::UiRect PlaceVideo(const ui::UiRect& window_rect, const ui::UiRect& video_rect) {
  int w = video_rect.GetWidth(), h = video_rect.GetHeight();
  int x = window_rect.left + window_rect.GetWidth() / 2 - w / 2;
  int y = window_rect.top + window_rect.GetHeight() / 2 - h / 2 - 30;
  return ui::UiRect(x, y, x + w, y + h);
}

// Only leading spaces followed by digits are accepted. An empty or all-space answer, any other
// character (a trailing space or a sign included) or a value above INT_MAX gives 0. The 64-bit
// total lets the overflow check run before the cast.
int ParsePosition(const std::string& answer) {
  long long value = 0;
  std::size_t i = 0;
  while (i < answer.size() && answer[i] == ' ') ++i;
  if (i == answer.size()) return 0;
  for (; i < answer.size(); ++i) {
    char c = answer[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int>::max()) return 0;
  }
  return static_cast<int>(value);
}

}  // namespace media
