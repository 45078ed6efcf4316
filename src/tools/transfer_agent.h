#pragma once
// An agent of the shop offered as the target of a transfer.

#include <string>

struct TransferAgent {
  std::wstring userId;
  std::wstring nickName;
  // The agent's local head picture; empty when the avatar address is.
  std::wstring avatarPath;
};
