/*
 * Sorts wire kinds into overlapping sets for the send and receive paths. IsStoredChatKind is
 * derived from ReceivedMsgType, so a wire kind is stored exactly when it maps to a stored kind
 * other than kNone. HasReceiveHandler adds the four notice kinds to those stored kinds.
 */
#include "messaging/message_type.h"

bool IsHandedOver(int message_type) {
  switch (message_type) {
    case MessageType::kPicture:
    case MessageType::kFile:
    case MessageType::kVoice:
    case MessageType::kCard:
    case MessageType::kVideo:
    case MessageType::kReadReceipt:
    case MessageType::kText:
    case MessageType::kOrderCard:
      return true;
    default:
      return false;
  }
}

bool HasReceiveHandler(int message_type) {
  switch (message_type) {
    case MessageType::kWithdraw:
    case MessageType::kReadReceipt:
    case MessageType::kCustomerAssigned:
    case MessageType::kServerAck:
      return true;
    default:
      // Every stored chat kind gets a handler, so a new case in ReceivedMsgType also makes that
      // kind dispatched and subject to the msgId and decimal-id checks on receipt.
      return IsStoredChatKind(message_type);
  }
}

bool IsStoredChatKind(int message_type) {
  return ReceivedMsgType(message_type) != MsgType::kNone;
}

int ReceivedMsgType(int message_type) {
  switch (message_type) {
    case MessageType::kText:
      return MsgType::kText;
    case MessageType::kPicture:
      return MsgType::kPicture;
    case MessageType::kVoice:
      return MsgType::kVoice;
    case MessageType::kVideo:
      return MsgType::kVideo;
    case MessageType::kFile:
      return MsgType::kFile;
    case MessageType::kOrderCard:
      return MsgType::kOrderCard;
    default:
      return MsgType::kNone;
  }
}
