/*
 * Turns a box range into the private clipboard document and back. WriteRichEditFormat walks the
 * box's characters, gathers plain ones into text runs and turns each object character into one
 * EditElement whose type attribute holds its kind, building the plain text alongside.
 * ReadRichEditFormat parses such a document with blanks kept and replays each element at the
 * selection, text through ReplaceSel and objects through the checked inserts, working out the
 * limit's room again before each element. AddClipboardText stores either string in a data object.
 */
#include "chat_content/rich_edit_format.h"

#include <tinyxml.h>

#include <algorithm>

#include "chat_content/emoji_table.h"
#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_objects.h"
#include "chat_content/sdk_data_object.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/rich_edit.h"

namespace ui {

const char kRichEditFormat[] = "Nim_RichEdit_Format";

namespace {

const char kRoot[] = "RichEditFormat";
const char kElement[] = "EditElement";
const char kType[] = "type";
const char kFaceTag[] = "facetag";
const char kFilePath[] = "filepath";

// The writer puts a picture's, file's or video's own kind number in the type attribute, and the
// reader matches it against these values, so kOleKind numbers and these must stay equal.
enum ElementType { kTypeText = 0, kTypeFace = 1, kTypePicture = 2, kTypeFile = 4, kTypeVideo = 5 };

// A character above 0xFFFF takes a surrogate pair in UTF-16, the unit the box's limit counts in.
// U+1F600 counts 2 and 'a' counts 1.
std::size_t Units(wchar_t c) { return static_cast<std::uint32_t>(c) > 0xFFFF ? 2 : 1; }

std::size_t Utf16Length(const std::wstring& text) {
  std::size_t n = 0;
  for (wchar_t c : text) n += Units(c);
  return n;
}

// The text's first characters that fit in `room` UTF-16 units.
std::wstring CutToUnits(const std::wstring& text, std::size_t room) {
  // Stops at the first character that does not fit and never splits a pair. For room 3 and "ab"
  // followed by U+1F600: a gives 1, b gives 2, and the face would make 4, so "ab" is kept.
  std::size_t used = 0, n = 0;
  while (n < text.size() && used + Units(text[n]) <= room) used += Units(text[n++]);
  return text.substr(0, n);
}

// TinyXML folds runs of blanks in text unless told otherwise, and the
// switch is process-wide; text runs must come back as they were copied.
// TinyXML is used on the UI thread only.
class KeepWhiteSpace {
 public:
  // Saves the process-wide switch and turns condensing off; the destructor puts the saved value
  // back, so only this scope parses with blanks kept.
  KeepWhiteSpace() : was_(TiXmlBase::IsWhiteSpaceCondensed()) { TiXmlBase::SetCondenseWhiteSpace(false); }
  ~KeepWhiteSpace() { TiXmlBase::SetCondenseWhiteSpace(was_); }

 private:
  bool was_;
};

// A run of blanks only is written as CDATA: readers drop blank text
// otherwise, and the run would be lost between two objects.
TiXmlText* RunText(const std::wstring& run) {
  auto* text = new TiXmlText(nbase::UTF16ToUTF8(run));
  bool blank = std::all_of(run.begin(), run.end(), [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r'; });
  text->SetCDATA(blank);
  return text;
}

void AddElement(TiXmlElement* root, int type, const char* attribute, const std::wstring& value) {
  auto* element = new TiXmlElement(kElement);
  element->SetAttribute(kType, type);
  // With no attribute name the value is written as the element's text child, which is how text
  // runs are stored.
  if (attribute) element->SetAttribute(attribute, nbase::UTF16ToUTF8(value));
  else element->LinkEndChild(RunText(value));
  root->LinkEndChild(element);
}

// A sticker is a kind-1 object with no face id; it travels as the picture
// it shows, since no face tag names it.
bool IsSticker(const ImageOleObject& object) {
  return object.GetKind() == kOleKindFace && object.GetFaceId() == 0 && !object.GetPicturePath().empty();
}

std::string Print(const TiXmlDocument& document) {
  TiXmlPrinter printer;
  printer.SetIndent("    ");
  printer.SetLineBreak("\n");
  document.Accept(&printer);
  return printer.Str();
}

}  // namespace

bool WriteRichEditFormat(const RichEdit* edit, long start, long end, std::wstring* text, std::string* xml) {
  text->clear();
  xml->clear();
  if (!edit) return false;
  const RichEditDocument& doc = edit->GetDocument();
  // A negative start is clamped to 0, and both UTF-16 offsets become character positions in the
  // document text.
  std::size_t first = doc.PositionFromUtf16(start < 0 ? 0 : start);
  std::size_t last = doc.PositionFromUtf16(end);
  TiXmlDocument document;
  auto* root = new TiXmlElement(kRoot);
  document.LinkEndChild(root);
  bool has_objects = false;
  std::wstring run;
  // Flushes the pending run as one type-0 element and adds it to the plain text. It is called
  // before every object, so runs and objects keep their order.
  auto close_run = [&]() {
    if (run.empty()) return;
    AddElement(root, kTypeText, nullptr, run);
    *text += run;
    run.clear();
  };
  const std::wstring& all = doc.GetText();
  for (std::size_t i = first; i < last && i < all.size(); ++i) {
    if (all[i] != RichEditDocument::kObjectChar) {
      run += all[i];
      continue;
    }
    auto object = std::dynamic_pointer_cast<ImageOleObject>(doc.GetObjectAt(i));
    // An embedded object of another class is skipped, and its object character reaches neither the
    // run nor the plain text.
    if (!object) continue;
    int kind = object->GetKind();
    if (kind == kOleKindFace && !IsSticker(*object)) {
      std::wstring tag = object->GetText();
      // Faces put in by their id carry no tag of their own.
      if (tag.empty()) tag = FindEmojiTag(object->GetFaceId());
      // A face whose tag cannot be found is dropped entirely and does not set has_objects.
      if (tag.empty()) continue;
      close_run();
      AddElement(root, kTypeFace, kFaceTag, tag);
      *text += tag;
    } else if (kind == kOleKindFace) {
      close_run();
      // A sticker has no tag to name it, so it goes out as a picture element carrying its picture
      // path and adds nothing to the plain text.
      AddElement(root, kTypePicture, kFilePath, object->GetPicturePath());
    } else if (kind == kOleKindPicture || kind == kOleKindFile || kind == kOleKindVideo) {
      close_run();
      AddElement(root, kind, kFilePath, object->GetText());
    } else {
      continue;
    }
    // Set only for objects that were actually written; skipped kinds such as placeholders leave it
    // unchanged.
    has_objects = true;
  }
  close_run();
  *xml = Print(document);
  return has_objects;
}

std::string WriteRichEditFormatObject(int kind, const std::wstring& path) {
  if (kind != kOleKindPicture && kind != kOleKindFile && kind != kOleKindVideo) return std::string();
  TiXmlDocument document;
  auto* root = new TiXmlElement(kRoot);
  document.LinkEndChild(root);
  AddElement(root, kind, kFilePath, path);
  return Print(document);
}

bool ReadRichEditFormat(RichEdit* edit, const std::string& xml) {
  if (!edit) return false;
  // Other programs may or may not end the text with a NUL.
  std::size_t size = std::min(xml.find('\0'), xml.size());
  // Checked before parsing, so an oversized document is never parsed.
  if (size > kMaxRichEditFormatBytes) {
    QLOG_WAR("rich_edit_format", L"pasted document refused: {0} bytes") << size;
    return false;
  }
  TiXmlDocument document;
  {
    KeepWhiteSpace keep;
    document.Parse(xml.substr(0, size).c_str(), nullptr, TIXML_ENCODING_UTF8);
  }
  const TiXmlElement* root = document.RootElement();
  // A document whose root element is not RichEditFormat is refused before anything is inserted.
  if (document.Error() || !root || root->ValueStr() != kRoot) {
    QLOG_WAR("rich_edit_format", L"pasted document not read: {0}") << document.ErrorDesc();
    return false;
  }
  const RichEditDocument& doc = edit->GetDocument();
  for (const TiXmlElement* element = root->FirstChildElement(); element; element = element->NextSiblingElement()) {
    if (element->ValueStr() != kElement) continue;
    // The room is worked out again per element because each insert changes the length. The
    // selected units are not counted since ReplaceSel replaces them. With limit 100, 90 units in
    // the box and 10 of them selected, outside is 80 and room is 20. Only text runs are cut to
    // this room.
    std::size_t room = SIZE_MAX;
    if (doc.GetLimit() > 0) {
      std::size_t selected = Utf16Length(doc.GetText().substr(doc.SelStart(), doc.SelEnd() - doc.SelStart()));
      std::size_t outside = doc.GetUtf16Length() - selected;
      if (outside >= doc.GetLimit()) break;
      room = doc.GetLimit() - outside;
    }
    // An element with no type attribute is read as text.
    int type = kTypeText;
    element->QueryIntAttribute(kType, &type);
    const char* path_attr = element->Attribute(kFilePath);
    std::wstring path = nbase::UTF8ToUTF16(path_attr ? path_attr : "");
    switch (type) {
      case kTypeText: {
        const char* raw = element->GetText();
        std::wstring run = nbase::UTF8ToUTF16(raw ? raw : "");
        std::wstring kept = CutToUnits(run, room);
        edit->ReplaceSel(kept, true);
        // A run that had to be cut ends the paste, and nothing after it goes in.
        if (kept.size() < run.size()) return true;
        break;
      }
      case kTypeFace: {
        const char* tag = element->Attribute(kFaceTag);
        // Unknown tags are skipped; a known one is inserted with the table's id for that tag.
        auto it = emojiTagToFile.find(nbase::UTF8ToUTF16(tag ? tag : ""));
        // The face keeps the id its tag has in the table.
        if (it != emojiTagToFile.end()) InsertEmoji(edit, it->second, FindEmojiId(it->first));
        break;
      }
      case kTypePicture:
        // These inserts run their own checks; an element they refuse is skipped, and the loop goes
        // on with the next one.
        InsertImage(edit, path);
        break;
      case kTypeFile:
        InsertFile(edit, path);
        break;
      case kTypeVideo:
        InsertVideo(edit, path);
        break;
      default:
        break;
    }
  }
  return true;
}

void AddClipboardText(nim_comp::SdkDataObject* data, const std::wstring& text, const std::string& format) {
  if (!data) return;
  std::string bytes = nbase::UTF16ToUTF8(text);
  // Every '\r' byte becomes '\n', one for one, so the byte count does not change.
  if (format == kClipboardText) {
    // The display's text breaks lines with "\n".
    std::replace(bytes.begin(), bytes.end(), '\r', '\n');
  } else {
    // The reader trims at the first NUL, so this terminator does not reach the parser.
    bytes += '\0';
  }
  data->SetData(format, std::move(bytes));
}

}  // namespace ui
