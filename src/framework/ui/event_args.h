#pragma once
// Events a control raises. The numbers of the kinds the windows bind to are
// fixed (6 all, 23 menu, 36 set focus, 41 click, 42 select, 44 text change,
// 47 link click, 53 notify); the rest only have to be distinct.

#include <cstdint>
#include <functional>
#include <string>

#include "framework/ui/win_defs.h"

namespace ui {

class Control;

enum EventType {
  kEventNone = 0,
  kEventAll = 6,
  // Raw input a control sees before its own default handling.
  kEventKeyDown = 10,
  kEventKeyUp = 11,
  kEventChar = 12,
  kEventMouseEnter = 13,
  kEventMouseLeave = 14,
  kEventMouseMove = 15,
  kEventMouseHover = 16,
  kEventMouseButtonDown = 17,
  kEventMouseButtonUp = 18,
  kEventMouseRightButtonDown = 19,
  kEventMouseRightButtonUp = 20,
  kEventMouseDoubleClick = 21,
  kEventMouseWheel = 22,
  kEventMouseMenu = 23,
  kEventSetFocus = 36,
  kEventKillFocus = 37,
  kEventVisibleChange = 38,
  kEventResize = 39,
  kEventClick = 41,
  kEventSelect = 42,
  kEventUnSelect = 43,
  kEventTextChange = 44,
  kEventReturn = 45,
  kEventTab = 46,
  kEventCustomLinkClick = 47,
  kEventScrollChange = 48,
  kEventValueChange = 49,
  // A text box's limit dropped part of an edit; wParam: the UTF-16 units.
  kEventTextLimit = 50,
  kEventNotify = 53,
};

struct EventArgs {
  EventType Type = kEventNone;
  Control* pSender = nullptr;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  CPoint ptMouse;
  // Key code (VK_*) or typed character of keyboard events.
  wchar_t chKey = 0;
  // Modifier flags (MK_SHIFT, MK_CONTROL) at the time of the event.
  WPARAM keyState = 0;
  std::uint64_t dwTimestamp = 0;
  // The link's text for kEventCustomLinkClick.
  std::wstring text;
};

// Handlers return true to let the event go on (later handlers, parents,
// default handling); false ends it.
using EventCallback = std::function<bool(EventArgs*)>;

const char* EventTypeName(EventType type);

}  // namespace ui
