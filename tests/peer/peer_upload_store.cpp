/*
 * Pulls the file out of a multipart/form-data request body and saves it under media_root/upload.
 * Store takes the boundary from Content-Type and walks the parts delimiter by delimiter. For the
 * first part named "uploadfile" it writes the bytes with WriteWhole under a name from StoredName
 * and returns "/upload/<name>". Each failure returns empty with `error` set, and a body that stops
 * parsing before such a part counts as having none.
 */
#include "peer/peer_upload_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"

namespace peer {

namespace {

// The boundary parameter of a multipart Content-Type; empty when absent.
std::string BoundaryOf(const std::string& content_type) {
  // Matching runs on a lower-cased copy, but the value is cut from the original, whose offsets are
  // the same. For `multipart/form-data; boundary="ab"; x=1` the result is ab. A boundary longer
  // than 70 characters, the multipart limit, gives empty.
  std::string lower = nbase::AsciiLower(content_type);
  if (lower.compare(0, 19, "multipart/form-data") != 0) return {};
  size_t at = lower.find("boundary=");
  if (at == std::string::npos) return {};
  std::string boundary = content_type.substr(at + 9);
  size_t end = boundary.find(';');
  if (end != std::string::npos) boundary.resize(end);
  boundary = nbase::StringTrim(boundary);
  if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
    boundary = boundary.substr(1, boundary.size() - 2);
  }
  return boundary.size() <= 70 ? boundary : std::string();
}

// The value of `key="..."` in a Content-Disposition line.
std::string DispositionValue(const std::string& headers, const std::string& key) {
  std::string needle = key + "=\"";
  size_t at = 0;
  // Given `filename="a"; name="f"`, the search for name first hits inside filename, where the
  // preceding 'e' rejects it, and then finds f. A value without a closing quote gives empty.
  while ((at = headers.find(needle, at)) != std::string::npos) {
    // "name=" must not match inside "filename=".
    if (at == 0 || headers[at - 1] == ' ' || headers[at - 1] == ';') {
      size_t start = at + needle.size();
      size_t end = headers.find('"', start);
      if (end == std::string::npos) return {};
      return headers.substr(start, end - start);
    }
    at += needle.size();
  }
  return {};
}

// The next delimiter line at or after `from`: "\r\n--boundary" followed by
// "--" or a line end. The same bytes followed by anything else are file
// content (the client's boundary is fixed, so files can hold it).
size_t FindDelimiter(const std::string& body, const std::string& delimiter, size_t from) {
  const std::string needle = "\r\n" + delimiter;
  // A hit followed by other bytes is skipped by searching again one byte further on.
  for (size_t at = body.find(needle, from); at != std::string::npos; at = body.find(needle, at + 1)) {
    size_t after = at + needle.size();
    if (body.compare(after, 2, "--") == 0 || body.compare(after, 2, "\r\n") == 0) return at;
  }
  return std::string::npos;
}

bool WriteWhole(const std::filesystem::path& file, const char* data, size_t size) {
  // A hidden name until it is whole: the media server never serves a file
  // that is still being written.
  std::filesystem::path temp = file.parent_path() / ("." + file.filename().string() + ".part");
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  // A zero-byte write counts as failure so the loop cannot spin, while EINTR retries.
  while (size > 0 && ok) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    ok = written > 0;
    if (ok) {
      data += written;
      size -= static_cast<size_t>(written);
    }
  }
  ok = close(fd) == 0 && ok;
  // The rename makes the finished file appear under its real name in one step; any failure removes
  // the partial file.
  if (ok) ok = std::rename(temp.c_str(), file.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

// Example: with sequence_ at 4, C:\pics\IMG_0042.JPG gives base IMG_0042.JPG, digits 0042 and
// extension jpg, so the name is 5-0042.jpg. Up to 20 digits are kept, and with none the stem is
// "file". An extension with a non-alphanumeric character or over 10 characters is dropped whole,
// and a name without a dot has none.
std::string UploadStore::StoredName(const std::string& client_name) {
  size_t slash = client_name.find_last_of("/\\");
  std::string base = slash == std::string::npos ? client_name : client_name.substr(slash + 1);
  size_t dot = base.rfind('.');
  std::string stem = base.substr(0, dot);
  std::string extension = dot == std::string::npos ? std::string() : base.substr(dot + 1);
  std::string digits;
  for (char c : stem) {
    if (std::isdigit(static_cast<unsigned char>(c)) && digits.size() < 20) digits.push_back(c);
  }
  std::string safe_extension;
  for (char c : extension) {
    if (!std::isalnum(static_cast<unsigned char>(c)) || safe_extension.size() >= 10) {
      safe_extension.clear();
      break;
    }
    safe_extension.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  // The atomic counter gives each call its own number, so identical client names still get
  // different stored names.
  std::string name = std::to_string(++sequence_) + "-" + (digits.empty() ? "file" : digits);
  if (!safe_extension.empty()) name += "." + safe_extension;
  return name;
}

std::string UploadStore::Store(const SeenRequest& request, std::string* error) {
  std::string boundary = BoundaryOf(request.Header("Content-Type"));
  if (boundary.empty()) {
    *error = "not a multipart upload";
    return {};
  }
  const std::string& body = request.body;
  const std::string delimiter = "--" + boundary;
  // The first delimiter has no CRLF before it when the body starts with it, so a plain find is
  // used here and FindDelimiter only for later ones.
  size_t at = body.find(delimiter);
  while (at != std::string::npos) {
    size_t head_start = at + delimiter.size();
    if (body.compare(head_start, 2, "--") == 0) break;  // the closing delimiter
    if (body.compare(head_start, 2, "\r\n") != 0) break;
    head_start += 2;
    size_t head_end = body.find("\r\n\r\n", head_start);
    if (head_end == std::string::npos) break;
    std::string headers = body.substr(head_start, head_end - head_start);
    size_t content_start = head_end + 4;
    size_t next = FindDelimiter(body, delimiter, content_start);
    if (next == std::string::npos) break;
    if (DispositionValue(headers, "name") == "uploadfile") {
      std::string client_name = DispositionValue(headers, "filename");
      size_t size = next - content_start;
      // An empty uploadfile part fails the whole request even if other parts follow.
      if (size == 0) {
        *error = "empty file";
        return {};
      }
      std::filesystem::path folder = media_root_ / "upload";
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      std::string name = StoredName(client_name);
      if (ec || !WriteWhole(folder / name, body.data() + content_start, size)) {
        *error = "cannot store the file";
        QLOG_ERR("peer", L"upload: cannot write {0}") << (folder / name).string();
        return {};
      }
      return "/upload/" + name;
    }
    // Skips the CRLF, so `at` points at the next delimiter's dashes.
    at = next + 2;
  }
  *error = "no uploadfile part";
  return {};
}

}  // namespace peer
