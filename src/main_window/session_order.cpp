#include "main_window/session_order.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "framework/base/string_util.h"

namespace ui {

namespace {

// Times compare as unsigned numbers: a negative time from a broken record
// counts as the latest, as it always has.
std::uint64_t TimeOf(const SessionInfo& session) { return static_cast<std::uint64_t>(session.lastMsgTime); }

// Every field but the list index, which stays with the place.
void MoveKeepingIndex(SessionInfo& to, SessionInfo&& from) {
  int index = to.listIndex;
  to = std::move(from);
  to.listIndex = index;
}

// One partition step of the quick sort over [first, last], already
// narrowed. all_equal says every time in the range is the same, which
// makes the partition loop a known no-op. Returns the pivot's final place;
// right_all_equal tells the same of the range after it.
int Partition(std::vector<SessionInfo>& s, int first, int last, bool all_equal, bool& right_all_equal) {
  int middle = first + (last - first) / 2;
  std::swap(s[middle], s[last]);
  const std::uint64_t pivot = TimeOf(s[last]);
  int store = first;
  bool equal = true;
  if (!all_equal) {
    for (int p = first; p < last; ++p) {
      const std::uint64_t time = TimeOf(s[p]);
      if (time > pivot) {
        // A record swapped with itself stays as it is: skip the copying.
        if (p != store) std::swap(s[p], s[store]);
        ++store;
      }
      if (time != pivot) equal = false;
    }
  }
  std::swap(s[store], s[last]);
  right_all_equal = all_equal || equal;
  return store;
}

void QuickSortRange(std::vector<SessionInfo>& s, int first, int last, bool all_equal) {
  // The smaller side is sorted by a call and the larger one by the next
  // turn of the loop, so the depth stays logarithmic even when every time
  // is equal (a fresh database has all times 0). The two sides never
  // overlap, so the order they are sorted in does not change the result.
  while (first < last) {
    while (first <= last && !s[first].IsChat) ++first;
    while (last >= first && !s[last].IsChat) --last;
    if (first >= last) return;
    bool right_all_equal = false;
    const int store = Partition(s, first, last, all_equal, right_all_equal);
    const int left_first = first, left_last = store - 1;
    const int right_first = store + 1, right_last = last;
    if (left_last - left_first < right_last - right_first) {
      QuickSortRange(s, left_first, left_last, false);
      first = right_first;
      last = right_last;
      all_equal = right_all_equal;
    } else {
      QuickSortRange(s, right_first, right_last, right_all_equal);
      first = left_first;
      last = left_last;
      all_equal = false;
    }
  }
}

int PreviousChatting(const std::vector<SessionInfo>& s, int place) {
  do {
    --place;
  } while (place > 0 && !s[place].IsChat);
  return place;
}

int NextChatting(const std::vector<SessionInfo>& s, int place) {
  const int size = static_cast<int>(s.size());
  do {
    ++place;
  } while (place < size - 1 && !s[place].IsChat);
  return place;
}

}  // namespace

bool IsListedSession(const SessionInfo& session) { return session.IsTop || session.IsChat || session.IsAllChat; }

SessionInfo* FindSession(std::vector<SessionInfo>& sessions, const std::wstring& id) {
  for (SessionInfo& session : sessions) {
    if (session.Id == id) return &session;
  }
  return nullptr;
}

const SessionInfo* FindSession(const std::vector<SessionInfo>& sessions, const std::wstring& id) {
  return FindSession(const_cast<std::vector<SessionInfo>&>(sessions), id);
}

LoginData* FindLoginRecord(std::vector<LoginData>& records, const std::wstring& user_id) {
  const std::string uid = nbase::UTF16ToUTF8(user_id);
  for (LoginData& record : records) {
    if (record.uid == uid) return &record;
  }
  return nullptr;
}

MessageInfo* FindRecentMessage(std::list<MessageInfo>& messages, const std::wstring& msg_id) {
  for (MessageInfo& message : messages) {
    if (message.MsgId == msg_id) return &message;
  }
  return nullptr;
}

void SortSessions(std::vector<SessionInfo>& sessions) {
  if (sessions.empty()) return;
  int counter = 0;
  int first = -1, last = -1;
  for (int i = 0; i < static_cast<int>(sessions.size()); ++i) {
    SessionInfo& session = sessions[i];
    if (IsListedSession(session)) {
      session.listIndex = counter++;
      if (first < 0) first = i;
      last = i;
    } else {
      session.listIndex = -1;
    }
  }
  if (first < 0 || first >= last) return;
  QuickSortSessions(sessions, first, last);
}

void QuickSortSessions(std::vector<SessionInfo>& sessions, int first, int last) {
  if (first < 0 || last >= static_cast<int>(sessions.size())) return;
  QuickSortRange(sessions, first, last, false);
}

void SortListedSessions(std::vector<SessionInfo>& s, int first, int last, int made_rows) {
  if (made_rows <= 0) return;
  if (first < 0 || last >= static_cast<int>(s.size())) return;
  // As in the quick sort, the smaller side is a call and the larger one the
  // next turn of the loop.
  while (first < last) {
    while (!s[first].IsChat) {
      ++first;
      if (first >= last) return;
    }
    while (!s[last].IsChat) {
      --last;
      if (last <= first) return;
    }
    if (s[first].listIndex >= s[last].listIndex) return;
    SessionInfo pivot = s[first];
    const std::uint64_t pivot_time = TimeOf(pivot);
    int left = first, right = last;
    while (s[left].listIndex < s[right].listIndex) {
      while (s[left].listIndex < s[right].listIndex && TimeOf(s[right]) <= pivot_time) {
        right = PreviousChatting(s, right);
      }
      if (s[left].listIndex < s[right].listIndex) MoveKeepingIndex(s[left], SessionInfo(s[right]));
      while (s[left].listIndex < s[right].listIndex && TimeOf(s[left]) >= pivot_time) {
        left = NextChatting(s, left);
      }
      if (s[left].listIndex < s[right].listIndex) MoveKeepingIndex(s[right], SessionInfo(s[left]));
    }
    MoveKeepingIndex(s[left], std::move(pivot));
    const int middle = left;
    if (middle == first) {
      first = middle + 1;
    } else if (middle == last) {
      last = middle - 1;
    } else if (middle - first < last - middle) {
      SortListedSessions(s, first, middle - 1, made_rows);
      first = middle + 1;
    } else {
      SortListedSessions(s, middle + 1, last, made_rows);
      last = middle - 1;
    }
  }
}

void MoveTopSessionsFirst(std::vector<SessionInfo>& sessions) {
  if (sessions.empty()) return;
  const std::wstring first_id = sessions.front().Id;
  auto begin = sessions.begin();
  for (int place = static_cast<int>(sessions.size()) - 1; place >= 0;) {
    const bool is_first = sessions[place].Id == first_id;
    if (sessions[place].IsTop) {
      // The place now holds the session that stood before the moved one.
      std::rotate(begin, begin + place, begin + place + 1);
    } else {
      --place;
    }
    if (is_first) break;
  }
  int counter = 0;
  for (SessionInfo& session : sessions) {
    if (session.IsChat) session.listIndex = counter++;
  }
}

}  // namespace ui
