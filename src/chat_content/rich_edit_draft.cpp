/*
 * Converts rich edit content to and from a Draft. ReadDraft walks the document text, gathering
 * plain characters into text elements and turning each image object into an element that carries
 * its kind, text, path, face id and sticker flag. InsertDraft rebuilds content from such a draft,
 * and DraftText gives a one-line summary of it. SplitDraftIntoMessages joins text and faces into
 * shared messages and gives every other object a message of its own. Stickers are recognised by
 * their path lying under the executable's res/stickers folder.
 */
#include "chat_content/rich_edit_draft.h"

#include <cstdio>
#include <filesystem>

#include "chat_content/emoji_table.h"
#include "chat_content/image_ole_object.h"
#include "chat_content/path_text.h"
#include "chat_content/rich_edit_objects.h"
#include "core/path_util.h"
#include "framework/ui/rich_edit.h"

namespace ui {

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kPictureText = L"[图片]";
constexpr const wchar_t* kFileText = L"[文件]";

// Normalised, so StickerFile can compare it component by component with a normalised picture path.
fs::path StickerFolder() { return (GetExeDir() / "res" / "stickers").lexically_normal(); }

// The picture's path under the sticker sets, empty when it lies elsewhere.
fs::path StickerFile(const std::wstring& picture_path) {
  if (picture_path.empty()) return fs::path();
  const fs::path picture = PathFromText(picture_path).lexically_normal();
  const fs::path folder = StickerFolder();
  // Every component of the folder must match the picture's in order. For example, folder
  // C:/app/res/stickers with picture C:/app/res/stickers/set1/a.png gives set1/a.png.
  auto p = picture.begin();
  for (auto s = folder.begin(); s != folder.end(); ++s, ++p) {
    if (s->empty()) continue;  // a trailing separator
    if (p == picture.end() || *p != *s) return fs::path();
  }
  // A picture path equal to the folder itself has nothing left after it and gives an empty path.
  return p == picture.end() ? fs::path() : picture.lexically_relative(folder);
}

// Stickers are face objects with face id 0 showing a file of the sticker
// sets; as face codes they would all read "f[000]".
bool IsSticker(const ImageOleObject& object) {
  return object.GetKind() == kOleKindFace && object.GetFaceId() == 0 && !StickerFile(object.GetPicturePath()).empty();
}

std::wstring FaceCode(int face_id) {
  // %03d pads to at least three digits: face 7 gives f[007] and face 1234 gives f[1234].
  wchar_t code[24];
  std::swprintf(code, 24, L"f[%03d]", face_id);
  return code;
}

void InsertFace(RichEdit* edit, int face_id) {
  auto file = emojiIdToFile.find(face_id);
  // A face the table no longer knows vanishes, as an unknown code does.
  if (file != emojiIdToFile.end()) InsertEmoji(edit, file->second, face_id);
}

}  // namespace

Draft ReadDraft(const RichEdit* edit, std::size_t start, std::size_t end) {
  Draft draft;
  if (!edit) return draft;
  const RichEditDocument& doc = edit->GetDocument();
  const std::wstring& text = doc.GetText();
  std::wstring run;
  // Appends the pending typed characters as one element with only its text set; it does nothing
  // when none are pending.
  auto close_run = [&]() {
    if (run.empty()) return;
    DraftElement typed;
    typed.text = std::move(run);
    draft.push_back(std::move(typed));
    run.clear();
  };
  // Stops at end or at the document's length, whichever comes first, so an end past the text is
  // clamped.
  for (std::size_t pos = start; pos < end && pos < text.size(); ++pos) {
    const wchar_t c = text[pos];
    if (c != RichEditDocument::kObjectChar) {
      // A newline right after a carriage return is dropped, so "a\r\nb" reads as "a\rb".
      if (c == L'\n' && !run.empty() && run.back() == L'\r') continue;
      run.push_back(c);
      continue;
    }
    auto object = std::dynamic_pointer_cast<ImageOleObject>(doc.GetObjectAt(pos));
    // An object that is not an ImageOleObject is skipped without closing the run, so the text on
    // either side of it joins into one element.
    if (!object) continue;
    close_run();
    DraftElement element;
    element.type = object->GetKind();
    element.text = object->GetText();
    element.path = object->GetPicturePath();
    element.face_id = object->GetFaceId();
    element.sticker = IsSticker(*object);
    // Faces without text take their tag from the emoji table; stickers keep whatever text the
    // object held.
    if (element.type == kOleKindFace && !element.sticker && element.text.empty()) {
      element.text = FindEmojiTag(element.face_id);
    }
    draft.push_back(std::move(element));
  }
  close_run();
  return draft;
}

// A null edit gives the range 0 to 0 and an empty draft.
Draft ReadDraft(const RichEdit* edit) { return ReadDraft(edit, 0, edit ? edit->GetDocument().GetLength() : 0); }

DraftElement DraftObject(int kind, const std::wstring& path) {
  DraftElement element;
  element.type = kind;
  element.text = path;
  // A file card shows its type icon, which the draft need not keep.
  if (kind != kOleKindFile) element.path = path;
  return element;
}

void InsertDraft(RichEdit* edit, const Draft& draft) {
  if (!edit) return;
  for (const DraftElement& element : draft) {
    switch (element.type) {
      case 0:
        edit->ReplaceSel(element.text, true);
        break;
      case kOleKindFace:
        if (!element.sticker) {
          InsertFace(edit, element.face_id);
        } else if (fs::path file = StickerFile(element.path); !file.empty()) {
          InsertSticker(edit, TextFromPath(file), element.text);
        }
        break;
      case kOleKindPicture:
        InsertImage(edit, element.path);
        break;
      case kOleKindFile:
        // Files and videos are inserted from element.text, which DraftObject sets to the path.
        InsertFile(edit, element.text);
        break;
      case kOleKindVideo:
        InsertVideo(edit, element.text);
        break;
      default:
        break;
    }
  }
}

// Text and faces add their own text, pictures and videos add kPictureText, and files add
// kFileText. For example, "hi" followed by a picture gives "hi" plus kPictureText.
std::wstring DraftText(const Draft& draft) {
  std::wstring text;
  for (const DraftElement& element : draft) {
    switch (element.type) {
      case 0:
      case kOleKindFace:
        text += element.text;
        break;
      case kOleKindPicture:
      case kOleKindVideo:
        text += kPictureText;
        break;
      case kOleKindFile:
        text += kFileText;
        break;
      default:
        break;
    }
  }
  return text;
}

std::vector<DraftMessage> SplitDraftIntoMessages(const Draft& draft) {
  std::vector<DraftMessage> messages;
  DraftMessage run;
  auto close_run = [&]() {
    if (run.parts.empty()) return;
    messages.push_back(std::move(run));
    run = DraftMessage();
  };
  for (const DraftElement& element : draft) {
    // Text and non-sticker faces gather into one message whose text joins typed text and face
    // codes. For example, "hi", face 5, a picture and "ok" give three messages: "hif[005]", the
    // picture, and "ok".
    if (element.type == 0 || (element.type == kOleKindFace && !element.sticker)) {
      run.element.text += element.type == 0 ? element.text : FaceCode(element.face_id);
      run.parts.push_back(element);
      continue;
    }
    close_run();
    DraftMessage object;
    if (element.sticker) {
      // A sticker goes out as the picture it shows.
      object.element = ContentElement{kOleKindPicture, element.path, element.path};
    } else {
      object.element = ContentElement{element.type, element.text, element.path};
    }
    // parts keeps the original element, so the message still knows it came from a sticker or
    // another object.
    object.parts.push_back(element);
    messages.push_back(std::move(object));
  }
  close_run();
  return messages;
}

}  // namespace ui
