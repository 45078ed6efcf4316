#pragma once
// Cursors made from pictures, beside the system cursors of the Win32 ids
// (IDC_ARROW...). A picture cursor gets an id of its own that
// WindowHost::SetCursor takes like any other; its hot spot is the
// picture's centre.

#include <filesystem>

namespace ui {

// The id of a picture cursor, the same for the same file each time; 0 when
// the picture cannot be read (callers fall back to a system cursor).
int LoadCursorPicture(const std::filesystem::path& picture);
// The picture of a picture cursor's id; empty for system cursor ids.
std::filesystem::path CursorPicturePath(int cursor);

}  // namespace ui
