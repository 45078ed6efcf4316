#pragma once
// The main window's record of one customer session (or of the agent's own
// contact entry). The contact table stores part of it.

#include <cstdint>
#include <string>

namespace ui {

struct SessionInfo {
  std::wstring Id;
  std::wstring nickname;
  std::wstring account;
  // Stored in the contact table's "Remarks" column; shown instead of the
  // nickname when not empty.
  std::wstring remark;
  std::wstring headPath;
  std::wstring avatarFile;
  bool IsChat = false;
  bool IsAllChat = false;
  bool IsTop = false;
  bool IsReceive = true;
  bool IsSilence = false;
  bool IsBlack = false;
  // 1 while the customer is assigned to this agent, 3 for the agent's own
  // entry, 6 for sessions whose messages carry no receipt mark.
  int isTwoWay = 0;
  int mapId = 0;
  int Role = -1;
  std::wstring preview;
  std::wstring lastTime;
  std::wstring lastDate;
  std::int64_t lastMsgTime = 0;
  std::int64_t shownTime = 0;
  int listIndex = -1;
};

}  // namespace ui
