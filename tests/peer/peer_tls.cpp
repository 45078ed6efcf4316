#include "peer/peer_tls.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <string>

#include "framework/base/logger.h"

namespace peer {

namespace {

// One year in seconds, counted from now, for the end of each certificate's validity.
constexpr long kValidSeconds = 60L * 60 * 24 * 365;

struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

// Takes the oldest queued OpenSSL error as text and then empties the queue, so a later message
// does not report a stale error; with nothing queued the text stays "unknown error".
std::string LastSslError() {
  unsigned long code = ERR_get_error();
  char text[256] = "unknown error";
  if (code != 0) ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return text;
}

// Builds one extension from its text form, such as "critical,CA:TRUE", and appends it to the
// certificate. No config database is used, and the context names the issuer because "keyid:always"
// reads the issuer's key identifier. X509_add_ext keeps its own copy, so the built extension is
// freed either way.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (extension == nullptr) return false;
  bool ok = X509_add_ext(cert, extension, -1) == 1;
  X509_EXTENSION_free(extension);
  return ok;
}

// A certificate for `key` named `common_name`, signed by `issuer_key`
// (self-signed when issuer is null).
CertPtr MakeCertificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                        bool authority) {
  CertPtr cert(X509_new());
  if (!cert) return nullptr;
  // Version value 2 marks an X.509 v3 certificate, which the extensions below need.
  X509_set_version(cert.get(), 2);
  unsigned char serial_bytes[16];
  RAND_bytes(serial_bytes, sizeof serial_bytes);
  // Clearing the top bit keeps the 128-bit random serial a positive integer in DER.
  serial_bytes[0] &= 0x7f;
  BIGNUM* serial = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
  BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(cert.get()));
  BN_free(serial);
  // Valid from one hour back, so a client whose clock runs a little behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds);
  // The public key is set before the extensions because the "hash" subject key identifier is
  // computed from it.
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Orvanta local service"),
                             -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                             0);
  // For a self-signed certificate the issuer name is its own subject, which is why the name
  // entries are added first.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  bool ok = true;
  // The authority may sign certificates. The leaf may only serve TLS for the two loopback names,
  // and keyid:always points it to the authority's key.
  if (authority) {
    ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    ok = ok && AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    ok = ok && AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    ok = ok && AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    ok = ok && AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    ok = ok && AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    ok = ok && AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  }
  // A failed extension or signature yields nullptr, and the unique_ptr frees the half-built
  // certificate.
  if (!ok || X509_sign(cert.get(), issuer_key, EVP_sha256()) == 0) return nullptr;
  return cert;
}

// Writes to file.tmp and then renames it over `file`, so a reader sees either the old file or the
// whole new one. A failed write or close removes the temporary file and returns false.
bool WritePem(X509* cert, const std::filesystem::path& file) {
  std::filesystem::path temp = file;
  temp += ".tmp";
  FILE* out = std::fopen(temp.c_str(), "wb");
  if (out == nullptr) return false;
  bool ok = PEM_write_X509(out, cert) == 1;
  ok = std::fclose(out) == 0 && ok;
  std::error_code error;
  if (ok) std::filesystem::rename(temp, file, error);
  if (!ok || error) {
    std::filesystem::remove(temp, error);
    return false;
  }
  return true;
}

// Owns the SSL session from a successful handshake; the destructor sends close_notify and frees
// it.
class TlsStream : public Stream {
 public:
  explicit TlsStream(SSL* ssl) : ssl_(ssl) {}
  ~TlsStream() override {
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
  }
  long Read(char* buffer, size_t size) override {
    // The size is capped at 2^30 so it fits SSL_read's int. Only a clean TLS close
    // (SSL_ERROR_ZERO_RETURN) maps to 0; every other failure is -1.
    int got = SSL_read(ssl_, buffer, static_cast<int>(std::min<size_t>(size, 1 << 30)));
    if (got > 0) return got;
    return SSL_get_error(ssl_, got) == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }
  bool WriteAll(const char* data, size_t size) override {
    while (size > 0) {
      // Chunks of at most 1 MiB fit SSL_write's int; any result of zero or less gives false with
      // part of the data unsent.
      int sent = SSL_write(ssl_, data, static_cast<int>(std::min<size_t>(size, 1 << 20)));
      if (sent <= 0) return false;
      data += sent;
      size -= static_cast<size_t>(sent);
    }
    return true;
  }

 private:
  SSL* ssl_;
};

}  // namespace

TlsContext::~TlsContext() {
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
}

// Both certificates are checked through `server` alone, since it stays null when the authority
// fails. The old context is replaced only after every step, including the PEM write, has worked. A
// failed second Create therefore leaves the previous setup in use.
bool TlsContext::Create(const std::filesystem::path& ca_file) {
  KeyPtr ca_key(EVP_EC_gen("P-256"));
  KeyPtr server_key(EVP_EC_gen("P-256"));
  if (!ca_key || !server_key) {
    QLOG_ERR("peer", L"tls: key generation failed: {0}") << LastSslError();
    return false;
  }
  CertPtr ca = MakeCertificate(ca_key.get(), "Orvanta local test authority", nullptr, ca_key.get(), true);
  CertPtr server = ca ? MakeCertificate(server_key.get(), "127.0.0.1", ca.get(), ca_key.get(), false) : nullptr;
  if (!server) {
    QLOG_ERR("peer", L"tls: certificate creation failed: {0}") << LastSslError();
    return false;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  // SSL_CTX_check_private_key confirms the key matches the loaded certificate before the context
  // is kept.
  if (ctx == nullptr || SSL_CTX_use_certificate(ctx, server.get()) != 1 ||
      SSL_CTX_use_PrivateKey(ctx, server_key.get()) != 1 || SSL_CTX_check_private_key(ctx) != 1) {
    QLOG_ERR("peer", L"tls: context setup failed: {0}") << LastSslError();
    if (ctx != nullptr) SSL_CTX_free(ctx);
    return false;
  }
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  if (!WritePem(ca.get(), ca_file)) {
    QLOG_ERR("peer", L"tls: cannot write {0}") << ca_file.string();
    SSL_CTX_free(ctx);
    return false;
  }
  if (ctx_ != nullptr) SSL_CTX_free(ctx_);
  ctx_ = ctx;
  ca_file_ = ca_file;
  return true;
}

std::unique_ptr<Stream> TlsContext::Accept(int fd) {
  if (ctx_ == nullptr) return nullptr;
  SSL* ssl = SSL_new(ctx_);
  if (ssl == nullptr) return nullptr;
  SSL_set_fd(ssl, fd);
  if (SSL_accept(ssl) != 1) {
    // Clients that do not trust us end here; that is their decision.
    QLOG_APP("peer", L"tls: handshake failed: {0}") << LastSslError();
    SSL_free(ssl);
    return nullptr;
  }
  // From here TlsStream owns `ssl`. On failure it was freed above, and `fd` is not closed here in
  // either case.
  return std::make_unique<TlsStream>(ssl);
}

}  // namespace peer
