#pragma once
// The user-data part every list row of the client carries beside its list
// element. Nothing reads it; it marks a row as one of ours.

#include "framework/ui/control.h"

namespace ui {

class ListItemUserData : public UserDataBase {};

}  // namespace ui
