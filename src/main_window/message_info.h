#pragma once
// What a chat bubble is built from: one message as the open chat shows it.
// Bubbles keep a pointer to the record they were filled from, so the chat's
// records live in a container whose elements never move (a list).

#include <cstdint>
#include <string>

#include "framework/ui/shared_text.h"

namespace ui {

struct MessageInfo {
  // The sender's picture: every message of theirs holds the one copy.
  SharedText headImage;
  std::wstring senderName;
  std::wstring Date;  // as stored with the record, "YY-MM-DD"
  std::wstring Time;  // "HH:MM"
  // Text with face codes and markers, or the JSON of a picture, voice,
  // video, file or card message.
  std::wstring content;
  std::wstring partnerName;
  std::wstring fromId;
  // A bubble is named after it; lookups compare it exactly.
  std::wstring MsgId;
  int msgType = 0;
  // Sent by the signed-in agent: the bubble stands on the right.
  bool isOwn = true;
  bool isAllChat = false;
  bool isRead = false;
  // Sent no more than five minutes before the record was made.
  bool isRecent = false;
  // The bubble of an own message shows the read label.
  bool receipt = true;
  // Running number in the open chat's list.
  int seq = 0;
  std::int64_t timeStamp = 0;  // milliseconds since 1970
};

}  // namespace ui
