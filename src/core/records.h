#pragma once
// Rows of the local databases as the rest of the client passes them around.

#include <cstdint>
#include <limits>
#include <string>

namespace ui {

// One saved account of the login database (all texts UTF-8).
struct LoginData {
  std::string uid;
  std::string name;
  std::string username;
  // The lower-case hexadecimal MD5 digest that the sign-in sends, never the
  // password as typed: rows carrying anything else are refused.
  std::string password;
  std::string headpath;
  std::uint8_t mapid = 0;
  // Seconds since 1970 of the sign-in that wrote the row.
  std::int64_t timeStamp = 0;
};

// One chat record (all texts UTF-8).
struct RecordRow {
  std::string fromId;
  std::string fromName;
  std::string remake;
  std::string destId;
  std::string MsgId;
  std::string content;
  std::string Date;
  std::string Time;
  bool isRead = false;
  bool isSend = false;
  bool isResend = false;
  // Milliseconds since 1970.
  std::int64_t timeStamp = 0;
  int msgType = -1;
  // A customer's message an assignment's history stored, read as the
  // history stores every message, whose live copy has not come yet: kept
  // as isRead kReadAwaitingLiveCopy, which every reader takes for read.
  // Its live copy, or the agent seeing it in its chat, makes it unread.
  bool awaitsLiveCopy = false;
};

// The isRead column of a record that awaits its live copy.
inline constexpr int kReadAwaitingLiveCopy = 2;

// A message another sent the agent that the agent has not read yet (UTF-8).
struct UnreadRecord {
  std::string fromId;
  std::string MsgId;
};

// Where the next older page of a chat begins: below the oldest record of
// the pages read so far, by its time stamp and, among records of that
// millisecond, its place in the order they were stored. Records deleted or
// stored meanwhile move no page's beginning. A new key begins at the
// newest record.
struct RecordPageKey {
  std::int64_t timeStamp = std::numeric_limits<std::int64_t>::max();
  std::int64_t rowid = std::numeric_limits<std::int64_t>::max();
};

// A contact's chat flag as the day's start stores it: whether the session
// counts as a chat of today (UTF-8 id).
struct ChatFlag {
  std::string id;
  bool isChat = false;
};

// One automatic-reply rule; the keywords are one text separated by blanks.
struct AutoReplyRow {
  int id = 0;
  std::wstring keyword;
  std::wstring reply;
};

// One to-do item; (fid, id) identifies it, id counting one customer's items.
struct ToDoItem {
  int id = 0;
  std::wstring fid;
  std::wstring todoitem;
};

}  // namespace ui
