// Copy, cut and paste in the main window, Backspace in its four boxes, and
// the temporary files of pasted pictures.

#include "main_window/main_wnd_clipboard.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cwctype>

#include "chat_content/image_ole_object.h"
#include "chat_content/rich_edit_format.h"
#include "chat_content/rich_edit_objects.h"
#include "chat_content/sdk_data_object.h"
#include "connection/window_messages.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/list_box.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd.h"
#include "main_window/message_payload.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd_clipboard";
const std::wstring kImageItem = L"[IMG]";
const std::wstring kFileItem = L"[FILE]";
constexpr const wchar_t* kPictureExtensions[] = {L".jpg", L".jpeg", L".png", L".bmp", L".gif", L".webp"};

std::wstring LowerExtension(const std::wstring& path) {
  std::size_t dot = path.rfind(L'.');
  std::size_t slash = path.find_last_of(L"/\\");
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return std::wstring();
  std::wstring ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return ext;
}

bool IsPicturePath(const std::wstring& path) {
  std::wstring ext = LowerExtension(path);
  return std::find(std::begin(kPictureExtensions), std::end(kPictureExtensions), ext) != std::end(kPictureExtensions);
}

// The pictures among the objects that the key is about to remove.
std::vector<std::wstring> PicturesAboutToGo(const RichEdit* edit) {
  const RichEditDocument& doc = edit->GetDocument();
  std::size_t start = doc.SelStart(), end = doc.SelEnd();
  if (start == end) {
    if (start == 0) return {};
    --start;
  }
  std::vector<std::wstring> paths;
  for (std::size_t i = start; i < end; ++i) {
    auto object = std::dynamic_pointer_cast<ImageOleObject>(doc.GetObjectAt(i));
    if (object && object->GetKind() == kOleKindPicture) paths.push_back(object->GetPicturePath());
  }
  return paths;
}

bool BoxShowsPicture(const RichEdit* edit, const std::wstring& path) {
  const RichEditDocument& doc = edit->GetDocument();
  for (std::size_t i = 0; i < doc.GetLength(); ++i) {
    auto object = std::dynamic_pointer_cast<ImageOleObject>(doc.GetObjectAt(i));
    if (object && object->GetPicturePath() == path) return true;
  }
  return false;
}

}  // namespace

std::wstring BuildCopyText(const std::vector<ContentElement>& elements) {
  std::wstring text;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const ContentElement& element = elements[i];
    if (i > 0) text += kCopyTextSeparator;
    // A video's picture path is its type icon; its text is the video.
    if (element.type == kOleKindPicture) text += kImageItem + element.path;
    else if (element.type == kOleKindVideo) text += kImageItem + element.text;
    else if (element.type == kOleKindFile) text += kFileItem + element.text;
    else text += element.text;
  }
  return text;
}

std::vector<std::wstring> CollectClipboardPaths(const std::vector<ContentElement>& elements) {
  std::vector<std::wstring> images, files;
  for (const ContentElement& element : elements) {
    if (element.type == kOleKindPicture) images.push_back(element.path);
    else if (element.type == kOleKindVideo) images.push_back(element.text);
    else if (element.type == kOleKindFile) files.push_back(element.text);
  }
  images.insert(images.end(), files.begin(), files.end());
  return images;
}

void InsertPastedFile(RichEdit* edit, const std::wstring& path) {
  if (IsPicturePath(path)) InsertImage(edit, path);
  else if (IsVideoPath(path)) InsertVideo(edit, path);
  else InsertFile(edit, path);
}

bool SaveClipboardBitmapAsPng(const std::string& png, const std::filesystem::path& path) {
  static const std::string kSignature("\x89PNG\r\n\x1a\n", 8);
  if (png.compare(0, kSignature.size(), kSignature) != 0) return false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    QLOG_WAR(kLogSource, L"pasted picture not saved: {0}") << path.string();
    return false;
  }
  std::size_t written = 0;
  while (written < png.size()) {
    ssize_t n = ::write(fd, png.data() + written, png.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  bool ok = ::close(fd) == 0 && written == png.size();
  if (!ok) std::filesystem::remove(path);
  return ok;
}

std::filesystem::path PastedPictureFolder() {
  // Made once; mkdtemp gives mode 0700 and a name of its own choosing.
  static const std::filesystem::path folder = [] {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "orvanta-paste-XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) {
      QLOG_ERR(kLogSource, L"no folder for pasted pictures");
      return std::filesystem::path();
    }
    return std::filesystem::path(pattern);
  }();
  return folder;
}

int MainWnd::CopySelection() {
  auto* edit = dynamic_cast<RichEdit*>(GetFocus());
  if (!edit) return 0;
  long start = 0, end = 0;
  edit->GetSel(start, end);
  return CopyRange(edit, GetRichEditSelectionElements(edit), start, end);
}

int MainWnd::CopyWholeText(const RichEdit* edit) {
  return edit ? CopyRange(edit, GetRichEditElements(edit), 0, -1) : 0;
}

int MainWnd::CopyRange(const RichEdit* edit, const std::vector<ContentElement>& elements, long start, long end) {
  if (elements.empty()) return 0;
  copy_buffer_ = BuildCopyText(elements);
  // Faces, pictures, files and videos come back into our boxes from the
  // private document, as a copy out of a chat box brings them.
  std::wstring plain;
  std::string document;
  if (!WriteRichEditFormat(edit, start, end, &plain, &document)) document.clear();
  return SetClipboardText(CollectClipboardPaths(elements), document);
}

int MainWnd::CopyObject(int kind, const std::wstring& path) {
  copy_buffer_ = (kind == kOleKindFile ? kFileItem : kImageItem) + path;
  return SetClipboardText({path}, WriteRichEditFormatObject(kind, path));
}

int MainWnd::CutSelection() {
  if (CopySelection() != 1) return 0;
  auto* edit = dynamic_cast<RichEdit*>(GetFocus());
  if (!edit) return 0;
  // A shown message is copied, never cut: its text is not the agent's to
  // change (the box's code path would take it out of the bubble).
  if (!edit->IsReadOnly()) edit->ReplaceSel(L"", true);
  return 1;
}

int MainWnd::SetClipboardText(const std::vector<std::wstring>& files, const std::string& document) {
  nim_comp::SdkDataObject data;
  data.Add(kClipboardText, nbase::UTF16ToUTF8(copy_buffer_));
  // The files come from the copied objects, never from the text: a text
  // may name any path (a customer's message does), and a file manager or
  // our own paste would take the list as the agent's choice of files.
  std::vector<std::filesystem::path> list;
  for (const std::wstring& path : files) list.push_back(std::filesystem::u8path(nbase::UTF16ToUTF8(path)));
  if (!list.empty()) data.Add(kClipboardFiles, EncodeFileList(list));
  if (!document.empty()) AddClipboardText(&data, nbase::UTF8ToUTF16(document), kRichEditFormat);
  GetHostPlatform()->SetClipboard(data);
  return 1;
}

int MainWnd::PasteClipboard() {
  RichEdit* input = controls_.input_edit;
  if (!input || GetFocus() != input) return 0;
  // What the input box's limit cuts off the pieces is told once, at the end.
  pasted_cut_ = 0;
  std::weak_ptr<nbase::WeakFlag> window = GetWeakFlag();
  const int result = PasteInto(input);
  if (window.expired()) return result;
  const long long cut = pasted_cut_;
  pasted_cut_ = -1;
  if (cut > 0) ShowInputCutNotice(static_cast<std::size_t>(cut));
  return result;
}

int MainWnd::PasteInto(RichEdit* input) {
  // Each read of the display's clipboard runs the loop: the window may
  // close meanwhile.
  std::weak_ptr<nbase::WeakFlag> alive = GetWeakFlag();
  auto gone = [&] { return alive.expired() || IsClosing(); };
  HostPlatform* host = GetHostPlatform();
  std::vector<std::string> formats = host->GetClipboardFormats();
  if (gone()) return 1;
  auto offers = [&](const char* format) { return std::find(formats.begin(), formats.end(), format) != formats.end(); };
  std::string bytes;
  // Our own copy: the document carries its objects and the runs between
  // them. One that cannot be read leaves the paste to the other formats.
  if (offers(kRichEditFormat) && host->GetClipboardData(kRichEditFormat, &bytes) && !gone()) {
    if (ReadRichEditFormat(input, bytes)) return 1;
  }
  if (gone()) return 1;
  if (offers(kClipboardFiles) && host->GetClipboardData(kClipboardFiles, &bytes) && !gone()) {
    std::vector<std::wstring> files;
    for (const auto& file : DecodeFileList(bytes)) files.push_back(nbase::UTF8ToUTF16(file.u8string()));
    for (const std::wstring& file : files) InsertPastedFile(input, file);
    return 1;
  }
  if (gone()) return 1;
  if (offers(kClipboardText) && host->GetClipboardData(kClipboardText, &bytes)) {
    if (gone()) return 1;
    // Text is text: item markers, separators and paths in it stay as they
    // were written, and only face codes become faces.
    InsertTextWithEmoji(input, nbase::UTF8ToUTF16(bytes));
    return 1;
  }
  if (gone()) return 1;
  if (offers(kClipboardImage)) {
    if (!host->GetClipboardData(kClipboardImage, &bytes) || gone()) return 0;
    return PasteBitmap(bytes);
  }
  return 1;
}

int MainWnd::PasteBitmap(const std::string& png) {
  std::filesystem::path folder = PastedPictureFolder();
  if (folder.empty()) return 0;
  auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
                   .count();
  std::filesystem::path path = folder / ("screenshot_" + std::to_string(ticks) + ".png");
  if (!SaveClipboardBitmapAsPng(png, path)) return 0;
  std::wstring wide = nbase::UTF8ToUTF16(path.u8string());
  temp_files_.insert(wide);
  InsertImage(controls_.input_edit, wide);
  return 1;
}

LRESULT MainWnd::OnBackspace(UINT msg, WPARAM wparam, LPARAM lparam) {
  OnInputBackspace(controls_.input_edit, msg, wparam, lparam);
  OnSearchBackspace(controls_.user_search_list, msg, wparam, lparam);
  OnSearchBackspace(controls_.order_search_in, msg, wparam, lparam);
  OnSearchBackspace(controls_.all_good_search_in, msg, wparam, lparam);
  return 0;
}

void MainWnd::OnInputBackspace(RichEdit* edit, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!edit || GetFocus() != edit) return;
  std::vector<std::wstring> going = PicturesAboutToGo(edit);
  WindowImplBase::HandleMessage(msg, wparam, lparam);
  for (const std::wstring& path : going) {
    if (temp_files_.count(path)) PostOwnedText(GetHWND(), WM_DELETE_TEMP_FILE, path);
  }
}

void MainWnd::OnSearchBackspace(RichEdit* edit, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (!edit || GetFocus() != edit) return;
  if (controls_.searchList) controls_.searchList->RemoveAll();
  WindowImplBase::HandleMessage(msg, wparam, lparam);
}

LRESULT MainWnd::DeleteTempFile(const std::wstring& path) {
  // Only files this window made, and only once no object shows them (an
  // undo may have brought the picture back).
  if (!temp_files_.count(path)) {
    QLOG_WAR(kLogSource, L"not a temporary file of ours, left in place: {0}") << path;
    return 1;
  }
  if (controls_.input_edit && BoxShowsPicture(controls_.input_edit, path)) return 1;
  temp_files_.erase(path);
  std::error_code ec;
  std::filesystem::remove(std::filesystem::u8path(nbase::UTF16ToUTF8(path)), ec);
  return 1;
}

}  // namespace ui
