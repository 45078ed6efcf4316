/*
 * Runs the local service host: one Impl owns the shared PeerState, the REST and media servers,
 * their listeners, the chat socket, the update host and the optional demo customers. Start picks
 * or makes a data folder and writes the demo media under its media subfolder. It then creates the
 * TLS context and starts REST, TLS media, chat and updates in that order, stopping all of them if
 * one fails. Ports and settings are read from the running servers, and each port accessor gives 0
 * while the host is stopped.
 */
#include "peer/peer_host.h"

#include <stdlib.h>

#include <system_error>

#include "core/service_settings.h"
#include "framework/base/logger.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_demo_media.h"
#include "peer/peer_listener.h"
#include "peer/peer_media_server.h"
#include "peer/peer_rest_service.h"
#include "peer/peer_stream.h"
#include "peer/peer_tls.h"
#include "peer/peer_update_host.h"

namespace peer {

struct PeerHost::Impl {
  PeerState state;
  PeerOptions options;
  std::string sign_text;
  std::filesystem::path data_dir;
  // Set only when the folder came from mkdtemp; only then does the destructor delete it, so a
  // folder the caller named is left in place.
  bool own_data_dir = false;
  TlsContext tls;
  std::unique_ptr<RestService> rest;
  std::unique_ptr<MediaServer> media;
  Listener rest_listener;
  Listener media_listener;
  ChatSocketServer chat;
  PeerUpdateHost updates;
  std::unique_ptr<CustomerSide> customers;
  bool running = false;

  void StopAll() {
    // The customers send on the chat socket's links: they go first.
    if (customers) customers->Stop();
    rest_listener.Stop();
    media_listener.Stop();
    chat.Stop();
    updates.Stop();
  }

  ~Impl() {
    if (own_data_dir) {
      std::error_code error;
      std::filesystem::remove_all(data_dir, error);
    }
  }
};

PeerHost::PeerHost() : impl_(std::make_unique<Impl>()) {}

// Stop does nothing when the host is not running.
PeerHost::~PeerHost() { Stop(); }

bool PeerHost::Start(const PeerOptions& options) {
  Impl& d = *impl_;
  // A second Start without Stop is refused rather than restarting.
  if (d.running) {
    QLOG_WAR("peer", L"host: already running");
    return false;
  }
  d.options = options;
  // A given data_dir wins; otherwise a temporary folder from an earlier Start is reused, and a new
  // one is made only the first time.
  if (!options.data_dir.empty()) {
    d.data_dir = options.data_dir;
  } else if (d.data_dir.empty()) {
    std::error_code error;
    std::string pattern = (std::filesystem::temp_directory_path(error) / "orv-peer-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      QLOG_ERR("peer", L"host: cannot make a data folder under {0}") << pattern;
      return false;
    }
    d.data_dir = pattern;
    d.own_data_dir = true;
  }
  std::filesystem::path media_root = d.data_dir / "media";
  std::error_code error;
  std::filesystem::create_directories(media_root, error);
  if (error) {
    QLOG_ERR("peer", L"host: cannot make {0}") << media_root.string();
    return false;
  }
  // An empty sign_text falls back to the default ServiceSettings value; ApplyTo hands the same
  // text to the client.
  d.sign_text = options.sign_text.empty() ? ui::ServiceSettings().sign_text : options.sign_text;
  d.rest = std::make_unique<RestService>(d.state, d.sign_text, media_root);
  d.media = std::make_unique<MediaServer>(d.state, media_root);
  // The demo content and the CA file must exist before any listener opens; a failure here returns
  // false with nothing started.
  if (!d.media->WriteDemoPictures() || !d.media->WriteDemoFiles() || !WriteDemoMedia(media_root) || !d.tls.Create(d.data_dir / "peer_ca.pem")) return false;

  bool ok = d.rest_listener.Start(
      options.bind_address, options.rest_port,
      [this](int fd) {
        SocketStream stream(fd);
        impl_->rest->Serve(stream, impl_->rest_listener);
      },
      "rest");
  ok = ok && d.media_listener.Start(
                 options.bind_address, options.media_port,
                 [this](int fd) {
                   // Media connections are TLS; a null stream from Accept is not served.
                   std::unique_ptr<Stream> stream = impl_->tls.Accept(fd);
                   if (stream) impl_->media->Serve(*stream, impl_->media_listener);
                 },
                 "media");
  PeerState* state = &d.state;
  // Any token passes when the state does not check auth; otherwise only a token that maps to an
  // agent passes. The pointer stays valid because state is declared before chat and so outlives
  // it.
  d.chat.SetTokenCheck([state](const std::string& token) {
    return !state->CheckAuth() || state->AgentByToken(token).has_value();
  });
  // The && chain skips the later servers after a failure; StopAll then stops whichever ones did
  // start.
  ok = ok && d.chat.Start(options.ws_port, options.bind_address);
  ok = ok && d.updates.Start(options.bind_address, options.update_port);
  if (!ok) {
    d.StopAll();
    return false;
  }
  // Uses the port actually bound, known only once the listener has started.
  d.state.SetMediaBase("https://127.0.0.1:" + std::to_string(d.media_listener.port()) + "/lumora");
  // Customers from a previous run are dropped before new ones are made.
  d.customers.reset();
  if (options.demo_customers) {
    d.customers = std::make_unique<CustomerSide>(d.state, d.chat, options.customers);
    d.customers->Start();
  }
  d.running = true;
  QLOG_APP("peer", L"host: rest on {0}, media on {1}, chat on {2}, updates on {3}")
      << d.rest_listener.port() << d.media_listener.port() << d.chat.port() << d.updates.port();
  return true;
}

void PeerHost::Stop() {
  Impl& d = *impl_;
  if (!d.running) return;
  d.StopAll();
  d.running = false;
}

int PeerHost::rest_port() const { return impl_->running ? impl_->rest_listener.port() : 0; }
int PeerHost::media_port() const { return impl_->running ? impl_->media_listener.port() : 0; }
int PeerHost::ws_port() const { return impl_->running ? impl_->chat.port() : 0; }
int PeerHost::update_port() const { return impl_->running ? impl_->updates.port() : 0; }
std::filesystem::path PeerHost::ca_file() const { return impl_->tls.ca_file(); }
std::filesystem::path PeerHost::data_dir() const { return impl_->data_dir; }

// Built from media_port(), so its port reads 0 while the host is stopped.
std::string PeerHost::media_base_url() const {
  return "https://127.0.0.1:" + std::to_string(media_port()) + "/lumora";
}

// Points a client's settings at this host on loopback; call it after Start, since the ports read 0
// while stopped.
void PeerHost::ApplyTo(ui::ServiceSettings* settings) const {
  settings->service_host = "127.0.0.1";
  settings->agreement_host = "127.0.0.1";
  settings->update_host = "127.0.0.1";
  settings->rest_port = rest_port();
  settings->media_port = media_port();
  settings->ws_port = ws_port();
  settings->update_port = update_port();
  settings->sign_text = impl_->sign_text;
  settings->ca_file = ca_file().string();
}

PeerState& PeerHost::state() { return impl_->state; }
ChatSocketServer& PeerHost::chat_socket() { return impl_->chat; }
PeerUpdateHost& PeerHost::update_host() { return impl_->updates; }
// Null unless the last Start ran with demo_customers.
CustomerSide* PeerHost::customer_side() { return impl_->customers.get(); }

}  // namespace peer
