#pragma once
// Fetches customers' head pictures one after another on a worker thread,
// so the UI thread never waits on the network or on ffmpeg. Each result is
// posted back to the UI thread.

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ui {

// The blocking part: downloads url into path and turns a download that is
// no picture the client reads (JPEG, BMP, PNG, GIF) into a JPEG, through a
// temporary file of its own beside path and within a time limit. True when
// path holds a picture afterwards; otherwise nothing is left at path.
bool DownloadHeadImage(const std::string& url, const std::filesystem::path& path);

class HeadImageFetcher {
 public:
  // Runs on the UI thread; bind it weakly to its owner.
  using Done = std::function<void(bool ok)>;

  HeadImageFetcher() = default;
  // Drops the queued fetches and waits for the one under way (its own
  // download and conversion limits bound the wait).
  ~HeadImageFetcher();
  HeadImageFetcher(const HeadImageFetcher&) = delete;
  HeadImageFetcher& operator=(const HeadImageFetcher&) = delete;

  void Fetch(std::string url, std::filesystem::path path, Done done);

 private:
  struct Job {
    std::string url;
    std::filesystem::path path;
    Done done;
  };
  void Run();

  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace ui
