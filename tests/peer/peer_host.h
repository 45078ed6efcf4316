#pragma once
// The local service host: the service's side of the protocol on loopback,
// for tests (in-process) and for scripts/run (the program orv_peer_host).
// REST over plain HTTP under "/lumora", the multipart upload, and media over
// https with a certificate made at start, the chat websocket "/im" and the
// update host.

#include <filesystem>
#include <memory>
#include <string>

#include "peer/peer_customer_side.h"
#include "peer/peer_state.h"

namespace ui {
struct ServiceSettings;
}

namespace peer {

class ChatSocketServer;
class PeerUpdateHost;

struct PeerOptions {
  std::string bind_address = "127.0.0.1";
  int rest_port = 0;    // 0: pick a free loopback port
  int media_port = 0;   // https media server; 0: free port
  int ws_port = 0;      // chat websocket
  int update_port = 0;  // update host
  std::filesystem::path data_dir;  // uploads, the generated certificate; a temp folder when empty
  std::string sign_text;           // empty: the client's default
  // The shop's customers talk to every agent whose chat link opens.
  bool demo_customers = false;
  CustomerSideOptions customers;
};

class PeerHost {
 public:
  PeerHost();
  ~PeerHost();
  PeerHost(const PeerHost&) = delete;
  PeerHost& operator=(const PeerHost&) = delete;

  // False with a log line when a port cannot be bound or the certificate
  // cannot be made; nothing is left running then.
  bool Start(const PeerOptions& options);
  // Idempotent; joins every thread it started.
  void Stop();

  int rest_port() const;
  int media_port() const;
  int ws_port() const;
  int update_port() const;
  // PEM of the certificate the media server presents; the client trusts it
  // through its ca_file setting.
  std::filesystem::path ca_file() const;
  std::filesystem::path data_dir() const;
  // "/lumora" prefix of the media server, e.g. "https://127.0.0.1:4431/lumora".
  std::string media_base_url() const;

  // Puts bytes on the media server under a relative address ("/files/x.pdf"),
  // for customers to send. False for an address the media server would not
  // serve (hidden or parent names) or a file that cannot be written.
  bool PublishMedia(const std::string& address, const std::string& bytes);

  // Points the client's settings at this host: host, ports, the signing
  // text it checks and the certificate to trust.
  void ApplyTo(ui::ServiceSettings* settings) const;

  PeerState& state();
  // The chat websocket and the update host, for tests to script. They
  // accept the tokens the sign-in hands out.
  ChatSocketServer& chat_socket();
  PeerUpdateHost& update_host();
  // Null unless started with demo customers.
  CustomerSide* customer_side();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace peer
