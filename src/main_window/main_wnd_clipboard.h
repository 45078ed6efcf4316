#pragma once
// The main window's own clipboard text ("copy text"): items separated by
// U+001F, each a text run with face codes, "[IMG]" + a picture's path,
// "[FILE]" + a file's path, or a framed picture "/c[path]/". The same
// copy also offers the named files as a file list for other programs.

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
// Every "[IMG]" path in order, then every "[FILE]" path.
std::vector<std::wstring> CollectClipboardPaths(const std::wstring& copy_text);
// A pasted text's pieces: a piece between two separators even when empty,
// the rest after the last separator only when it is not empty.
std::vector<std::wstring> SplitCopyText(const std::wstring& text);

// One pasted file: a picture, a video or a file card by its extension.
void InsertPastedFile(RichEdit* edit, const std::wstring& path);
// One piece of a pasted text.
void InsertPastedPiece(RichEdit* edit, const std::wstring& piece);

// Writes PNG bytes to a new file at path (never over an existing one, and
// never through a link). False for anything but a PNG, or when the file
// exists or cannot be written.
bool SaveClipboardBitmapAsPng(const std::string& png, const std::filesystem::path& path);
// The process's own folder for pasted pictures (mode 0700), made on first
// use under the temporary folder with a name no other user can guess;
// empty when it cannot be made.
std::filesystem::path PastedPictureFolder();

}  // namespace ui
