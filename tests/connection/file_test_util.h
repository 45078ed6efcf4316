#pragma once
// Reading back what a test made the client write: stored files and traces.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/base/trace.h"

namespace connection_test {

// The whole file; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Sends the traces to a file of its own for as long as it lives.
class TraceCapture {
 public:
  explicit TraceCapture(const std::string& tag)
      : path_(std::filesystem::temp_directory_path() / (tag + "_" + std::to_string(::getpid()) + ".txt")) {
    std::filesystem::remove(path_);
    nbase::TraceSink::Instance().SetFile(path_);
  }
  ~TraceCapture() {
    nbase::TraceSink::Instance().SetFile({});
    std::filesystem::remove(path_);
  }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::string Text() const { return ReadWholeFile(path_); }

 private:
  std::filesystem::path path_;
};

}  // namespace connection_test
