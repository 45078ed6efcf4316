#pragma once
// The wire kinds of chat envelopes (`messageType`) and the stored kinds of
// chat records (`msgType`), with the mapping between them.

namespace MessageType {
constexpr int kStartUp = 1;
constexpr int kPicture = 3;
constexpr int kFile = 4;
constexpr int kVoice = 16;
constexpr int kCard = 28;
constexpr int kVideo = 30;
constexpr int kWithdraw = 32;
constexpr int kReadReceipt = 33;
constexpr int kText = 34;
constexpr int kCustomerAssigned = 801;
constexpr int kOrderCard = 803;
constexpr int kServerAck = 998;
constexpr int kClientReceipt = 999;
}  // namespace MessageType

namespace MsgType {
constexpr int kNone = -1;
constexpr int kText = 0;
constexpr int kPicture = 1;
constexpr int kGif = 2;
constexpr int kVoice = 3;
constexpr int kVideo = 4;
constexpr int kFile = 5;
constexpr int kOrderCard = 8;
constexpr int kCard = 10;
constexpr int kRecalled = 101;
}  // namespace MsgType

// Kinds whose line goes to the chat websocket; every other kind is written
// and dropped.
bool IsHandedOver(int message_type);
// Kinds a received envelope is dispatched to a handler for.
bool HasReceiveHandler(int message_type);
// Kinds that become a chat record on receipt; they need a message id and
// decimal sender and addressee ids.
bool IsStoredChatKind(int message_type);
// The stored kind of a received wire kind (a picture as 1; the GIF test
// needs the local name), or MsgType::kNone when nothing is stored.
int ReceivedMsgType(int message_type);
