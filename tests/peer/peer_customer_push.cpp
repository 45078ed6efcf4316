/*
 * Builds the envelope lines a scripted customer sends and the demo conversation served after an
 * assignment. CustomerPushLine fills a common head (customer to agent, from_type 1) and picks the
 * envelope builder by kind, substituting demo media, files, orders or lines for any field the push
 * leaves empty. DemoHistoryOfEveryKind writes the same kinds as stored history records whose
 * content is compact JSON. Both share the helpers here, so a pushed message and the history name
 * the same media and size texts.
 */
#include "peer/peer_customer_push.h"

#include <json/json.h>

#include <chrono>
#include <cstdio>

#include "peer/peer_chat_envelope.h"
#include "peer/peer_demo_data.h"
#include "peer/peer_demo_media.h"

namespace peer {

namespace {

// Formats a byte count as kilobytes with two decimals: 2048 bytes gives "2.00KB", 1536 gives
// "1.50KB".
std::string SizeText(std::size_t bytes) {
  char size[32];
  std::snprintf(size, sizeof size, "%.2fKB", static_cast<double>(bytes) / 1024.0);
  // The host may run under any locale; the service writes a point.
  for (char& c : size) {
    if (c == ',') c = '.';
  }
  return size;
}

// The first demo picture whose address starts with "/images/goods/"; empty when there is none.
std::string FirstGoodsPicture() {
  for (const DemoPicture& picture : DemoPictures()) {
    if (picture.address.rfind("/images/goods/", 0) == 0) return picture.address;
  }
  return {};
}

// Uses only the customer's first order and that order's first goods item; a customer without
// orders gets a default card, and an order without goods gives an empty title and image.
OrderCard CardOf(const std::vector<PeerOrder>& orders, const std::string& customer_id) {
  OrderCard card;
  for (const PeerOrder& order : orders) {
    if (order.customer_id != customer_id) continue;
    card.title = order.goods.empty() ? std::string() : order.goods.front().title;
    card.order_no = order.order_no;
    card.image = order.goods.empty() ? std::string() : order.goods.front().images;
    card.status = std::to_string(order.order_status);
    card.amount = order.order_amount;
    break;
  }
  return card;
}

// What a voice or video push names by default: demo media the media
// server serves, with their true lengths.
DemoVoiceClip DefaultVoice() { return DemoVoiceClips().front(); }
DemoVideo DefaultVideo() { return DemoVideos().front(); }

// A customer's own address gets the lengths a phone would round to.
constexpr int kOtherVoiceSeconds = 7;
constexpr std::int64_t kOtherVideoMs = 3000;

// Compact single-line output, with non-ASCII characters written as UTF-8 rather than escaped.
std::string Write(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = true;
  return Json::writeString(builder, value);
}

}  // namespace

// Voice counts as a history kind here although agents' voice clips are not answered; withdraw,
// read receipt and assignment are never kept.
bool IsHistoryKind(int kind) {
  return kind == kKindText || kind == kKindPicture || kind == kKindFile || kind == kKindVoice ||
         kind == kKindVideo || kind == kKindOrderCard;
}

// msg_id is used as given; CustomerSide::Push fills an empty one before calling, so every link
// gets the same id.
std::string CustomerPushLine(const CustomerPush& push, const PeerCustomer& customer, const PeerAgent& agent,
                             const std::vector<PeerOrder>& orders) {
  EnvelopeHead head;
  head.msg_id = push.msg_id;
  head.from_id = customer.user_id;
  head.dest_id = agent.user_id;
  head.from_type = 1;
  const std::string& name = customer.nickname;
  const std::string& avatar = customer.avatar;
  switch (push.kind) {
    case kKindPicture:
      // An empty address falls back to the first goods picture, which is itself empty when the
      // demo set has none.
      return PictureEnvelope(head, push.address.empty() ? FirstGoodsPicture() : push.address, name, avatar);
    case kKindFile: {
      // Each field falls back to the first demo file on its own, so a custom name can go out with
      // the demo size and address.
      const DemoFile demo = DemoFiles().front();
      return FileEnvelope(head, push.file_name.empty() ? demo.name : push.file_name,
                          push.file_size.empty() ? SizeText(demo.bytes.size()) : push.file_size,
                          push.address.empty() ? demo.address : push.address, name, avatar);
    }
    case kKindVoice: {
      // A custom voice address has no known length, so it is sent as kOtherVoiceSeconds.
      if (!push.address.empty()) return VoiceEnvelope(head, push.address, kOtherVoiceSeconds, name, avatar);
      const DemoVoiceClip clip = DefaultVoice();
      return VoiceEnvelope(head, clip.address, clip.seconds, name, avatar);
    }
    case kKindVideo: {
      const DemoVideo video = DefaultVideo();
      if (!push.address.empty()) {
        // A custom video still carries the demo video's cover address.
        return VideoEnvelope(head, push.address, kOtherVideoMs, video.cover_address, name, avatar);
      }
      return VideoEnvelope(head, video.address, video.length_ms, video.cover_address, name, avatar);
    }
    case kKindWithdraw:
      // Only the first id is withdrawn; with none the envelope names an empty id.
      return WithdrawEnvelope(head, push.ids.empty() ? std::string() : push.ids.front(),
                              push.lower_case_withdraw_key);
    case kKindReadReceipt:
      return ReadReceiptEnvelope(head, push.ids);
    case kKindCustomerAssigned:
      return CustomerAssignedEnvelope(head, customer.user_id, agent.user_id);
    case kKindOrderCard:
      return OrderCardEnvelope(head, CardOf(orders, customer.user_id), name, avatar);
    // Kind 34 and any kind not listed above become a text; an empty text takes the first demo
    // customer line.
    default: {
      const std::vector<std::string> lines = DemoCustomerLines();
      return TextEnvelope(head, push.text.empty() ? lines.front() : push.text, name, avatar);
    }
  }
}

std::vector<PeerHistoryMessage> DemoHistoryOfEveryKind(const PeerCustomer& customer, const PeerAgent& agent,
                                                       const std::vector<PeerOrder>& orders) {
  struct Item {
    // Direction 1 marks the customer and 2 the agent, as in the records CustomerSide keeps.
    int direction;  // 1: the customer
    int kind;
    Json::Value content;
  };
  const DemoFile file = DemoFiles().front();
  const OrderCard card = CardOf(orders, customer.user_id);
  auto text = [](const char* words) {
    Json::Value c;
    c["msgString"] = words;
    return c;
  };
  Json::Value picture;
  picture["fileUrl"] = FirstGoodsPicture();
  picture["msgString"] = "[图片]";
  Json::Value file_content;
  file_content["fileName"] = file.name;
  file_content["fileSize"] = SizeText(file.bytes.size());
  file_content["fileUrl"] = file.address;
  const DemoVoiceClip clip = DefaultVoice();
  const DemoVideo demo_video = DefaultVideo();
  Json::Value voice;
  voice["url"] = clip.address;
  voice["userVoiceTime"] = std::to_string(clip.seconds);
  Json::Value video;
  video["vedioUrl"] = demo_video.address;
  video["vedioSize"] = std::to_string(demo_video.length_ms);
  video["getVedioBitmapUrl"] = demo_video.cover_address;
  Json::Value order;
  order["goodTitle"] = card.title;
  order["orderNo"] = card.order_no;
  order["goodImg"] = card.image;
  order["orderStatus"] = card.status;
  order["orderAmount"] = card.amount;
  order["msgString"] = "[订单]";
  // The first two items are a customer greeting and an agent reply; both pictures share one
  // content, as do both order cards.
  const Item items[] = {
      {1, kKindText, text("你好，在吗？")},
      {2, kKindText, text("您好，请问有什么可以帮您？")},
      {1, kKindPicture, picture},
      {2, kKindPicture, picture},
      {1, kKindFile, file_content},
      {1, kKindVoice, voice},
      {1, kKindVideo, video},
      {2, kKindOrderCard, order},
      {1, kKindOrderCard, order},
  };
  std::vector<PeerHistoryMessage> history;
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  int index = 0;
  for (const Item& item : items) {
    // Copied, so the sender name and icon set below do not leak into the shared picture or order
    // content.
    Json::Value content = item.content;
    const bool from_customer = item.direction == 1;
    content["fromName"] = from_customer ? customer.nickname : agent.nickname;
    content["imageIconUrl"] = from_customer ? customer.avatar : agent.avatar;
    PeerHistoryMessage message;
    message.direction = item.direction;
    message.customer_id = customer.user_id;
    // For customer "u1" the ids run "eu1-0" to "eu1-8".
    message.msg_id = "e" + customer.user_id + "-" + std::to_string(index);
    message.content = Write(content);
    message.msg_type = item.kind;
    // Oldest first, one minute apart: with nine items the first is nine minutes before now and the
    // last one minute before.
    message.create_time = now - (static_cast<std::int64_t>(std::size(items)) - index) * 60000;
    history.push_back(std::move(message));
    ++index;
  }
  return history;
}

}  // namespace peer
