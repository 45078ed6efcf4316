#include "media/file_copy.h"

#include <system_error>

#include "framework/base/logger.h"
#include "platform/local_name.h"

namespace media {

bool CopyFileWhole(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(source, error)) {
    QLOG_WAR("file_copy", L"nothing to copy: {0}") << source.u8string();
    return false;
  }
  // A name the user chose may be as long as a file system allows; the
  // temporary name fits beside it all the same.
  const std::filesystem::path temporary = platform::TemporarySibling(target);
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
