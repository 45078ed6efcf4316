#pragma once
// The leak checker of an AddressSanitizer build and the one block GLib
// drops by design; nothing in any other build.

namespace nbase {

// GLib keeps its names (quarks) in a table whose first block it allocates
// while it loads and drops, never freed, when the table grows (GStreamer's
// many names make it grow). Call first thing in main, while GLib still
// points at that block: the block alone is left out of the leak check at
// the program's end.
void LeaveGlibsNameTableOutOfTheLeakCheck();

}  // namespace nbase
