/*
 * Loads the face table from res/emoji.xml in the program's folder into process-wide containers and
 * answers lookups on them. LoadEmojiTable clears all five containers, parses the file as UTF-8
 * with TinyXML and reads each child of each group element through ReadEmojiItem. Only the first
 * group fills emojiList, while all groups fill the id and tag maps, a later entry overwriting an
 * earlier one with the same key. Each item's code attribute is decoded from hexadecimal UTF-16
 * units into its character, which ReplaceFacesWithTags uses together with the f[NNN] face codes to
 * turn text back into tags.
 */
#include "chat_content/emoji_table.h"

#include <tinyxml.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>
#include <fstream>
#include <sstream>

#include "core/path_util.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"

namespace ui {

std::vector<EmojiItem> emojiList;
std::map<int, std::wstring> emojiIdToFile;
std::map<std::wstring, std::wstring> emojiTagToFile;

namespace {

const char kLogSource[] = "EmojiInfo";

// Private maps behind FindEmojiTag and FindEmojiId, filled in the same loop as the public maps.
std::map<int, std::wstring> g_id_to_tag;
std::map<std::wstring, int> g_tag_to_id;

std::filesystem::path EmojiTablePath() { return GetExeDir() / "res" / "emoji.xml"; }

// Four hexadecimal digits as one UTF-16 unit; -1 when they are not.
int HexUnit(const std::string& digits) {
  // Exactly four digits, in either case: "263A" gives 0x263A = 9786, and "26G0" gives -1.
  if (digits.size() != 4) return -1;
  int value = 0;
  for (char c : digits) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return -1;
    value = value * 16 + d;
  }
  return value;
}

// The code's one or two UTF-16 units as text, a surrogate pair joined into
// its one character. A code that does not read gives an empty text.
std::wstring CharsFromCode(const std::string& code) {
  // Only the first eight characters are read, and a bad second unit rejects the whole code: "263A"
  // gives one character, "00410042" gives two, and a six-character code leaves a two-digit second
  // unit, which fails.
  if (code.size() < 4) return std::wstring();
  int first = HexUnit(code.substr(0, 4));
  if (first < 0) return std::wstring();
  int second = -1;
  if (code.size() > 4) {
    second = HexUnit(code.substr(4, 4));
    if (second < 0) return std::wstring();
  }
  // A high surrogate followed by a low one is combined as 0x10000 + (high - 0xD800) * 1024 + (low
  // - 0xDC00).
  bool high = first >= 0xD800 && first <= 0xDBFF;
  bool low = second >= 0xDC00 && second <= 0xDFFF;
  if (high && low) {
    return std::wstring(1, static_cast<wchar_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)));
  }
  // A lone surrogate is no character of its own.
  auto lone = [](int unit) { return unit >= 0xD800 && unit <= 0xDFFF; };
  if (lone(first) || (second >= 0 && lone(second))) return std::wstring();
  std::wstring chars(1, static_cast<wchar_t>(first));
  if (second >= 0) chars.push_back(static_cast<wchar_t>(second));
  return chars;
}

std::wstring Attribute(const TiXmlElement* element, const char* name) {
  // A missing attribute gives an empty text; a value that is present is converted from UTF-8.
  const char* value = element->Attribute(name);
  return value ? nbase::UTF8ToUTF16(value) : std::wstring();
}

void ReplaceAll(std::wstring* text, const std::wstring& from, const std::wstring& to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // replaced again; both callers pass a non-empty `from`.
  for (std::size_t pos = text->find(from); pos != std::wstring::npos; pos = text->find(from, pos + to.size())) {
    text->replace(pos, from.size(), to);
  }
}

}  // namespace

EmojiItem ReadEmojiItem(const TiXmlElement* element) {
  EmojiItem item;
  int id = 0;
  // A missing or non-integer ID leaves 0; a missing Tag or File stays empty, and the path is then
  // just the res/emoji folder. A missing code is decoded as empty, which gives empty chars.
  if (element->QueryIntAttribute("ID", &id) == TIXML_SUCCESS) item.ID = id;
  item.Tag = Attribute(element, "Tag");
  item.File = Attribute(element, "File");
  item.path = (GetExeDir() / "res" / "emoji" / item.File).wstring();
  const char* code = element->Attribute("code");
  item.chars = CharsFromCode(code ? code : "");
  return item;
}

void LoadEmojiTable() {
  emojiList.clear();
  emojiIdToFile.clear();
  emojiTagToFile.clear();
  g_id_to_tag.clear();
  g_tag_to_id.clear();

  std::filesystem::path file = EmojiTablePath();
  // errno is zeroed first so that the value logged on failure does not come from an earlier call.
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    QLOG_ERR(kLogSource, L"open xml file fail: {0}") << errno;
    return;
  }
  // The whole file is read in binary and parsed from memory as UTF-8.
  std::ostringstream bytes;
  bytes << in.rdbuf();
  TiXmlDocument doc;
  doc.Parse(bytes.str().c_str(), nullptr, TIXML_ENCODING_UTF8);
  const TiXmlElement* root = doc.RootElement();
  if (doc.Error() || !root) {
    QLOG_ERR(kLogSource, L"load xml fail: {0}") << file.wstring();
    return;
  }
  // The first group is read twice: here for the picker's list, and again in the loop below,
  // together with the others, for the maps.
  const TiXmlElement* first_group = root->FirstChildElement();
  if (first_group) {
    for (const TiXmlElement* face = first_group->FirstChildElement(); face; face = face->NextSiblingElement()) {
      emojiList.push_back(ReadEmojiItem(face));
    }
  }
  for (const TiXmlElement* group = first_group; group; group = group->NextSiblingElement()) {
    for (const TiXmlElement* face = group->FirstChildElement(); face; face = face->NextSiblingElement()) {
      EmojiItem item = ReadEmojiItem(face);
      // Duplicate ids or tags overwrite earlier ones, and an entry with no ID is stored under id
      // 0.
      emojiIdToFile[item.ID] = item.File;
      emojiTagToFile[item.Tag] = item.File;
      g_id_to_tag[item.ID] = item.Tag;
      g_tag_to_id[item.Tag] = item.ID;
    }
  }
}

std::wstring FindEmojiTag(int face_id) {
  auto it = g_id_to_tag.find(face_id);
  return it == g_id_to_tag.end() ? std::wstring() : it->second;
}

int FindEmojiId(const std::wstring& tag) {
  auto it = g_tag_to_id.find(tag);
  return it == g_tag_to_id.end() ? -1 : it->second;
}

std::wstring ReplaceFacesWithTags(const std::wstring& text) {
  std::wstring result = text;
  // For each listed face, e.g. id 5, the code "f[005]" and then the face's own character are
  // replaced by its tag. Faces that appear only in later groups are left as they are, since only
  // emojiList is walked.
  for (const EmojiItem& face : emojiList) {
    wchar_t code[16];
    std::swprintf(code, 16, L"f[%03d]", face.ID);
    ReplaceAll(&result, code, face.Tag);
    // An empty character would be found everywhere and never run out.
    if (!face.chars.empty()) ReplaceAll(&result, face.chars, face.Tag);
  }
  return result;
}

}  // namespace ui
