#pragma once
// Groups of frames sent together on the chat link, each told once how it
// ended: left, once the receiving host has acknowledged every byte up to
// its last frame (what it acknowledged is that host's to deliver, while a
// frame merely written to the socket is lost with this process if its
// socket ends with unread data waiting), or lost, when its link ended
// first. A group's frames leave in order, so its last frame tells for all.
//
// Any thread adds a group; the network thread marks it sent and looks at
// the groups; Close tells the rest lost.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ui {

class TrackedFrames {
 public:
  using Told = std::function<void(bool left)>;
  // The socket of a link while it is open; -1 once it is not.
  using OpenSocket = std::function<int(const std::weak_ptr<void>& link)>;

  class Group {
   public:
    // Set by whichever thread lets go of the group's last frame: the
    // library once it has written it, or the end of its connection.
    std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);

   private:
    friend class TrackedFrames;
    Told told_;
    // Network thread only: the link it went on, and the position in that
    // socket's stream the receiving host must acknowledge.
    bool sent_ = false;
    std::weak_ptr<void> link_;
    bool written_known_ = false;
    std::uint64_t written_ = 0;
  };

  // Any thread: a group to send; null once Close has begun.
  std::shared_ptr<Group> Add(Told told);
  // Network thread: its frames were handed to the link, the last one
  // letting go of `released` once written.
  static void Sent(Group& group, std::weak_ptr<void> link);
  // Network thread: tells the groups whose end is known; true while some
  // are still on their way.
  bool Look(const OpenSocket& open_socket);
  // Tells the group once; nothing when it was told already.
  void Tell(const std::shared_ptr<Group>& group, bool left);
  // Tells every group not told yet lost; no group is added after it. Once
  // the network thread has ended.
  void Close();

 private:
  std::mutex lock_;
  bool closed_ = false;
  // Not told yet, oldest first.
  std::vector<std::shared_ptr<Group>> groups_;
};

}  // namespace ui
