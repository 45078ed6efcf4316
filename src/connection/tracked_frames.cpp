#include "connection/tracked_frames.h"

#include <algorithm>
#include <utility>

#include "connection/tcp_send_progress.h"

namespace ui {

std::shared_ptr<TrackedFrames::Group> TrackedFrames::Add(Told told) {
  auto group = std::make_shared<Group>();
  group->told_ = std::move(told);
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return nullptr;
  groups_.push_back(group);
  return group;
}

void TrackedFrames::Sent(Group& group, std::weak_ptr<void> link) {
  group.sent_ = true;
  group.link_ = std::move(link);
}

bool TrackedFrames::Look(const OpenSocket& open_socket) {
  std::vector<std::shared_ptr<Group>> groups;
  {
    std::lock_guard<std::mutex> guard(lock_);
    groups = groups_;
  }
  bool waiting = false;
  for (const std::shared_ptr<Group>& group : groups) {
    // Its send is still on its way to the network thread.
    if (!group->sent_) continue;
    // A write that fails closes its connection before the library lets go
    // of the frame, so a frame let go on an open link was written whole.
    const int fd = open_socket(group->link_);
    if (fd < 0) {
      Tell(group, false);
      continue;
    }
    if (!group->released->load()) {
      waiting = true;
      continue;
    }
    if (!group->written_known_) {
      net::SendProgress progress;
      const net::SendProgressRead read = net::ReadSendProgress(fd, &progress);
      if (read == net::SendProgressRead::kChanging) {
        waiting = true;
        continue;
      }
      if (read == net::SendProgressRead::kUnknown) {
        // A socket that cannot tell: written is all there is to know.
        Tell(group, true);
        continue;
      }
      // What was written by now ends at or after the group's last frame.
      group->written_known_ = true;
      group->written_ = progress.written;
    }
    std::uint64_t acknowledged = 0;
    if (!net::ReadAcknowledged(fd, &acknowledged) || acknowledged >= group->written_) {
      Tell(group, true);
    } else {
      waiting = true;
    }
  }
  return waiting;
}

void TrackedFrames::Tell(const std::shared_ptr<Group>& group, bool left) {
  Told told;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = std::find(groups_.begin(), groups_.end(), group);
    if (found == groups_.end()) return;
    groups_.erase(found);
    told = std::move(group->told_);
  }
  if (told) told(left);
}

void TrackedFrames::Close() {
  std::vector<std::shared_ptr<Group>> left_over;
  {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
    left_over = groups_;
  }
  for (const std::shared_ptr<Group>& group : left_over) Tell(group, false);
}

}  // namespace ui
