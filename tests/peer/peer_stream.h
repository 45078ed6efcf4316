#pragma once
// A connected byte stream the servers read requests from and write replies
// to: a plain socket, or a TLS session over one.

#include <string>

namespace peer {

class Stream {
 public:
  virtual ~Stream() = default;
  // Bytes read (> 0), 0 when the other side closed, < 0 on error or time-out.
  virtual long Read(char* buffer, size_t size) = 0;
  // False when the other side went away before everything was written.
  virtual bool WriteAll(const char* data, size_t size) = 0;
  bool WriteAll(const std::string& data) { return WriteAll(data.data(), data.size()); }
};

class SocketStream : public Stream {
 public:
  explicit SocketStream(int fd) : fd_(fd) {}
  long Read(char* buffer, size_t size) override;
  bool WriteAll(const char* data, size_t size) override;

 private:
  int fd_;
};

}  // namespace peer
