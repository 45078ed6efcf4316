#pragma once
// Groups of frames sent together on the chat link, each told once which of
// its frames the service acknowledged: an acknowledgement (998) naming the
// frame's "msgId" is the service's own word that it has the frame. Bytes
// written to the socket, or taken by the service host's kernel, are not:
// when the link is reset, what the service had not read yet is dropped.
//
// A group is told once every frame has its acknowledgement; once the link
// it went on ends (the rest may or may not have reached the service); or
// once the service has let `wait` pass without acknowledging any more of
// the oldest group's frames. The wait runs for the oldest group only, from
// when it became the oldest or last had a frame acknowledged: the service
// reads in order, so a group is not given up for the time it spent behind
// another, nor while a slow service is still working through it; and a
// missing acknowledgement holds no group but its own.
//
// Any thread adds a group; the network thread sends it, hands in the
// acknowledgements, ends links and expires; Close tells the rest lost.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "connection/websocket_client.h"

namespace ui {

class TrackedFrames {
 public:
  using Clock = std::chrono::steady_clock;
  using Told = WebsocketClient::FramesTold;

  class Group {
   private:
    friend class TrackedFrames;
    Told told_;
    std::vector<std::string> msg_ids_;
    std::vector<bool> acknowledged_;
    std::size_t waiting_ = 0;
    // Set once its frames were handed to a link (network thread).
    bool sent_ = false;
    std::weak_ptr<void> link_;
    // When its wait began: once it was sent and no sent group before it
    // was still waiting, and again at each acknowledgement after that.
    std::optional<Clock::time_point> wait_began_;
  };

  explicit TrackedFrames(std::chrono::milliseconds wait) : wait_(wait) {}

  // Any thread: a group of frames with these ids, in the order they are
  // sent; null once Close has begun. A frame without an id can never be
  // acknowledged.
  std::shared_ptr<Group> Add(std::vector<std::string> msg_ids, Told told);
  // Network thread: the group's frames were handed to `link`. A group
  // with nothing to wait for is told at once.
  void Sent(const std::shared_ptr<Group>& group, std::weak_ptr<void> link, Clock::time_point now);
  // Network thread: the service acknowledged the frame of this id.
  void Acknowledged(const std::string& msg_id, Clock::time_point now);
  // Whether any frame waits for its acknowledgement: received texts need
  // not be read for it otherwise. Any thread.
  [[nodiscard]] bool Awaiting() const { return awaited_.load() > 0; }
  // Network thread: the link ended; its groups are told.
  void LinkEnded(const std::weak_ptr<void>& link, Clock::time_point now);
  // Tells the group, not sent or sent, that its link ended.
  void Lost(const std::shared_ptr<Group>& group, Clock::time_point now);
  // Network thread: gives up the oldest groups whose wait has passed. The
  // next moment one may, if any group waits.
  std::optional<Clock::time_point> Expire(Clock::time_point now);
  // Tells every group not told yet lost; no group is added after it. Once
  // the network thread has ended.
  void Close();

 private:
  // Takes the group out and starts the wait of the one that is oldest
  // then; the group's outcome, to be told outside the lock. Lock held.
  Told TakeOut(const std::shared_ptr<Group>& group, Clock::time_point now);
  void StartOldestWait(Clock::time_point now);
  static void TellOutside(Told told, const std::shared_ptr<Group>& group, bool link_ended);

  const std::chrono::milliseconds wait_;
  std::mutex lock_;
  bool closed_ = false;
  // Not told yet, in the order they were added.
  std::vector<std::shared_ptr<Group>> groups_;
  // Each awaited frame's group and place in it.
  struct Place {
    std::weak_ptr<Group> group;
    std::size_t index = 0;
  };
  std::unordered_map<std::string, Place> awaited_ids_;
  std::atomic<std::size_t> awaited_{0};
};

}  // namespace ui
