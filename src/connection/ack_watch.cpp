#include "connection/ack_watch.h"

#include <json/json.h>

#include <condition_variable>
#include <mutex>
#include <unordered_set>
#include <utility>

#include "framework/base/string_util.h"
#include "framework/base/trace.h"

namespace ui {

namespace {

constexpr int kAckMessageType = 998;
const char kMsgIdKey[] = "msgId";
const char kMessageTypeKey[] = "messageType";
const char kContentKey[] = "content";

bool ParseJson(const std::string& text, Json::Value* root) {
  // A reader per thread: parsing runs on the UI thread (sends) and the
  // network thread (receipts) at once.
  thread_local std::unique_ptr<Json::CharReader> reader = [] {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // "7B 0A " is not an envelope, even though it starts with a number.
    builder["failIfExtra"] = true;
    return std::unique_ptr<Json::CharReader>(builder.newCharReader());
  }();
  try {
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), root, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

// The acknowledgements of the wire contract, for an owner that reads no
// other word.
bool ReadWireAcknowledgement(const std::wstring& received_text, std::vector<std::string>* msg_ids) {
  bool is_ack = false;
  std::string msg_id;
  if (!AckWatch::ReadAckId(nbase::UTF16ToUTF8(received_text), &is_ack, &msg_id)) return false;
  if (is_ack) msg_ids->push_back(std::move(msg_id));
  return true;
}

}  // namespace

struct AckWatch::State {
  std::mutex lock;
  // Ids sent and not yet acknowledged. A resent id keeps its entry; the
  // first of its watches to expire while the entry stands ends it, and the
  // later ones find nothing.
  std::unordered_set<std::string> pending;
  // Those whose watch gave up, for the client's life.
  std::unordered_set<std::string> gave_up;
  MarkResend mark_resend;
  TimedOut timed_out;
  ReadDelivered read_delivered = ReadWireAcknowledgement;
  bool stopped = false;
  // Expiries marking and notifying outside the lock; Stop() waits for them.
  int in_flight = 0;
  std::condition_variable idle;
};

AckWatch::AckWatch(std::chrono::milliseconds wait, Schedule schedule)
    : wait_(wait), schedule_(std::move(schedule)), state_(std::make_shared<State>()) {}

AckWatch::~AckWatch() { Stop(); }

void AckWatch::SetMarkResend(MarkResend mark_resend) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->mark_resend = std::move(mark_resend);
}

void AckWatch::SetTimedOut(TimedOut timed_out) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->timed_out = std::move(timed_out);
}

void AckWatch::SetReadDelivered(ReadDelivered read_delivered) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->read_delivered = std::move(read_delivered);
}

bool AckWatch::ReadSentId(const std::string& sent_text, std::string* msg_id) {
  Json::Value root;
  if (!ParseJson(sent_text, &root)) return false;
  msg_id->clear();
  if (root.isObject()) {
    const Json::Value& id = root[kMsgIdKey];
    if (id.isString()) *msg_id = id.asString();
  }
  return true;
}

bool AckWatch::ReadAckId(const std::string& received_text, bool* is_ack, std::string* msg_id) {
  *is_ack = false;
  msg_id->clear();
  Json::Value root;
  if (!ParseJson(received_text, &root)) return false;
  if (!root.isObject()) return true;
  const Json::Value& type = root[kMessageTypeKey];
  const int message_type = type.isInt() ? type.asInt() : 0;
  // Only a string holding JSON acknowledges; an object content counts as empty.
  const Json::Value& content = root[kContentKey];
  std::string content_text = content.isString() ? content.asString() : std::string();
  if (!content_text.empty()) {
    Json::Value inner;
    if (!ParseJson(content_text, &inner)) return false;
    if (inner.isObject() && inner[kMsgIdKey].isString()) *msg_id = inner[kMsgIdKey].asString();
  }
  *is_ack = message_type == kAckMessageType;
  return true;
}

bool AckWatch::Register(const std::string& sent_text) {
  std::string msg_id;
  if (!ReadSentId(sent_text, &msg_id)) {
    nbase::Trace("Failed to parse message ID");
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->stopped) return false;
    state_->pending.insert(msg_id);
  }
  std::weak_ptr<State> weak_state = state_;
  schedule_(wait_, [weak_state, msg_id] { Expire(weak_state, msg_id); });
  return true;
}

bool AckWatch::Acknowledge(const std::wstring& received_text) {
  ReadDelivered read_delivered;
  {
    std::lock_guard<std::mutex> guard(state_->lock);
    // With no message waiting no text can end a watch: it is not read (a
    // chat that only receives is spared a second parse of every text),
    // unless traces want unreadable texts reported.
    if (state_->pending.empty() && !nbase::TraceSink::Instance().IsEnabled()) return true;
    read_delivered = state_->read_delivered;
  }
  std::vector<std::string> delivered;
  if (!read_delivered(received_text, &delivered)) {
    nbase::Trace("Failed to parse received message");
    return false;
  }
  if (delivered.empty()) return true;
  std::lock_guard<std::mutex> guard(state_->lock);
  for (const std::string& msg_id : delivered) state_->pending.erase(msg_id);
  return true;
}

void AckWatch::Expire(const std::weak_ptr<State>& weak_state, const std::string& msg_id) {
  std::shared_ptr<State> state = weak_state.lock();
  if (!state) return;
  MarkResend mark_resend;
  TimedOut timed_out;
  {
    std::lock_guard<std::mutex> guard(state->lock);
    if (state->stopped) return;
    // Taking the entry out under the lock is what makes the mark happen
    // at most once, however many expiries of the id run.
    auto entry = state->pending.find(msg_id);
    if (entry == state->pending.end()) return;
    state->pending.erase(entry);
    state->gave_up.insert(msg_id);
    mark_resend = state->mark_resend;
    timed_out = state->timed_out;
    ++state->in_flight;
  }
  // The write may wait for the database's busy time-out: a Send on the UI
  // thread must not wait with it for the lock.
  if (mark_resend) mark_resend(msg_id);
  if (timed_out) timed_out(msg_id);
  std::lock_guard<std::mutex> guard(state->lock);
  if (--state->in_flight == 0) state->idle.notify_all();
}

void AckWatch::Stop() {
  std::unique_lock<std::mutex> guard(state_->lock);
  state_->stopped = true;
  state_->pending.clear();
  // Once Stop returns nothing may touch the database: let a mark under way end.
  state_->idle.wait(guard, [this] { return state_->in_flight == 0; });
}

std::size_t AckWatch::PendingCount() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->pending.size();
}

bool AckWatch::GaveUp(const std::string& msg_id) const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->gave_up.count(msg_id) != 0;
}

}  // namespace ui
