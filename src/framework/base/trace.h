#pragma once
// The verbose debugger output. Off unless a setting names a trace file;
// every line is stripped of tokens, mcode, passwords and their digests
// before it is written.

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

namespace nbase {

class TraceSink {
 public:
  static TraceSink& Instance();

  // An empty path turns tracing off.
  void SetFile(const std::filesystem::path& file);
  std::filesystem::path GetFile() const;
  bool IsEnabled() const { return enabled_.load(std::memory_order_relaxed); }

  // Appends one time-stamped, redacted line; does nothing while off.
  void Write(const std::string& text);

  // Replaces the values of secret keys with "***": the "X-Token" and
  // "mcode" headers, query and form fields, JSON string values and
  // hexadecimal digests that follow the keys token, mcode, password,
  // passwd, pass_ward and pwd.
  static std::string Redact(const std::string& text);

 private:
  TraceSink() = default;
  std::atomic<bool> enabled_{false};
  mutable std::mutex lock_;
  std::filesystem::path file_;
};

// TraceSink::Instance().Write(text)
void Trace(const std::string& text);
void Trace(const std::wstring& text);

}  // namespace nbase
