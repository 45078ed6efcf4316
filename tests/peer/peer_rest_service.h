#pragma once
// The REST side of the local service host: every operation the client
// calls under "/lumora", the upload, and the faults tests script.

#include <filesystem>
#include <string>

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

  struct Reply {
    int status = 200;
    std::string body;
  };
  // The reply for a request as the service would give it, faults aside.
  Reply Answer(const SeenRequest& request);

 private:
  bool PlayFault(const ScriptedFault& fault, const SeenRequest& request, Stream& stream, Listener& listener);
  // The agent the request's token names; nullopt (and *reply set) when the
  // request may not go on.
  std::optional<PeerAgent> Authorize(const SeenRequest& request, bool needs_mcode, Reply* reply);

  Reply Login(const SeenRequest& request);
  Reply VerCheck();
  Reply SetUserStatus(const SeenRequest& request, const PeerAgent& agent);
  Reply KfSwitch(const SeenRequest& request);
  Reply GetMsgs(const SeenRequest& request);
  Reply GetGoods();
  Reply GetOrderInChat(const SeenRequest& request);
  Reply GetUserOrders(const SeenRequest& request);
  Reply GetUserList();
  Reply Upload(const SeenRequest& request);

  PeerState& state_;
  std::string sign_text_;
  UploadStore uploads_;
};

}  // namespace peer
