#pragma once
// The update host: serves the update list "/updataConfigmall.ini" and the
// archive "/updatemall.zip" over plain HTTP, with whatever content, status
// or breakage a test sets. Any other path can carry a raw reply, so the
// updater's own HTTP client can be fed bad answers too.

#include <cstddef>
#include <map>
#include <mutex>
#include <string>

#include "peer/peer_listener.h"

namespace peer {

struct UpdateResource {
  int status = 200;
  std::string content_type = "application/octet-stream";
  std::string body;
  // The connection closes after this many body bytes although the header
  // promised all of them: a download that fails halfway.
  size_t cut_after = std::string::npos;
  // When set, sent as it is instead of a built reply.
  std::string raw_reply;
  // Milliseconds to wait before answering.
  int delay_ms = 0;
};

class PeerUpdateHost {
 public:
  static constexpr const char* kListPath = "/updataConfigmall.ini";
  static constexpr const char* kArchivePath = "/updatemall.zip";

  PeerUpdateHost() = default;
  ~PeerUpdateHost() { Stop(); }
  PeerUpdateHost(const PeerUpdateHost&) = delete;
  PeerUpdateHost& operator=(const PeerUpdateHost&) = delete;

  // Loopback only; port 0 picks a free one.
  bool Start(const std::string& address = "127.0.0.1", int port = 0);
  void Stop();
  int port() const { return listener_.port(); }

  void SetResource(const std::string& path, UpdateResource resource);
  void SetUpdateList(const std::string& ini_text);
  void SetArchive(const std::string& zip_bytes);
  void Clear();
  size_t CountRequests(const std::string& path) const;

 private:
  void Serve(int fd);

  Listener listener_;
  mutable std::mutex lock_;
  std::map<std::string, UpdateResource> resources_;
  std::map<std::string, size_t> counts_;
};

}  // namespace peer
