#pragma once
// Envelopes the local service host pushes on the chat websocket, in the
// service's format: one JSON line whose "content" is a string holding the
// kind's own JSON.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace peer {

// Ordered content members, all written as JSON strings.
using ContentFields = std::vector<std::pair<std::string, std::string>>;

struct EnvelopeHead {
  std::string msg_id;   // empty: a fresh id
  std::string from_id;  // the customer for customer messages
  std::string dest_id;  // the agent for customer messages
  int from_type = 1;
  std::int64_t send_time = 0;     // 0: now
  std::int64_t receive_time = 0;  // 0: now
};

// message types of the service
constexpr int kKindPicture = 3;
constexpr int kKindFile = 4;
constexpr int kKindVoice = 16;
constexpr int kKindVideo = 30;
constexpr int kKindWithdraw = 32;
constexpr int kKindReadReceipt = 33;
constexpr int kKindText = 34;
constexpr int kKindCustomerAssigned = 801;
constexpr int kKindOrderCard = 803;
constexpr int kKindAck = 998;

// "content" is the given text as it is (it is escaped into the line).
std::string MakeEnvelope(int message_type, const EnvelopeHead& head, const std::string& content_text);
// "content" is the JSON object of the fields.
std::string MakeEnvelope(int message_type, const EnvelopeHead& head, const ContentFields& content);
std::string ContentJson(const ContentFields& content);
std::string NewMessageId();

std::string TextEnvelope(const EnvelopeHead& head, const std::string& text, const std::string& from_name,
                         const std::string& avatar);
std::string PictureEnvelope(const EnvelopeHead& head, const std::string& file_url, const std::string& from_name,
                            const std::string& avatar);
std::string FileEnvelope(const EnvelopeHead& head, const std::string& file_name, const std::string& file_size,
                         const std::string& file_url, const std::string& from_name, const std::string& avatar);
std::string VoiceEnvelope(const EnvelopeHead& head, const std::string& url, int seconds,
                          const std::string& from_name, const std::string& avatar);
std::string VideoEnvelope(const EnvelopeHead& head, const std::string& video_url, std::int64_t length_ms,
                          const std::string& thumbnail_url, const std::string& from_name, const std::string& avatar);
struct OrderCard {
  std::string title, order_no, image, status, amount;
};
std::string OrderCardEnvelope(const EnvelopeHead& head, const OrderCard& card, const std::string& from_name,
                              const std::string& avatar);
// Tells the agent (dest_id) that the customer read the message.
std::string ReadReceiptEnvelope(const EnvelopeHead& head, const std::string& read_msg_id);
// One receipt naming several messages.
std::string ReadReceiptEnvelope(const EnvelopeHead& head, const std::vector<std::string>& read_msg_ids);
// The customer withdrew a message; the service names it under "msgId" or,
// from older apps, "msgid".
std::string WithdrawEnvelope(const EnvelopeHead& head, const std::string& withdrawn_msg_id,
                             bool lower_case_key = false);
std::string CustomerAssignedEnvelope(const EnvelopeHead& head, const std::string& customer_id,
                                     const std::string& agent_id);
// The service's acknowledgement of a client frame; fromType 3 so that
// the client sends no receipt for it.
std::string AckEnvelope(const std::string& acked_msg_id);

}  // namespace peer
