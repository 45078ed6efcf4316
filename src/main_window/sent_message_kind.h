#pragma once
// The stored kind of a message the agent sends, read from the marker its
// content starts with, and the content as it is shown and stored.

#include <string>

namespace ui {

// "c[...]" a picture when its JSON's "filePath" has a picture's extension
// (animated for .gif), else a text; "j[...]" a card; "o[...]" a file; "v[...]" a video; anything else
// a text, unchanged. For the markers the content is what lies between the
// marker and the last character.
int SentMessageKind(const std::wstring& content, std::wstring* shown);

}  // namespace ui
