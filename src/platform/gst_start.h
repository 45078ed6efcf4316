#pragma once
// GStreamer is started at its first use, once per process, so that start-up
// never waits for its plugin scan.

namespace platform {

// True once GStreamer runs; a failure is logged once and stays.
bool StartGstreamer();

}  // namespace platform
