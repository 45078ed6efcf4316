/*
 * Tracks groups of sent frames until the service acknowledges each frame's msg id, the group's
 * link ends, the oldest group's wait runs out, or the tracker closes. The group's Told callback is
 * then called once with the group's per-frame acknowledged flags. Sent maps a group's ids to
 * positions in awaited_ids_, and Acknowledged marks them off. TakeOut removes a group under the
 * lock, and TellOutside calls its callback after the lock is released. Only the oldest sent group
 * has a running wait, and Expire returns that wait's deadline for the caller to time.
 */
#include "connection/tracked_frames.h"

#include <algorithm>
#include <utility>

namespace ui {

std::shared_ptr<TrackedFrames::Group> TrackedFrames::Add(std::vector<std::string> msg_ids, Told told) {
  // The group is filled in before locking; once Close has run, Add returns null and the callback
  // is never called.
  auto group = std::make_shared<Group>();
  group->told_ = std::move(told);
  group->acknowledged_.assign(msg_ids.size(), false);
  group->msg_ids_ = std::move(msg_ids);
  std::lock_guard<std::mutex> guard(lock_);
  if (closed_) return nullptr;
  groups_.push_back(group);
  return group;
}

void TrackedFrames::Sent(const std::shared_ptr<Group>& group, std::weak_ptr<void> link, Clock::time_point now) {
  Told told;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // A group already taken out (told, lost or closed) is ignored.
    if (std::find(groups_.begin(), groups_.end(), group) == groups_.end()) return;
    group->sent_ = true;
    group->link_ = std::move(link);
    for (std::size_t i = 0; i < group->msg_ids_.size(); ++i) {
      const std::string& msg_id = group->msg_ids_[i];
      // Ids are made anew for every frame; should one repeat, the later
      // frame is the one its acknowledgement tells of.
      if (msg_id.empty()) continue;
      // A repeated id is reassigned to this group; awaited_ counts distinct ids, so it rises only
      // for a new one.
      auto [place, added] = awaited_ids_.insert_or_assign(msg_id, Place{group, i});
      if (added) awaited_.fetch_add(1);
      ++group->waiting_;
    }
    // A group whose ids are all empty has nothing to wait for and is told at once, with every flag
    // false.
    if (group->waiting_ == 0) {
      told = TakeOut(group, now);
    } else {
      StartOldestWait(now);
    }
  }
  if (told) TellOutside(std::move(told), group, false);
}

void TrackedFrames::Acknowledged(const std::string& msg_id, Clock::time_point now) {
  std::shared_ptr<Group> group;
  Told told;
  {
    std::lock_guard<std::mutex> guard(lock_);
    auto found = awaited_ids_.find(msg_id);
    if (found == awaited_ids_.end()) return;
    const Place place = found->second;
    awaited_ids_.erase(found);
    awaited_.fetch_sub(1);
    group = place.group.lock();
    // The id's group may already be gone, in which case the lock fails and nothing is told.
    if (!group || group->acknowledged_[place.index]) return;
    group->acknowledged_[place.index] = true;
    if (--group->waiting_ > 0) {
      // Only the oldest group's wait runs: the service is working on it.
      if (group->wait_began_) group->wait_began_ = now;
      return;
    }
    told = TakeOut(group, now);
  }
  if (told) TellOutside(std::move(told), group, false);
}

void TrackedFrames::LinkEnded(const std::weak_ptr<void>& link, Clock::time_point now) {
  std::vector<std::shared_ptr<Group>> ended;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const std::shared_ptr<Group>& group : groups_) {
      // Compares by owner, so a link that has since expired still matches the groups sent on it.
      const bool same = !group->link_.owner_before(link) && !link.owner_before(group->link_);
      if (group->sent_ && same) ended.push_back(group);
    }
  }
  // Each group is lost outside the lock, and Lost rechecks membership, since another thread may
  // have taken the group out meanwhile.
  for (const std::shared_ptr<Group>& group : ended) Lost(group, now);
}

void TrackedFrames::Lost(const std::shared_ptr<Group>& group, Clock::time_point now) {
  Told told;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (std::find(groups_.begin(), groups_.end(), group) == groups_.end()) return;
    told = TakeOut(group, now);
  }
  TellOutside(std::move(told), group, true);
}

// Example: with wait_ 10 s and the oldest wait begun at t0, a call at t0+4 s returns t0+10 s; a
// call at t0+12 s tells that group, starts the next sent group's wait at now, and loops.
std::optional<TrackedFrames::Clock::time_point> TrackedFrames::Expire(Clock::time_point now) {
  for (;;) {
    std::shared_ptr<Group> oldest;
    Told told;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto first = std::find_if(groups_.begin(), groups_.end(), [](const auto& group) { return group->sent_; });
      if (first == groups_.end()) return std::nullopt;
      oldest = *first;
      // A sent group whose wait has not started begins waiting now.
      if (!oldest->wait_began_) oldest->wait_began_ = now;
      const Clock::time_point deadline = *oldest->wait_began_ + wait_;
      if (deadline > now) return deadline;
      told = TakeOut(oldest, now);
    }
    TellOutside(std::move(told), oldest, false);
  }
}

void TrackedFrames::Close() {
  std::vector<std::shared_ptr<Group>> left_over;
  {
    std::lock_guard<std::mutex> guard(lock_);
    closed_ = true;
    left_over = groups_;
  }
  // Every group left over is told with link_ended true.
  for (const std::shared_ptr<Group>& group : left_over) Lost(group, Clock::now());
}

TrackedFrames::Told TrackedFrames::TakeOut(const std::shared_ptr<Group>& group, Clock::time_point now) {
  // Callers check first that the group is still listed, so the erase always finds it.
  groups_.erase(std::find(groups_.begin(), groups_.end(), group));
  for (std::size_t i = 0; i < group->msg_ids_.size(); ++i) {
    if (group->acknowledged_[i]) continue;
    auto found = awaited_ids_.find(group->msg_ids_[i]);
    // Only entries still pointing at this group and index are removed; an id a later frame took
    // over stays with that frame.
    if (found == awaited_ids_.end() || found->second.group.lock() != group || found->second.index != i) continue;
    awaited_ids_.erase(found);
    awaited_.fetch_sub(1);
  }
  StartOldestWait(now);
  // Moving the callback out leaves the group's own callback empty, so it cannot be called a second
  // time.
  return std::move(group->told_);
}

void TrackedFrames::StartOldestWait(Clock::time_point now) {
  auto first = std::find_if(groups_.begin(), groups_.end(), [](const auto& group) { return group->sent_; });
  if (first != groups_.end() && !(*first)->wait_began_) (*first)->wait_began_ = now;
}

void TrackedFrames::TellOutside(Told told, const std::shared_ptr<Group>& group, bool link_ended) {
  if (!told) return;
  // Out of every list: nobody else touches the group any more.
  WebsocketClient::FramesOutcome outcome;
  // The flags move to the callback; the group has left every list, so they are not read again.
  outcome.acknowledged = std::move(group->acknowledged_);
  outcome.link_ended = link_ended;
  told(std::move(outcome));
}

}  // namespace ui
