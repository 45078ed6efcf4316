#pragma once
// Fetches customers' head pictures one after another on a worker thread,
// so the UI thread never waits on the network or on ffmpeg. Each result is
// posted back to the UI thread.

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "main_window/serial_worker.h"

namespace ui {

// The blocking part: downloads url into path and turns a download that is
// no picture the client reads (JPEG, BMP, PNG, GIF) into a JPEG, through a
// temporary file of its own beside path and within a time limit. True when
// path holds a picture afterwards; otherwise nothing is left at path.
// Setting *cancel ends it within a moment, as a failure.
bool DownloadHeadImage(const std::string& url, const std::filesystem::path& path,
                       const std::atomic<bool>* cancel = nullptr);

class HeadImageFetcher {
 public:
  // Runs on the UI thread; bind it weakly to its owner.
  using Done = std::function<void(bool ok)>;

  HeadImageFetcher() = default;

  void Fetch(std::string url, std::filesystem::path path, Done done);
  // Ends the fetch under way and drops the queued ones; so does the
  // fetcher's end, which waits only a moment.
  void Cancel() { road_.Cancel(); }

 private:
  SerialWorker road_{"head_image"};
};

}  // namespace ui
