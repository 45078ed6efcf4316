#pragma once
// Message numbers by name, for messages that parts of the program which
// do not know each other agree on ("TaskbarCreated"): the same name gives
// the same number for the life of the process, from 0xC000 up, as on
// Win32. Any thread.

#include <string>

#include "framework/ui/win_defs.h"

namespace ui {

// Names are compared without regard to ASCII case; "" gives 0.
UINT RegisterWindowMessage(const std::wstring& name);

}  // namespace ui
