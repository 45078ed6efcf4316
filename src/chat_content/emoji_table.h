#pragma once
// The faces shipped in res/emoji.xml beside the program: their ids, tags
// (bracketed names) and picture files. Loaded once by the main window and
// read on the UI thread only.

#include <map>
#include <string>
#include <vector>

class TiXmlElement;

namespace ui {

struct EmojiItem {
  int ID = 0;
  std::wstring Tag;    // the bracketed name, e.g. "[微笑]"
  std::wstring File;   // the picture's file name under res/emoji
  std::wstring path;   // the picture's full path
  std::wstring chars;  // the emoji character itself; empty for a bad code
};

// The faces of the first group, in file order (the picker's grid).
extern std::vector<EmojiItem> emojiList;
// Over all groups; the face read last wins.
extern std::map<int, std::wstring> emojiIdToFile;
extern std::map<std::wstring, std::wstring> emojiTagToFile;

// Reads the table again from scratch; a missing or malformed file leaves it
// empty, with one log line.
void LoadEmojiTable();
EmojiItem ReadEmojiItem(const TiXmlElement* element);

// A face's tag by its id and its id by its tag, over all groups; empty and
// -1 when the table has none.
std::wstring FindEmojiTag(int face_id);
int FindEmojiId(const std::wstring& tag);

// A session preview's text with every face code of a listed face and every
// emoji character of it replaced by the face's tag. Faces whose character
// is empty (a bad code) only have their codes replaced.
std::wstring ReplaceFacesWithTags(const std::wstring& text);

}  // namespace ui
