#pragma once
// The private clipboard format of rich edits: one UTF-8 XML document that
// keeps faces, pictures, files and videos beside the text runs, so that a
// copy pasted into another of our boxes brings its objects along.

#include <cstddef>
#include <string>

namespace nim_comp {
class SdkDataObject;
}

namespace ui {

class RichEdit;

// The format's name, as other programs see it on the clipboard.
extern const char kRichEditFormat[];
// A document larger than this is not read at all: no copy of a box that
// holds at most a few thousand characters and nine objects comes near it.
constexpr std::size_t kMaxRichEditFormatBytes = 1 << 20;

// The plain text and the document of [start, end) (UTF-16 offsets; -1 as
// end: the end of the text). Faces give their tag in the plain text; other
// objects give nothing there. True when the range holds a face, picture,
// file or video.
bool WriteRichEditFormat(const RichEdit* edit, long start, long end, std::wstring* text, std::string* xml);
// The document of one picture, file or video (kind 2, 4 or 5) on its own,
// as a copy of just that object out of a box gives it; empty for any other
// kind.
std::string WriteRichEditFormatObject(int kind, const std::wstring& path);

// Puts a document's content in at the box's selection, text cut to what the
// box's limit still allows (and nothing after a cut text). Trailing NULs
// are allowed. False, with nothing inserted, for a document that is too
// large, unparsable or not of this format. Files go in only when the
// inserts accept them (existing regular files, none of the client's own).
bool ReadRichEditFormat(RichEdit* edit, const std::string& xml);

// One text into a data object: the kit's text format as UTF-8 with line
// breaks as "\n", any other format as UTF-8 with a terminating NUL.
void AddClipboardText(nim_comp::SdkDataObject* data, const std::wstring& text, const std::string& format);

}  // namespace ui
