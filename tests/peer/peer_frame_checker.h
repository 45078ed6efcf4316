#pragma once
// Checks the raw text frames a client sends on the chat link against the
// envelope format the service expects, byte by byte where the format is
// fixed: the key order, plain decimal numbers, the message id's UUID form,
// the constant fields, and each kind's content (its keys, their order, the
// content's one-line layout, values that must be there). Each deviation is
// one line of text naming the frame; a frame that matches gives none.

#include <string>
#include <vector>

namespace peer {

class ClientFrameChecker {
 public:
  // The agent the frames must come from; empty: any decimal id.
  explicit ClientFrameChecker(std::string agent_id = {}) : agent_id_(std::move(agent_id)) {}

  // Deviations of one frame; `index` names it in the lines.
  std::vector<std::string> Check(const std::string& frame, std::size_t index = 0) const;
  // Deviations of a whole exchange, in order: every frame's, and message
  // ids used by more than one frame.
  std::vector<std::string> CheckAll(const std::vector<std::string>& frames) const;

 private:
  std::string agent_id_;
};

// One line per deviation, for a test's failure message.
std::string JoinDeviations(const std::vector<std::string>& deviations);

}  // namespace peer
