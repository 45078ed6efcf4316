#pragma once
// The media server's TLS: a throw-away certificate authority and a server
// certificate for 127.0.0.1 and localhost, made at start. Only the
// authority's certificate is written out (the client trusts it); the keys
// stay in memory.

#include <filesystem>
#include <memory>

#include "peer/peer_stream.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace peer {

class TlsContext {
 public:
  TlsContext() = default;
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  // Writes the authority's certificate to `ca_file` (PEM). False with a log
  // line when anything fails.
  bool Create(const std::filesystem::path& ca_file);
  const std::filesystem::path& ca_file() const { return ca_file_; }

  // Runs the server handshake on an accepted socket; nullptr when it fails.
  std::unique_ptr<Stream> Accept(int fd);

 private:
  SSL_CTX* ctx_ = nullptr;
  std::filesystem::path ca_file_;
};

}  // namespace peer
