#include "messaging/incoming_envelope.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "core/service_settings.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "messaging/message_id.h"
#include "messaging/message_type.h"
#include "messaging/received_json.h"

namespace pt = boost::property_tree;

namespace {

constexpr char kLogSource[] = "incoming_envelope";

// In place: the envelope is not copied when it has no CR, as nearly none has.
void NormaliseLineEnds(std::string& text) {
  if (text.find('\r') == std::string::npos) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      text[out++] = '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      text[out++] = text[i];
    }
  }
  text.resize(out);
}

// Member lookup by exact key, never as a dotted path: a key with a "." in it
// is a key, not a path.
const pt::ptree* Member(const pt::ptree& tree, const std::string& key) {
  auto found = tree.find(key);
  return found == tree.not_found() ? nullptr : &found->second;
}

int ReadInt(const Json::Value& tree, const std::string& key) {
  long long value = ReadWholeNumber(tree, key, 0);
  // A wrapped value could turn into a real kind.
  return value < INT_MIN || value > INT_MAX ? 0 : static_cast<int>(value);
}

// Ids come from the other side; a log line carries no more than this of one.
std::string ForLog(const std::string& id) { return id.size() > 64 ? id.substr(0, 64) + "..." : id; }

}  // namespace

long long ReadWholeNumber(const pt::ptree& tree, const std::string& key, long long fallback) {
  const pt::ptree* member = Member(tree, key);
  if (!member || !member->empty()) return fallback;
  const std::string& text = member->data();
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE) return fallback;
  while (*end == ' ' || *end == '\t' || *end == '\n') ++end;
  if (end != begin + text.size()) return fallback;
  return value;
}

std::string ReadText(const pt::ptree& tree, const std::string& key) {
  const pt::ptree* member = Member(tree, key);
  if (!member || !member->empty()) return std::string();
  return member->data();
}

namespace {

std::size_t SettingsLimit() {
  const std::uint64_t limit = ui::ServiceSettings::Instance().envelope_limit;
  return limit > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(limit);
}

}  // namespace

IncomingEnvelope ReadIncomingEnvelope(const std::wstring& text) { return ReadIncomingEnvelope(text, SettingsLimit()); }

IncomingEnvelope ReadIncomingEnvelope(const std::string& utf8) { return ReadIncomingEnvelope(utf8, SettingsLimit()); }

namespace {

// The five routing keys of a parsed envelope, and its verdict.
void ReadRoutingKeys(IncomingEnvelope& in) {
  in.messageType = ReadInt(in.tree, "messageType");
  in.fromType = ReadInt(in.tree, "fromType");
  in.msgId = ReadText(in.tree, "msgId");
  in.fromId = ReadText(in.tree, "fromId");
  in.destId = ReadText(in.tree, "destId");

  if (IsStoredChatKind(in.messageType)) {
    // An empty id would be stored once and then refuse every later message
    // as its duplicate.
    if (in.msgId.empty()) {
      in.verdict = IncomingVerdict::kNoMsgId;
      QLOG_WAR(kLogSource, L"envelope skipped: kind {0} without msgId") << in.messageType;
      return;
    }
    // Ids without digits read as 0, and replies would go there.
    if (!IsDecimalId(in.fromId) || !IsDecimalId(in.destId)) {
      in.verdict = IncomingVerdict::kBadId;
      QLOG_WAR(kLogSource, L"envelope skipped: kind {0} msgId {1} with ids that are not decimal")
          << in.messageType << ForLog(in.msgId);
      return;
    }
  } else if (!HasReceiveHandler(in.messageType)) {
    QLOG_APP(kLogSource, L"envelope of unknown kind {0} (msgId {1})") << in.messageType << ForLog(in.msgId);
  }
  in.verdict = IncomingVerdict::kDispatch;
}

IncomingEnvelope TooLarge(std::size_t size, std::size_t size_limit) {
  IncomingEnvelope in;
  in.verdict = IncomingVerdict::kTooLarge;
  QLOG_WAR(kLogSource, L"envelope skipped: {0} bytes, over {1}") << size << size_limit;
  return in;
}

// Reads a text the reader may change: line ends are mended in place.
IncomingEnvelope ReadOwnedEnvelope(std::string utf8, std::size_t size_limit) {
  IncomingEnvelope in;
  if (utf8.empty()) return in;
  if (utf8.size() > size_limit) return TooLarge(utf8.size(), size_limit);
  const std::size_t size = utf8.size();
  NormaliseLineEnds(utf8);
  if (!ParseReceivedJson(utf8, &in.tree) || !IsJsonObject(in.tree)) {
    in.tree = Json::Value();
    in.verdict = IncomingVerdict::kNotJson;
    QLOG_WAR(kLogSource, L"envelope skipped: not a JSON object ({0} bytes)") << size;
    return in;
  }
  ReadRoutingKeys(in);
  return in;
}

}  // namespace

IncomingEnvelope ReadIncomingEnvelope(const std::wstring& text, std::size_t size_limit) {
  // A wide text of n characters is at least n UTF-8 bytes: an oversized one
  // is refused before it is converted.
  if (text.size() > size_limit) {
    IncomingEnvelope skipped;
    skipped.verdict = IncomingVerdict::kTooLarge;
    QLOG_WAR(kLogSource, L"envelope skipped: over {0} bytes") << size_limit;
    return skipped;
  }
  return ReadOwnedEnvelope(nbase::UTF16ToUTF8(text), size_limit);
}

IncomingEnvelope ReadIncomingEnvelope(const std::string& utf8, std::size_t size_limit) {
  // An oversized text is refused before it is copied.
  if (utf8.size() > size_limit) return TooLarge(utf8.size(), size_limit);
  return ReadOwnedEnvelope(utf8, size_limit);
}
