#pragma once
// Faces, stickers, pictures, files and local videos inside rich edits: the
// inserts (at the selection, which the object replaces), the object limit,
// the file-type icons, and the readers that turn a box back into text with
// face codes or into content elements.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chat_content/content_element.h"

namespace ui {

class ImageOleObject;
class RichEdit;

// At most this many pictures, files and videos (kind 2 and up) in one box;
// faces and stickers are not counted.
constexpr int kMaxLimitedObjects = 9;
// Faces and stickers are this many pixels wide before the display scale.
constexpr int kFaceBoxSize = 24;

// The object's box: keep_aspect with a width for faces and stickers, else
// the largest width x height.
struct OleBoxSize {
  bool keep_aspect = false;
  int width = 0;
  int height = 0;
};

std::shared_ptr<ImageOleObject> CreateImageOleObject();

// The central insert; false with nothing inserted when the box is missing or
// read-only, or when check_limit finds the box full for a kind of 2 or more.
bool InsertOleObject(RichEdit* edit, const std::wstring& picture_path, const std::wstring& text, int kind,
                     int face_id, const OleBoxSize& size, bool check_limit = true);
// The same without a text (faces inserted by their id).
bool InsertFaceObject(RichEdit* edit, const std::wstring& picture_path, int kind, int face_id,
                      const OleBoxSize& size);
// A picture; its text is text_path or, when empty, the picture path.
bool InsertImageObject(RichEdit* edit, const std::wstring& picture_path, const std::wstring& text_path = L"");
// A file card; false when the same path is already in the box outside the
// selection.
bool InsertFileObject(RichEdit* edit, const std::wstring& path);

// Text with face codes "f[digits]": known faces become face objects, unknown
// ids vanish, malformed codes stay as text. Returns the number of faces.
// positions, when given, gets where each character of text went, counted
// from where the insert began (every character of a face code at its face),
// and one more entry: the end of what was inserted.
int InsertTextWithEmoji(RichEdit* edit, const std::wstring& text, std::vector<std::size_t>* positions = nullptr);
// A face of the emoji table by its picture file name (under res/emoji).
bool InsertEmoji(RichEdit* edit, const std::wstring& file, int face_id);
// A face of the emoji table by its tag (faces pasted or dropped as tags),
// with the table's id, so it reads back as its own face code.
bool InsertFaceByTag(RichEdit* edit, const std::wstring& tag);
// A sticker by its path under res/stickers, e.g. "lt\lt003.png".
bool InsertSticker(RichEdit* edit, const std::wstring& sticker_file, const std::wstring& tag);

// Pictures, files and videos from outside the box (paste, drop, buttons,
// screenshots): each collapses the selection to its end first and takes only
// files that IsInsertableFile accepts; refusing one of the client's own
// files, it says so in a message box. InsertImage puts a file that holds no
// picture in as a file card, InsertVideo one that holds no video.
bool InsertImage(RichEdit* edit, const std::wstring& path);
bool InsertFile(RichEdit* edit, const std::wstring& path);
bool InsertVideo(RichEdit* edit, const std::wstring& path);

// An existing regular file that is not one of the client's own databases or
// settings files. Paths from the clipboard, drops and drafts pass here
// before they become objects that a send would upload.
bool IsInsertableFile(const std::wstring& path);
// Why a path is not insertable: no regular file there, or one of the
// client's own (the inserters above tell the agent so).
enum class InsertRefusal { kNone, kNotAFile, kClientsOwn };
InsertRefusal WhyNotInsertable(const std::wstring& path);
// True for the extensions local videos are sent with (compared without case).
bool IsVideoPath(const std::wstring& path);

// The type icon for a file under res/icons, chosen by its extension.
std::wstring FileIconPath(const std::wstring& path);

// Pictures, files and videos in the box (what the limit counts).
int CountLimitedObjects(const RichEdit* edit);

// The whole text, "\r\n" as "\r", each face as its tag and other objects as
// nothing.
std::wstring GetRichEditTextWithFaces(const RichEdit* edit);
// The content in order: text runs with face codes, then objects as their own
// elements. Stickers read as pictures of their file.
std::vector<ContentElement> GetRichEditElements(const RichEdit* edit);
// The same for the selection; empty without one.
std::vector<ContentElement> GetRichEditSelectionElements(const RichEdit* edit);

}  // namespace ui
