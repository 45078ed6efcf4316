#pragma once
// The program's own window messages. Numbers count from WM_USER as the
// Win32 programs this client talks to and replaces did, so logs and traces
// read the same. All are posted, never sent; a payload travelling in
// wParam belongs to the receiver once the post succeeded. A heap payload's
// type is declared beside its message (DeclareMessagePayload), so that the
// kit frees the payload of a message whose window is gone by delivery.

#include <string>

#include "framework/ui/window.h"

namespace ui {

constexpr unsigned kWmUser = 1024;

// The notification-area icon's callback message (wParam icon id, lParam the mouse message).
constexpr unsigned WM_TRAYICON = kWmUser + 1;             // 1025
// Orders the sessions as a message forwarded to several of them wants:
// the chatting sessions newest first, the pinned ones in front.
constexpr unsigned WM_FORWARD_TO_SESSIONS = kWmUser + 8;  // 1032
// Received chat texts are waiting in the receive queue; at most one outstanding.
constexpr unsigned WM_WS_MESSAGE = kWmUser + 11;          // 1035
// A screenshot was saved for sending; wParam is a heap std::wstring*
// holding its path, which the receiver deletes.
constexpr unsigned WM_CAPTURE_DONE = kWmUser + 16;        // 1040
inline const bool kCaptureDonePayload = DeclareMessagePayload<std::wstring>(WM_CAPTURE_DONE);
// Double click on a session row; wParam is a heap std::wstring* holding
// the session's id (looked up on receipt), which the receiver deletes.
constexpr unsigned WM_OPEN_SESSION_DBLCLK = kWmUser + 32; // 1056
// The quit command: orderly exit of the client.
constexpr unsigned WM_EXIT_APP = kWmUser + 36;            // 1060
// A temporary file left by an object removed from the input box; wParam
// is a heap std::wstring* holding its path, which the receiver deletes.
constexpr unsigned WM_DELETE_TEMP_FILE = kWmUser + 56;    // 1080
// The chat endpoint refused the address; posted once per failure episode.
constexpr unsigned WM_WS_CONNECT_FAILED = kWmUser + 66;   // 1090
// A sent message got no acknowledgement in time; wParam is a heap
// std::string* holding its id, which the receiver deletes (the kit does
// when the window is gone by delivery).
constexpr unsigned WM_SEND_TIMEOUT = kWmUser + 103;       // 1127
inline const bool kSendTimeoutPayload = DeclareMessagePayload<std::string>(WM_SEND_TIMEOUT);
// Chat link state; lParam 1 down or being re-established, 0 up.
constexpr unsigned WM_LINK_STATE = kWmUser + 104;         // 1128
// The service refused the chat link's handshake as unauthorised (or round
// after round): the sign-in has ended and the client dials no more. Posted
// once per client.
constexpr unsigned WM_WS_SIGNIN_ENDED = kWmUser + 105;    // 1129

}  // namespace ui
