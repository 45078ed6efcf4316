#pragma once
// The last few chat pages the user database read, kept with the change
// mark of the connection they were read at: a chat window opened again, or
// paged back over pages read before, gets them without the statement (a
// read transaction, its locks on the file, and building every record
// again). A page is given only while the mark stands, that is while
// nothing was written through the connection since, so it is what the
// statement would read now. Not thread-safe: used under the lock the
// connection's statements run under.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"

namespace ui {

class RecordPageMemo {
 public:
  // Enough for the pages a chat window and the history window show, and a
  // few chats switched between.
  static constexpr std::size_t kPages = 8;

  struct Page {
    std::string agent;
    std::string peer;
    // The key the page was read below, and the key below it.
    RecordPageKey from;
    RecordPageKey next;
    // Oldest first.
    std::vector<RecordRow> rows;
  };

  // The page of the chat of agent and peer below from, read while the
  // connection's change mark was mark; null when none is kept for it.
  const Page* Find(const std::string& agent, const std::string& peer, const RecordPageKey& from,
                   std::uint64_t mark) const;
  // Keeps a page read at mark; pages read at another mark go, and the
  // oldest kept page makes room when all places are taken.
  void Keep(Page page, std::uint64_t mark);
  void Clear();

 private:
  std::array<Page, kPages> pages_;
  std::size_t kept_ = 0;
  // Where the next page goes once every place is taken.
  std::size_t next_ = 0;
  std::uint64_t mark_ = 0;
};

}  // namespace ui
