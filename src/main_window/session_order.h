#pragma once
// The order of the main window's session list and the lookups over it.
// The sorts move whole records, so a pointer taken into the list before a
// sort names whatever session sits in that place afterwards: look sessions
// up again by id.

#include <list>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/session_info.h"
#include "main_window/message_info.h"

namespace ui {

// Shown in at least one list: pinned, chatting or in the all-chats group.
bool IsListedSession(const SessionInfo& session);

// The first session with this id; null when there is none.
SessionInfo* FindSession(std::vector<SessionInfo>& sessions, const std::wstring& id);
const SessionInfo* FindSession(const std::vector<SessionInfo>& sessions, const std::wstring& id);
// The first login record whose uid is the UTF-8 form of user_id.
LoginData* FindLoginRecord(std::vector<LoginData>& records, const std::wstring& user_id);
MessageInfo* FindRecentMessage(std::list<MessageInfo>& messages, const std::wstring& msg_id);

// Numbers the listed sessions from 0 (the others get -1) and sorts the
// places from the first to the last listed session, newest message first.
void SortSessions(std::vector<SessionInfo>& sessions);
// Sorts the places first..last (inclusive), narrowed to chatting sessions
// at both ends, newest first. Records swap whole, list index included.
// Equal times keep no particular order.
void QuickSortSessions(std::vector<SessionInfo>& sessions, int first, int last);
// The second ordering, over chatting sessions only, whose list indexes the
// caller has numbered increasing: records move without their list index.
// Does nothing while no session row has been made (made_rows <= 0).
void SortListedSessions(std::vector<SessionInfo>& sessions, int first, int last, int made_rows);
// Pinned sessions to the front in their relative order, then the chatting
// sessions numbered 0, 1, 2... in the new order.
void MoveTopSessionsFirst(std::vector<SessionInfo>& sessions);

}  // namespace ui
