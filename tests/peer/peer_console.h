#pragma once
// Commands typed into the service host's console, each making a customer
// send something to the agents signed in:
//   text C words...          a text (C: a customer id, or "-" for the first)
//   picture C [address]      a picture the media server holds
//   file C [address [name]]  a file
//   voice C [address]        a voice clip
//   video C [address]        a video
//   order C                  an order card of the customer's first order
//   withdraw C ID [msgid]    a withdraw notice ("msgid" spells the key so)
//   read C ID[,ID...]        a read receipt of the agent's messages
//   assign C                 a history of every kind, then the assignment
//   raw TEXT...              a text as it is, JSON or not
//   again                    the last line sent, once more
//   help

#include <string>

namespace peer {

class CustomerSide;
class PeerState;

class PeerConsole {
 public:
  PeerConsole(PeerState& state, CustomerSide& customers) : state_(state), customers_(customers) {}
  // Runs one command line; the answer to print (one line, no line end).
  std::string Run(const std::string& line);

 private:
  PeerState& state_;
  CustomerSide& customers_;
  std::string last_line_;
};

}  // namespace peer
