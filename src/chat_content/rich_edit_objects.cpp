#include "chat_content/rich_edit_objects.h"
#include "chat_content/path_text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cwctype>

#include "chat_content/emoji_table.h"
#include "chat_content/image_ole_object.h"
#include "core/path_util.h"
#include "framework/base/logger.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/window.h"
#include "framework/ui/window_host.h"
#include "platform/picture.h"
#include "platform/video_probe.h"

namespace ui {

namespace {

namespace fs = std::filesystem;

const char kLogSource[] = "MainUtil";
const wchar_t kCardFont[] = L"微软雅黑";
constexpr int kCardFontSize = 20;
constexpr DWORD kCardTextColor = 4665370;  // RGB(26, 48, 71) as a COLORREF
constexpr DWORD kCardBackColor = 16777215;  // white
constexpr OleBoxSize kPictureBox{false, 150, 150};
constexpr OleBoxSize kCardBox{false, 200, 150};

fs::path ResFolder() { return GetExeDir() / "res"; }

// The relative paths of the Part's texts use backslashes.
fs::path UnderRes(const char* folder, const std::wstring& relative) {
  std::wstring native = relative;
  std::replace(native.begin(), native.end(), L'\\', L'/');
  return ResFolder() / folder / PathFromText(native);
}

std::shared_ptr<ImageOleObject> OleObjectAt(const RichEdit* edit, std::size_t pos) {
  return std::dynamic_pointer_cast<ImageOleObject>(edit->GetDocument().GetObjectAt(pos));
}

// A file object with this path outside the selection (which an insert
// replaces anyway).
bool FileObjectPresent(const RichEdit* edit, const std::wstring& path) {
  const RichEditDocument& doc = edit->GetDocument();
  const std::wstring& text = doc.GetText();
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != RichEditDocument::kObjectChar) continue;
    if (pos >= doc.SelStart() && pos < doc.SelEnd()) continue;
    auto object = OleObjectAt(edit, pos);
    if (object && object->GetKind() == kOleKindFile && object->GetText() == path) return true;
  }
  return false;
}

// Insertion from outside the box puts the object after the selection
// instead of over it.
void CollapseSelectionToEnd(RichEdit* edit) {
  long start = 0, end = 0;
  edit->GetSel(start, end);
  edit->SetSel(end, end);
}

std::wstring Lower(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

bool IsInside(const fs::path& file, const fs::path& folder) {
  auto f = file.begin();
  for (auto it = folder.begin(); it != folder.end(); ++it, ++f) {
    if (it->empty()) continue;  // a trailing separator
    if (f == file.end() || *f != *it) return false;
  }
  return true;
}

fs::path Canonical(const fs::path& path) {
  std::error_code error;
  fs::path canonical = fs::weakly_canonical(path, error);
  return error ? path.lexically_normal() : canonical;
}

constexpr wchar_t kOwnFileRefused[] = L"这是本程序自己的数据文件（数据库或设置），不能发送。";
constexpr wchar_t kRefusedCaption[] = L"提示";

// Whether a file named from outside may go in. The agent chose it, so a
// file of the client's own is refused aloud; one that is gone (a draft's,
// say) quietly.
bool AcceptOutsideFile(RichEdit* edit, const std::wstring& path) {
  const InsertRefusal refusal = WhyNotInsertable(path);
  if (refusal == InsertRefusal::kNone) return true;
  if (refusal == InsertRefusal::kClientsOwn) {
    QLOG_WAR(kLogSource, L"not inserted, a file of the client's own: {0}") << path;
    // A box that does not block: the inserts are called from handlers that
    // go on with the box and its window afterwards (a paste's next piece,
    // the opened chat's draft).
    Window* window = edit->GetWindow();
    GetHostPlatform()->ShowMessageBox(window ? window->GetHWND() : nullptr, kOwnFileRefused, kRefusedCaption,
                                      MB_OK | MB_ICONWARNING, nullptr);
  }
  return false;
}

}  // namespace

std::shared_ptr<ImageOleObject> CreateImageOleObject() { return std::make_shared<ImageOleObject>(); }

int CountLimitedObjects(const RichEdit* edit) {
  if (!edit) return 0;
  const std::wstring& text = edit->GetDocument().GetText();
  int count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    if (text[pos] != RichEditDocument::kObjectChar) continue;
    auto object = OleObjectAt(edit, pos);
    if (object && object->GetKind() >= kOleKindPicture) ++count;
  }
  return count;
}

bool InsertOleObject(RichEdit* edit, const std::wstring& picture_path, const std::wstring& text, int kind,
                     int face_id, const OleBoxSize& size, bool check_limit) {
  if (!edit) return false;
  if (check_limit && kind >= kOleKindPicture && CountLimitedObjects(edit) >= kMaxLimitedObjects) return false;
  std::shared_ptr<ImageOleObject> object = CreateImageOleObject();
  object->SetText(text);
  object->SetKind(kind);
  object->SetFaceId(face_id);
  std::wstring picture = picture_path;
  if (kind == kOleKindFile) {
    object->SetTextFont(kCardFont, kCardFontSize, kCardTextColor);
    if (picture.empty()) picture = FileIconPath(text);
    object->SetBackColor(kCardBackColor);
  } else if (kind == kOleKindPlaceholder) {
    if (picture.empty()) picture = TextFromPath(ResFolder() / "icons" / "loading.gif");
  } else if (kind == kOleKindVideo) {
    // The card shows the video's type icon; the object keeps the video.
    object->SetTextFont(kCardFont, kCardFontSize, kCardTextColor);
    object->SetBackColor(kCardBackColor);
    object->SetText(picture_path);
  }
  object->SetBoxSize(size.keep_aspect, size.width, size.height);
  object->SetPicturePath(picture);
  object->SetHost(edit);
  return edit->InsertObject(object);
}

bool InsertFaceObject(RichEdit* edit, const std::wstring& picture_path, int kind, int face_id,
                      const OleBoxSize& size) {
  if (!edit) return false;
  std::shared_ptr<ImageOleObject> object = CreateImageOleObject();
  object->SetKind(kind);
  object->SetFaceId(face_id);
  object->SetBoxSize(size.keep_aspect, size.width, size.height);
  object->SetPicturePath(picture_path);
  object->SetHost(edit);
  return edit->InsertObject(object);
}

bool InsertImageObject(RichEdit* edit, const std::wstring& picture_path, const std::wstring& text_path) {
  return InsertOleObject(edit, picture_path, text_path.empty() ? picture_path : text_path, kOleKindPicture, 0,
                         kPictureBox, true);
}

bool InsertFileObject(RichEdit* edit, const std::wstring& path) {
  if (!edit || FileObjectPresent(edit, path)) return false;
  return InsertOleObject(edit, L"", path, kOleKindFile, 0, kCardBox, true);
}

bool InsertEmoji(RichEdit* edit, const std::wstring& file, int face_id) {
  std::wstring picture = TextFromPath(UnderRes("emoji", file));
  // The tag goes with the face, so copies and readers can name it.
  bool ok = InsertOleObject(edit, picture, FindEmojiTag(face_id), kOleKindFace, face_id,
                            OleBoxSize{true, kFaceBoxSize, 0}, false);
  if (!ok) QLOG_ERR(kLogSource, L"insert emoj {0} {1} fail") << face_id << picture;
  return ok;
}

// Faces and stickers grow with the display scale.
int ScaledFaceSize() {
  int scale = DpiManager::GetInstance()->GetScale();
  return scale > 0 && scale != 100 ? kFaceBoxSize * scale / 100 : kFaceBoxSize;
}

bool InsertFaceByTag(RichEdit* edit, const std::wstring& tag) {
  auto file = emojiTagToFile.find(tag);
  int face_id = FindEmojiId(tag);
  if (!edit || file == emojiTagToFile.end() || face_id < 0) return false;
  return InsertOleObject(edit, TextFromPath(UnderRes("emoji", file->second)), tag, kOleKindFace, face_id,
                         OleBoxSize{true, ScaledFaceSize(), 0}, false);
}

bool InsertSticker(RichEdit* edit, const std::wstring& sticker_file, const std::wstring& tag) {
  fs::path picture = UnderRes("stickers", sticker_file);
  std::error_code error;
  if (!fs::exists(picture, error)) {
    QLOG_ERR(kLogSource, L"emoj {0} {1} miss") << tag << TextFromPath(picture);
    return false;
  }
  bool ok = InsertOleObject(edit, TextFromPath(picture), tag, kOleKindFace, 0, OleBoxSize{true, ScaledFaceSize(), 0},
                            true);
  if (!ok) QLOG_ERR(kLogSource, L"insert emoj {0} {1} fail") << tag << TextFromPath(picture);
  return ok;
}

bool InsertImage(RichEdit* edit, const std::wstring& path) {
  if (!edit) return false;
  // A copied video comes back as a picture item: it stays a video.
  if (IsVideoPath(path)) return InsertVideo(edit, path);
  CollapseSelectionToEnd(edit);
  if (!AcceptOutsideFile(edit, path)) return false;
  // Whoever names the file (a document on the clipboard, a file's name)
  // may be wrong about it: one that holds no picture would show broken and
  // go out as a picture message. It goes in as the file it is, by its name.
  if (platform::GetImageMimeType(PathFromText(path)).empty()) return InsertFileObject(edit, path);
  return InsertImageObject(edit, path);
}

bool InsertFile(RichEdit* edit, const std::wstring& path) {
  if (!edit || path.empty()) return false;
  CollapseSelectionToEnd(edit);
  if (!AcceptOutsideFile(edit, path)) return false;
  return InsertFileObject(edit, path);
}

bool InsertVideo(RichEdit* edit, const std::wstring& path) {
  if (!edit || path.empty()) return false;
  CollapseSelectionToEnd(edit);
  if (!AcceptOutsideFile(edit, path)) return false;
  // As with pictures, whoever names the file may be wrong about it: one
  // that holds no video went in as a video and was refused at 发送. It goes
  // in as the file it is.
  if (!platform::IsVideoFile(PathFromText(path))) return InsertFileObject(edit, path);
  return InsertOleObject(edit, path, path, kOleKindVideo, 0, kCardBox, true);
}

InsertRefusal WhyNotInsertable(const std::wstring& text) {
  if (text.empty()) return InsertRefusal::kNotAFile;
  fs::path path = PathFromText(text);
  struct stat info;
  // stat follows links: what counts is the file a link leads to.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return InsertRefusal::kNotAFile;
  fs::path real = Canonical(path);
  std::wstring name = Lower(TextFromPath(real.filename()));
  // The client's own settings, in the installation or the data folder.
  if (name == L"config.ini" && (IsInside(real, Canonical(GetExeDir())) || IsInside(real, Canonical(GetDataRootDir())))) {
    return InsertRefusal::kClientsOwn;
  }
  // Its databases and their journals, by their own names: a customer's
  // "报表.dbf" or "x.db.txt" in the data folder is no database of ours.
  if (IsClientDatabaseFile(real)) return InsertRefusal::kClientsOwn;
  return InsertRefusal::kNone;
}

bool IsInsertableFile(const std::wstring& path) { return WhyNotInsertable(path) == InsertRefusal::kNone; }

bool IsVideoPath(const std::wstring& path) {
  static const wchar_t* const kVideoExtensions[] = {L".mp4", L".avi", L".mov", L".mkv", L".wmv"};
  std::wstring ext = Lower(TextFromPath(PathFromText(path).extension()));
  return std::any_of(std::begin(kVideoExtensions), std::end(kVideoExtensions),
                     [&](const wchar_t* known) { return ext == known; });
}

std::wstring FileIconPath(const std::wstring& path) {
  static const struct {
    const wchar_t* ext;
    const char* icon;
  } kIcons[] = {
      {L"doc", "file_doc.png"},   {L"docx", "file_doc.png"}, {L"ppt", "file_ppt.png"},   {L"pptx", "file_ppt.png"},
      {L"xls", "file_excel.png"}, {L"xlsx", "file_excel.png"}, {L"mp3", "file_mp3.png"}, {L"htm", "file_html.png"},
      {L"html", "file_html.png"}, {L"txt", "file_txt.png"},  {L"text", "file_txt.png"}, {L"pdf", "file_pdf.png"},
      {L"zip", "file_zip.png"},   {L"rar", "file_rar.png"},
  };
  std::size_t dot = path.rfind(L'.');
  std::wstring ext = dot == std::wstring::npos ? std::wstring() : path.substr(dot + 1);
  const char* icon = "file_default.png";
  for (const auto& entry : kIcons) {
    if (ext == entry.ext) icon = entry.icon;
  }
  return TextFromPath(ResFolder() / "icons" / icon);
}

}  // namespace ui
