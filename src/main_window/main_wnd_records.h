#pragma once
// Small records the main window keeps per session while it lives; none of
// them is stored.

#include <string>
#include <vector>

#include "chat_content/rich_edit_draft.h"

namespace ui {

// The ids of messages a session received while its chat was not open, in
// arrival order; the unread badge shows how many.
struct UnreadList {
  std::wstring sessionId;
  std::vector<std::string> msgIds;  // UTF-8
};

// What the input box held when the agent left a chat, with the row's
// preview at that moment; a session may have more than one.
struct DraftEntry {
  std::wstring sessionId;
  Draft draft;                // the input box, element by element
  std::wstring savedPreview;  // the row's "strDes" when the draft was saved
};

// The chat a message was written in, fixed when the agent sends it.
struct BoundChat {
  std::wstring id;
  int mapId = 0;
  // Already handed to another agent when the send was bound.
  bool handedOver = false;
};

}  // namespace ui
