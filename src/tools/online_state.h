#pragma once
// The agent's presence as the main window's state button shows it. A
// display only: it is not sent, stored or restored, and the automatic
// replies answer whatever it is.

#include <string>

using OnlineState = int;

constexpr OnlineState kOnlineStateOnline = 0;
constexpr OnlineState kOnlineStateBusy = 1;
constexpr OnlineState kOnlineStateAway = 2;
constexpr OnlineState kOnlineStateOffline = 3;

struct OnlineStateLook {
  const wchar_t* text;
  // An image description: the picture and where it is drawn in the button.
  const wchar_t* image;
};

// The look of a state; null for a code outside the table.
const OnlineStateLook* FindOnlineStateLook(OnlineState state);
