#pragma once
// Watches every sent chat text that carries a "msgId" for the service's
// word that it has the message: its acknowledgement (an envelope of message
// type 998 whose string "content" holds JSON naming that id) or, as the
// owner reads received texts, a read receipt naming it. A text with no such
// word when its wait ends gets its resend mark and one time-out notice.
//
// The wait runs on a timer the owner schedules (the chat client uses its
// network thread), not on a thread per message. Stop() ends every pending
// watch: once it returns, neither the resend mark nor the notice is called
// again, so the owner may close the user database right after it.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class AckWatch {
 public:
  // Runs `expire` once after `wait`, on any one thread; may drop it after
  // Stop(). Must not call back into the watch synchronously.
  using Schedule = std::function<void(std::chrono::milliseconds wait, std::function<void()> expire)>;
  // Marks the stored chat record for resending; false when it could not.
  using MarkResend = std::function<bool(const std::string& msg_id)>;
  // Tells the owner window; called after the mark, at most once per expiry.
  using TimedOut = std::function<void(const std::string& msg_id)>;
  // Which sent messages a received text says the service has (it
  // acknowledged them, the customer read them); false when the text cannot
  // be read.
  using ReadDelivered = std::function<bool(const std::wstring& received_text, std::vector<std::string>* msg_ids)>;

  static constexpr std::chrono::milliseconds kDefaultWait{5000};

  AckWatch(std::chrono::milliseconds wait, Schedule schedule);
  ~AckWatch();
  AckWatch(const AckWatch&) = delete;
  AckWatch& operator=(const AckWatch&) = delete;

  // Both are called on the expiring thread without the watch's lock held
  // (a Send never waits for a database write); Stop() waits for calls
  // under way. Neither may call Stop().
  void SetMarkResend(MarkResend mark_resend);
  void SetTimedOut(TimedOut timed_out);
  // The owner's reading of the service's word, by which it also takes marks
  // back: a watch must end on exactly what the owner takes as delivered.
  // Called on the thread that acknowledges. Without one, only the
  // acknowledgements of the wire contract (ReadAckId) end watches.
  void SetReadDelivered(ReadDelivered read_delivered);

  // Starts (or restarts) the watch of a sent text. A text that is not JSON
  // is traced and not watched (false); one without "msgId" is watched under
  // the empty id.
  bool Register(const std::string& sent_text);
  // Ends the watches of the messages a received text, as queued for the
  // owner, says the service has. Texts are read only while a message waits
  // (or traces are on); false when one could not be read.
  bool Acknowledge(const std::wstring& received_text);

  void Stop();
  [[nodiscard]] std::size_t PendingCount() const;
  // Whether the watch of the message gave up on it, so that its resend mark
  // may be stored: only then has a later word of the service a mark to take
  // back (every read receipt the agent sends is acknowledged too).
  [[nodiscard]] bool GaveUp(const std::string& msg_id) const;

  // The "msgId" of a sent envelope; false when the text is not JSON.
  static bool ReadSentId(const std::string& sent_text, std::string* msg_id);
  // Whether the text is an acknowledgement, and of which id; false when
  // the text or its string content is not JSON.
  static bool ReadAckId(const std::string& received_text, bool* is_ack, std::string* msg_id);

 private:
  struct State;
  static void Expire(const std::weak_ptr<State>& weak_state, const std::string& msg_id);

  std::chrono::milliseconds wait_;
  Schedule schedule_;
  std::shared_ptr<State> state_;
};

}  // namespace ui
