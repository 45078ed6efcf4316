#pragma once
// The log file for one test, and the lines it got; the logger goes back to
// its earlier file afterwards.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "framework/base/logger.h"

namespace base_test {

class LogCapture {
 public:
  explicit LogCapture(const std::filesystem::path& file) : file_(file) {
    saved_ = nbase::Logger::Instance().GetLogFile();
    nbase::Logger::Instance().SetLogFile(file_);
  }
  ~LogCapture() { nbase::Logger::Instance().SetLogFile(saved_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::string Text() const {
    std::ifstream in(file_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // How often the text occurs in the lines.
  std::size_t Count(const std::string& text) const {
    const std::string all = Text();
    std::size_t count = 0;
    for (std::size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + text.size())) ++count;
    return count;
  }

 private:
  std::filesystem::path file_;
  std::filesystem::path saved_;
};

}  // namespace base_test
