/*
 * Answers each connection of a plain HTTP listener from a table of canned resources keyed by path.
 * Tests fill the table through SetResource or its two shortcuts and read request counts back
 * through CountRequests. Serve reads one request, counts it, and copies the matching resource
 * under lock_. It then replies with a 404, a 405, the raw reply, or the built head and body, cut
 * short when asked.
 */
#include "peer/peer_update_host.h"

#include <sys/socket.h>

#include "peer/peer_http_message.h"
#include "peer/peer_stream.h"

namespace peer {

bool PeerUpdateHost::Start(const std::string& address, int port) {
  return listener_.Start(address, port, [this](int fd) { Serve(fd); }, "update host");
}

void PeerUpdateHost::Stop() { listener_.Stop(); }

void PeerUpdateHost::SetResource(const std::string& path, UpdateResource resource) {
  std::lock_guard<std::mutex> lock(lock_);
  resources_[path] = std::move(resource);
}

void PeerUpdateHost::SetUpdateList(const std::string& ini_text) {
  UpdateResource r;
  r.content_type = "text/plain; charset=utf-8";
  r.body = ini_text;
  // A fresh resource with defaults, so a delay or cut set earlier for the list path is dropped.
  SetResource(kListPath, std::move(r));
}

void PeerUpdateHost::SetArchive(const std::string& zip_bytes) {
  UpdateResource r;
  r.content_type = "application/zip";
  r.body = zip_bytes;
  SetResource(kArchivePath, std::move(r));
}

// Also resets the counts, so a test starts again from zero requests.
void PeerUpdateHost::Clear() {
  std::lock_guard<std::mutex> lock(lock_);
  resources_.clear();
  counts_.clear();
}

size_t PeerUpdateHost::CountRequests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = counts_.find(path);
  return it == counts_.end() ? 0 : it->second;
}

void PeerUpdateHost::Serve(int fd) {
  SocketStream socket(fd);
  Stream& stream = socket;
  SeenRequest request;
  RequestLimits limits;
  // No request body is allowed, since the host answers only GETs.
  limits.max_body_bytes = 0;
  RequestRead read = ReadHttpRequest(stream, limits, &request);
  if (read == RequestRead::kClosed) return;
  if (read != RequestRead::kOk) {
    stream.WriteAll(HttpReply(400, "text/plain", "bad request"));
    return;
  }
  UpdateResource resource;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(lock_);
    // Counted before the lookup, so unknown paths and rejected methods show up in CountRequests
    // too.
    ++counts_[request.path];
    auto it = resources_.find(request.path);
    if (it != resources_.end()) {
      // A copy, so a test that changes the table mid-reply does not alter this answer.
      resource = it->second;
      found = true;
    }
  }
  if (resource.delay_ms > 0 && !listener_.SleepFor(resource.delay_ms)) return;
  // Checked before the method, so an unknown path gets 404 whatever the method.
  if (!found) {
    stream.WriteAll(HttpReply(404, "text/plain", "not found"));
    return;
  }
  if (request.method != "GET") {
    stream.WriteAll(HttpReply(405, "text/plain", "method not allowed"));
    return;
  }
  if (!resource.raw_reply.empty()) {
    stream.WriteAll(resource.raw_reply);
    return;
  }
  std::string head = HttpReplyHead(resource.status, resource.content_type, resource.body.size());
  if (!stream.WriteAll(head)) return;
  // Example: a 1000-byte body with cut_after 400 announces 1000 bytes, sends 400 and then shuts
  // the socket. The default npos sends everything.
  size_t send = std::min(resource.cut_after, resource.body.size());
  stream.WriteAll(resource.body.data(), send);
  if (send < resource.body.size()) ::shutdown(fd, SHUT_RDWR);
}

}  // namespace peer
