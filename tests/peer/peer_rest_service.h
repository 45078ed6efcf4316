#pragma once
// The REST side of the local service host: every operation the client
// calls under "/lumora", the upload, and the faults tests script.

#include <filesystem>
#include <string>

#include "peer/peer_http_message.h"
#include "peer/peer_state.h"
#include "peer/peer_upload_store.h"

namespace peer {

class Listener;
class Stream;

class RestService {
 public:
  RestService(PeerState& state, std::string sign_text, std::filesystem::path media_root);

  // Serves one connection: one request, one reply, then the caller closes.
  void Serve(Stream& stream, Listener& listener);

  // The reply for a request as the service would give it, faults aside.
  HttpAnswer Answer(const SeenRequest& request);

 private:
  // The agent the request's token names; nullopt (and *reply set) when the
  // request may not go on.
  std::optional<PeerAgent> Authorize(const SeenRequest& request, bool needs_mcode, HttpAnswer* reply);

  HttpAnswer Login(const SeenRequest& request);
  HttpAnswer VerCheck();
  HttpAnswer SetUserStatus(const SeenRequest& request, const PeerAgent& agent);
  HttpAnswer KfSwitch(const SeenRequest& request);
  HttpAnswer GetMsgs(const SeenRequest& request);
  HttpAnswer GetGoods();
  HttpAnswer GetOrderInChat(const SeenRequest& request);
  HttpAnswer GetUserOrders(const SeenRequest& request);
  HttpAnswer GetUserList(const PeerAgent& caller);
  HttpAnswer Upload(const SeenRequest& request);

  PeerState& state_;
  std::string sign_text_;
  UploadStore uploads_;
};

}  // namespace peer
