#pragma once
// An agent's chat link to the local service host, as bare as a test needs:
// it opens with a token, sends text frames as they are given, and keeps what
// the host sent, the acknowledgements apart from the rest.

#include <json/json.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "framework/base/sanitizer_slowdown.h"

namespace peertest {

class AgentLink {
 public:
  AgentLink();
  ~AgentLink();
  AgentLink(const AgentLink&) = delete;
  AgentLink& operator=(const AgentLink&) = delete;

  // Connects to ws://127.0.0.1:port/im?token=...; false when it is not open
  // within a few seconds.
  bool Open(int port, const std::string& token);
  void Send(const std::string& text);
  // Normal closing handshake; waits until the link is down.
  void Close();

  // Envelopes other than acknowledgements, in arrival order, parsed.
  std::vector<Json::Value> Envelopes() const;
  std::size_t Count() const;
  // The msgIds the host acknowledged.
  std::vector<std::string> Acked() const;
  // Waits until `count` envelopes have come; false at the deadline.
  // The default limit only ends a hang.
  bool WaitForCount(std::size_t count,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30 * nbase::kSanitizerSlowdown)) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Parses a JSON text; a null value when it is not JSON.
Json::Value ParseJson(const std::string& text);

// A chat line as the client writes it: numbers for the ids, the content
// written as the client's pretty writer leaves it.
std::string ClientLine(int kind, const std::string& msg_id, const std::string& agent_id,
                       const std::string& customer_id, const std::string& content_json);

}  // namespace peertest
