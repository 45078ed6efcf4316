/*
 * Serves GET and HEAD for files in the media folder over an established stream, and fills that
 * folder with demo content. WriteDemoPictures draws discs as PNG files and WriteDemoFiles writes
 * byte blobs, each at its address under root_. Serve reads a request that may not carry a body,
 * records it in PeerState and maps its path through Resolve to a regular file. It then hands the
 * answer, with whatever fault PeerState gives for the path, to SendAnswer.
 */
#include "peer/peer_media_server.h"

#include <fstream>
#include <sstream>
#include <string>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "peer/peer_demo_data.h"
#include "peer/peer_fault_player.h"
#include "peer/peer_http_message.h"
#include "peer/peer_png.h"
#include "peer/peer_state.h"
#include "peer/peer_stream.h"
#include "peer/peer_url_codec.h"

namespace peer {

namespace {

constexpr const char* kPrefix = "/lumora";
constexpr int kPictureSize = 96;

std::string ContentTypeOf(const std::filesystem::path& file) {
  std::string extension = nbase::AsciiLower(file.extension().string());
  if (extension == ".png") return "image/png";
  if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
  if (extension == ".gif") return "image/gif";
  if (extension == ".bmp") return "image/bmp";
  if (extension == ".mp4") return "video/mp4";
  if (extension == ".mp3") return "audio/mpeg";
  if (extension == ".amr") return "audio/amr";
  return "application/octet-stream";
}

}  // namespace

bool MediaServer::WriteDemoPictures() const {
  for (const auto& picture : DemoPictures()) {
    // Addresses begin with '/'. Dropping that slash keeps the join under root_, because joining an
    // absolute path would replace root_ entirely.
    std::filesystem::path file = root_ / picture.address.substr(1);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::string png = EncodePng(kPictureSize, kPictureSize,
                                DrawDisc(kPictureSize, picture.red, picture.green, picture.blue));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    // Any one failure stops the whole batch: a failed create_directories, an empty PNG from the
    // encoder, or a failed write.
    if (error || png.empty() || !out) {
      QLOG_ERR("peer", L"media: cannot write {0}") << file.string();
      return false;
    }
  }
  return true;
}

bool MediaServer::WriteDemoFiles() const {
  for (const auto& demo : DemoFiles()) {
    std::filesystem::path file = root_ / demo.address.substr(1);
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(demo.bytes.data(), static_cast<std::streamsize>(demo.bytes.size()));
    if (error || !out) {
      QLOG_ERR("peer", L"media: cannot write {0}") << file.string();
      return false;
    }
  }
  return true;
}

std::filesystem::path MediaServer::Resolve(const std::string& path) const {
  std::string relative = path;
  const std::string prefix = kPrefix;
  // The prefix is stripped only when a '/' follows it. So "/lumora/files/x.pdf" becomes
  // "/files/x.pdf", while "/lumoraX" stays as it is.
  if (relative.compare(0, prefix.size() + 1, prefix + "/") == 0) relative = relative.substr(prefix.size());
  // The part checks below see the text as PercentDecode returns it, not the raw request path.
  relative = PercentDecode(relative);
  // A lone "/" or a path without a leading slash names nothing.
  if (relative.size() < 2 || relative[0] != '/') return {};
  std::filesystem::path result = root_;
  std::stringstream parts(relative.substr(1));
  std::string part;
  while (std::getline(parts, part, '/')) {
    // No "..", no hidden names, no backslashes or NULs: nothing may reach
    // outside the media folder or a file being written.
    if (part.empty() || part[0] == '.' || part.find_first_of(std::string("\\\0", 2)) != std::string::npos) {
      return {};
    }
    result /= part;
  }
  std::error_code error;
  // symlink_status does not follow links, so a symlink is refused even when it points to a regular
  // file, and so is a folder.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(result, error))) return {};
  return result;
}

void MediaServer::Serve(Stream& stream, Listener& listener) const {
  RequestLimits limits;
  // With a zero body bound, any request whose Content-Length is above zero reads as too large and
  // gets a 400 below.
  limits.max_body_bytes = 0;
  SeenRequest request;
  RequestRead read = ReadHttpRequest(stream, limits, &request);
  if (read == RequestRead::kClosed) return;
  if (read != RequestRead::kOk || (request.method != "GET" && request.method != "HEAD")) {
    stream.WriteAll(HttpReply(400, "text/plain", "bad request"));
    return;
  }
  // Only well-formed GET and HEAD requests reach the record, each marked as media.
  request.media = true;
  state_.RecordRequest(request);
  HttpAnswer answer{404, "text/plain", "not found"};
  std::filesystem::path file = Resolve(request.path);
  if (!file.empty()) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A read that fails for any reason other than reaching the end leaves the 404 in place.
    if (in.good() || in.eof()) answer = {200, ContentTypeOf(file), std::move(bytes)};
  }
  if (request.method == "HEAD") {
    // HEAD sends only the head, with the real body length, and never calls TakeFault.
    stream.WriteAll(HttpReplyHead(answer.status, answer.content_type, answer.body.size()));
    return;
  }
  SendAnswer(answer, state_.TakeFault(request.path, true), stream, listener, state_);
}

}  // namespace peer
