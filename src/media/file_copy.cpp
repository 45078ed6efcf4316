#include "media/file_copy.h"

#include <unistd.h>

#include <atomic>
#include <system_error>

#include "framework/base/logger.h"

namespace media {

bool CopyFileWhole(const std::filesystem::path& source, const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  std::error_code error;
  if (!std::filesystem::is_regular_file(source, error)) {
    QLOG_WAR("file_copy", L"nothing to copy: {0}") << source.u8string();
    return false;
  }
  std::filesystem::path temporary = target;
  temporary += ".part-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
  std::filesystem::copy_file(source, temporary, std::filesystem::copy_options::overwrite_existing, error);
  if (!error) std::filesystem::rename(temporary, target, error);
  if (error) {
    QLOG_WAR("file_copy", L"a copy could not be saved to {0}: {1}") << target.u8string() << error.message();
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    return false;
  }
  return true;
}

}  // namespace media
