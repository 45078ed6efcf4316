#pragma once
// The replies of a transfer: the shop's agents offered as targets, and the
// service's answer to the hand-over itself.

#include <string>
#include <vector>

// One entry of the agent list, as the reply gives it (UTF-8).
struct ListedAgent {
  std::string userId;
  std::string nickName;
  std::string avatar;
};

// The agents of a reply whose "code" is 1, in reply order (missing texts
// empty; entries that are no objects skipped). False with no agents for an
// unreadable reply or another code.
bool ReadAgentList(const std::wstring& reply, std::vector<ListedAgent>* agents);

// True when the service took the hand-over ("code" 1). Otherwise message
// gets the service's "msg", or a text of our own when it gave none.
bool ReadSwitchReply(const std::wstring& reply, std::wstring* message);
