#pragma once
// What a rich edit holds, element by element, each as what it is: typed
// text, faces, stickers, pictures, files and videos. Drafts keep a box this
// way while the agent is in another chat, and the send walk splits it into
// messages. Typed text stays text whatever it looks like: nothing here reads
// markers out of it.

#include <cstddef>
#include <string>
#include <vector>

#include "chat_content/content_element.h"

namespace ui {

class RichEdit;

struct DraftElement {
  int type = 0;          // as ContentElement: 0 typed text, 1 face or sticker, 2 picture, 3 placeholder, 4 file, 5 video
  std::wstring text;     // the typed text; a face's or sticker's tag; an object's file path
  std::wstring path;     // the picture an object shows (a sticker's or a picture's file)
  int face_id = 0;       // a face's id in the emoji table
  bool sticker = false;  // a face object showing a file of the sticker sets
};
using Draft = std::vector<DraftElement>;

// The box's positions [start, end) as elements, in order. Line breaks read
// as single carriage returns.
Draft ReadDraft(const RichEdit* edit, std::size_t start, std::size_t end);
// The whole box.
Draft ReadDraft(const RichEdit* edit);

// A picture, file or video (kind as DraftElement's type) from outside the
// box as a draft element, as ReadDraft reads what its insert made.
DraftElement DraftObject(int kind, const std::wstring& path);

// Puts a draft in at the box's selection, in order: text as typed, faces
// and stickers of the shipped tables, and pictures, files and videos only
// through the checked inserts, so a file that is gone or may not be sent
// stays out. Placeholders of pictures still on their way are not kept.
void InsertDraft(RichEdit* edit, const Draft& draft);

// The draft as a row's preview reads before it is cut: faces and stickers
// as their tags, pictures and videos as "[图片]", files as "[文件]".
std::wstring DraftText(const Draft& draft);

// One message the send walk makes of a draft, with the elements it was made
// of (what goes back into a draft when it cannot be sent).
struct DraftMessage {
  ContentElement element;
  Draft parts;
};
// Text runs with their faces as "f[%03d]" codes, one message each, and each
// picture, file or video; a sticker goes as the picture it shows.
std::vector<DraftMessage> SplitDraftIntoMessages(const Draft& draft);

}  // namespace ui
