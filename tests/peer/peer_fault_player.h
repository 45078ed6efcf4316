#pragma once
// Sends a server's answer the way a scripted fault says: cut, chunked,
// late, trickled, replaced, or not at all.

#include "peer/peer_http_message.h"
#include "peer/peer_state.h"

namespace peer {

class Listener;
class Stream;

// `answer` is what the server would have sent; `fault` may be kNone.
// Waits go through the listener so that Stop() ends them; trickles are
// counted in state.
void SendAnswer(const HttpAnswer& answer, const ScriptedFault& fault, Stream& stream, Listener& listener,
                PeerState& state);

}  // namespace peer
