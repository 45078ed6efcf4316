#pragma once
// Short texts the chat shows about messages.

#include <cstdint>
#include <string>

// A file's size as the file message carries it: over 1,048,576 bytes in
// megabytes ("%.2fMB"), else in kilobytes ("%.2fKB"); always with a "."
// whatever the user's locale.
std::string FileSizeText(std::uint64_t bytes);

// The session row's text for a chat left with a draft: "[草稿] " and a
// short preview of the input box's marker text. Pictures and files read as
// "[图片]" and "[文件]"; the preview is cut after the character that takes
// its width past 18 (wide characters count 2, a face code 4) and gets
// "...". A face code or a character sequence that draws as one emoji is
// never cut in two.
std::wstring DraftPreview(const std::wstring& marker_text);
// The same for a draft whose objects already read as "[图片]" and "[文件]":
// only the cut and the "[草稿] ".
std::wstring DraftPreviewOfText(const std::wstring& text);
