#pragma once
// Texts received on the chat client's network thread, waiting for the UI
// thread. One window notice is outstanding at most while texts wait: the
// push that finds the queue "armed" notifies and disarms it; a pop that
// leaves texts behind makes the consumer owe the next notice; the pop that
// empties the queue re-arms it. Every step runs under one lock, so a text
// pushed between a pop and its re-arming can never wait unannounced. The
// network thread may hold a push's notice until its read is handled; a
// consumer that pops meanwhile takes the notice over.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ui {

class ReceiveQueue {
 public:
  // Called under the queue lock; it must only post, never call back into the queue.
  using Notify = std::function<void()>;

  ReceiveQueue() = default;
  ReceiveQueue(const ReceiveQueue&) = delete;
  ReceiveQueue& operator=(const ReceiveQueue&) = delete;

  // The process-wide queue of the chat client; never destroyed.
  static ReceiveQueue& Instance();

  // Identifies one receiver of the notices, for ClearNotify.
  using ReceiverId = std::uint64_t;

  // Replaces the receiver of the notices (null: none). Texts already
  // waiting are announced to a new receiver at once.
  ReceiverId SetNotify(Notify notify);
  // Ends the notices of that receiver only: one that has been replaced
  // since (another chat client on the same queue) keeps its own.
  void ClearNotify(ReceiverId receiver);

  // Network thread: queue the text as the newest; notify when armed.
  void Push(std::wstring text);
  // Network thread: as Push, but the notice a push owes is held back; true
  // when this push disarmed the queue, and the caller must then call
  // AnnounceHeld once the texts that came together are in (one notice per
  // read, not per text). Until then the held notice counts as outstanding.
  bool PushHeld(std::wstring text);
  // Posts the held notice, unless the consumer took over meanwhile (a pop
  // re-armed the queue or made the consumer owe the notice) or a new
  // receiver was told of the texts when it was set.
  void AnnounceHeld();
  // UI thread: the oldest text, or "" when empty. Re-arms the notice when
  // the queue is (or has just become) empty; otherwise the caller owes the
  // next notice and pays it with NotifyIfOwed after handling the text.
  std::wstring Pop();
  // UI thread: every text waiting, oldest first, appended to `into`; the
  // queue is empty and re-armed after it and nothing is owed, so one
  // notice takes a whole burst and the next push announces itself.
  void PopAll(std::deque<std::wstring>& into);
  // UI thread, after handling a popped text: posts the next notice when the
  // last pop left texts behind. Returns whether it posted. Deciding on the
  // pop's own outcome (not on the queue's size now) keeps a concurrent push
  // from producing a second outstanding notice.
  bool NotifyIfOwed();

  // UI thread: a handled text, given back so that the next push lets go of
  // its memory on the network thread, whose allocator it came from (freed
  // here, every text would wait for that allocator's lock while the network
  // thread works). Past kGivenBackBytes waiting, a text is let go at once.
  void GiveBack(std::wstring text);
  static constexpr std::size_t kGivenBackBytes = 4 * 1024 * 1024;
  // Bytes of the texts given back that wait for the next push.
  [[nodiscard]] std::size_t GivenBackBytes() const;

  [[nodiscard]] std::size_t Size() const;
  [[nodiscard]] bool Armed() const;
  // Notices posted so far, for tests and benchmarks.
  [[nodiscard]] std::uint64_t NoticesPosted() const;

 private:
  // Under the lock.
  void TakeGivenBack(std::vector<std::wstring>& into);

  mutable std::mutex lock_;
  std::deque<std::wstring> texts_;
  std::vector<std::wstring> given_back_;
  std::size_t given_back_bytes_ = 0;
  Notify notify_;
  ReceiverId receiver_ = 0;
  bool armed_ = true;
  bool owed_ = false;
  bool held_ = false;
  std::uint64_t notices_ = 0;
};

// Pushes into the process-wide queue.
void PushReceiveQueue(std::wstring text);

}  // namespace ui
