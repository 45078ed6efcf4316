#pragma once
// Ties a media command sender to the kit's windows: a notification becomes
// an MM_MCINOTIFY message posted to its window (wParam the code, lParam the
// device id), and a video's frame becomes the picture its parent window
// paints over its controls, at the put rectangle turned into client
// coordinates. A closed window misses both.

namespace platform {

class MediaCommandSender;

// Installs both sinks on sender. Frames arrive faster than a busy UI thread
// may paint: each window gets the newest one, and the ones between are
// dropped.
void ConnectMediaToWindows(MediaCommandSender& sender);

}  // namespace platform
