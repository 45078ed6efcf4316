#pragma once
// The main window's own clipboard text ("copy text"): items separated by
// U+001F, each a text run with face codes, "[IMG]" + a picture's path,
// "[FILE]" + a file's path, or a framed picture "/c[path]/". It is for
// reading only: a copy's objects travel beside it, as a file list for other
// programs and in the rich edits' private document for our own boxes, and
// any pasted text goes in as that text.

#include <filesystem>
#include <string>
#include <vector>

#include "chat_content/content_element.h"

namespace ui {

class RichEdit;

constexpr wchar_t kCopyTextSeparator = 0x1F;

// One item per element: pictures and videos as "[IMG]" + their file,
// files as "[FILE]" + their path, text runs as they are.
std::wstring BuildCopyText(const std::vector<ContentElement>& elements);
// The files of the elements' pictures and videos in order, then those of
// their files; text runs name none, whatever they say.
std::vector<std::wstring> CollectClipboardPaths(const std::vector<ContentElement>& elements);

// One pasted file: a picture, a video or a file card by its extension.
void InsertPastedFile(RichEdit* edit, const std::wstring& path);

// Writes PNG bytes to a new file at path (never over an existing one, and
// never through a link). False for anything but a PNG, or when the file
// exists or cannot be written.
bool SaveClipboardBitmapAsPng(const std::string& png, const std::filesystem::path& path);
// The process's own folder for pasted pictures (mode 0700), made on first
// use under the temporary folder with a name no other user can guess;
// empty when it cannot be made.
std::filesystem::path PastedPictureFolder();

}  // namespace ui
