#pragma once
// Messages a test or the host's console has a customer send at once: every
// kind the client receives, with the service's own envelope, plus the
// history the service hands out for an assignment.

#include <string>
#include <vector>

#include "peer/peer_state.h"

namespace peer {

struct CustomerPush {
  // 3 picture, 4 file, 16 voice, 30 video, 32 withdraw, 33 read receipt,
  // 34 text, 801 assignment, 803 order card.
  int kind = 34;
  std::string customer_id;  // empty: the first demo customer
  std::string msg_id;       // empty: a fresh id
  std::string text;         // 34: the text; empty: a demo line
  // 33: the agent's messages read; 32: the withdrawn message (first id).
  std::vector<std::string> ids;
  // 3, 4, 16, 30: a relative media address; empty: one the media server
  // holds (voice and video: the first demo clip or video, with its length).
  std::string address;
  std::string file_name;    // 4: the name the customer gives; empty: the demo file's
  std::string file_size;    // 4: empty: the demo file's size text
  bool lower_case_withdraw_key = false;  // 32: "msgid" in place of "msgId"
};

// The envelope line of a push from `customer` to `agent`, stamped now.
std::string CustomerPushLine(const CustomerPush& push, const PeerCustomer& customer, const PeerAgent& agent,
                             const std::vector<PeerOrder>& orders);

// True for the kinds that are chat messages kept in the customer's history.
bool IsHistoryKind(int kind);

// A conversation holding one message of every kind both ways (texts,
// pictures the media server holds, a file, a voice clip, a video, an order
// card), for getMsgs after an assignment. Ids are "e<customer>-<n>".
std::vector<PeerHistoryMessage> DemoHistoryOfEveryKind(const PeerCustomer& customer, const PeerAgent& agent,
                                                       const std::vector<PeerOrder>& orders);

}  // namespace peer
