#pragma once
// Takes the client's multipart upload apart and stores the file under the
// media folder, so the media server can hand it back.

#include <atomic>
#include <filesystem>
#include <string>

#include "peer/peer_state.h"

namespace peer {

class UploadStore {
 public:
  // Files land in media_root/upload/.
  explicit UploadStore(std::filesystem::path media_root) : media_root_(std::move(media_root)) {}

  // Stores the "uploadfile" part of a multipart/form-data request. Returns
  // the relative media address ("/upload/<name>"), or empty with `error`
  // set when the request is not a well-formed upload or the file cannot be
  // written.
  std::string Store(const SeenRequest& request, std::string* error);

 private:
  // A name of our own making: the client's name only lends its digits and
  // its extension, so nothing it sends can steer the path.
  std::string StoredName(const std::string& client_name);

  std::filesystem::path media_root_;
  std::atomic<int> sequence_{0};
};

}  // namespace peer
