/*
 * Holds up to kPages pages in a fixed array, filled in order and then overwritten as a ring. Every
 * page shares the single mark_, so a new mark empties the memo before the page is stored.
 */
#include "core/record_page_memo.h"

#include <utility>

namespace ui {

const RecordPageMemo::Page* RecordPageMemo::Find(const std::string& agent, const std::string& peer,
                                                 const RecordPageKey& from, std::uint64_t mark) const {
  // A stale mark misses without searching; Keep, not Find, drops the stale pages.
  if (mark != mark_) return nullptr;
  for (std::size_t i = 0; i < kept_; ++i) {
    const Page& page = pages_[i];
    if (page.from.timeStamp == from.timeStamp && page.from.rowid == from.rowid && page.peer == peer &&
        page.agent == agent) {
      return &page;
    }
  }
  return nullptr;
}

// The returned pointer from Find points into pages_, so a later Keep or Clear can overwrite what
// it shows.
void RecordPageMemo::Keep(Page page, std::uint64_t mark) {
  if (mark != mark_) {
    Clear();
    mark_ = mark;
  }
  if (kept_ < kPages) {
    pages_[kept_++] = std::move(page);
    return;
  }
  // next_ starts at 0 once all slots are full, and slot 0 holds the oldest page. For example, the
  // ninth page replaces slot 0 and the tenth replaces slot 1.
  pages_[next_] = std::move(page);
  next_ = (next_ + 1) % kPages;
}

void RecordPageMemo::Clear() {
  // Assigning empty pages frees the rows' memory now, not when the slot is reused.
  for (std::size_t i = 0; i < kept_; ++i) pages_[i] = Page();
  kept_ = 0;
  next_ = 0;
}

}  // namespace ui
