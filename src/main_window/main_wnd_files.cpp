// What the chat bubbles ask of their files: the folder that holds one, and
// a copy saved where the agent chooses.

#include <ctime>
#include <string>

#include "chat_content/bubble_media_road.h"
#include "chat_content/path_text.h"
#include "chat_content/shell_open_notice.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd.h"
#include "media/file_copy.h"
#include "platform/app_folders.h"

namespace ui {

namespace {

constexpr wchar_t kSaveAsTitle[] = L"另存为";
constexpr wchar_t kSaveFailedCaption[] = L"提示";
constexpr std::size_t kMaxNameLength = 260;
constexpr std::size_t kMaxExtLength = 64;

struct SaveFilter {
  const wchar_t* ext;
  const wchar_t* text;
  const wchar_t* pattern;
};
constexpr SaveFilter kSaveFilters[] = {
    {L".jpg", L"图像文件(*.jpg;*.bmp)", L"*.jpg;*.bmp"}, {L".png", L"图像文件(*.png)", L"*.png"},
    {L".gif", L"图像文件(*.gif)", L"*.gif"},             {L".mp4", L"视频文件(*.mp4)", L"*.mp4"},
    {L".avi", L"视频文件(*.avi)", L"*.avi"},             {L".mp3", L"音乐文件(*.mp3)", L"*.mp3"},
};

// Compared as written: ".JPG" gets the filter made from itself.
std::pair<std::wstring, std::wstring> FilterFor(const std::wstring& ext) {
  for (const SaveFilter& f : kSaveFilters) {
    if (ext == f.ext) return {f.text, f.pattern};
  }
  return {L"文件(*" + ext + L")", L"*" + ext};
}

std::wstring NowAsName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  wchar_t name[32];
  std::swprintf(name, 32, L"%04d%02d%02d_%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return name;
}

}  // namespace

void MainWnd::OpenFileFolder(const std::wstring& path) {
  std::wstring file = path;
  for (std::size_t at; (at = file.find(L"\\\\")) != std::wstring::npos;) file.erase(at, 1);
  // The file itself is shown selected in its own folder; the file manager's
  // bus call may be slow, so it runs off the UI thread. A failure comes back
  // to be told.
  PostToBubbleRoad(BubbleRoad::kShell, [file, told = ToWeakCallback([this, file](platform::ShellResult result) {
                                          TellShellOpenFailure(GetHWND(), result, PathFromText(file), true);
                                        })] {
    const platform::ShellResult result = ShowInExplorerThread(file);
    PostToBubbleUi([told, result] { told(result); });
  });
}

void MainWnd::ShowSaveAsDialog(const std::wstring& source) {
  // From the file's own name: the folders above it may have dots too (the
  // data folder is under ~/.local/share).
  const std::wstring ext = TextFromPath(PathFromText(source).extension());
  FileDialogRequest request;
  request.save = true;
  request.title = kSaveAsTitle;
  request.default_name = NowAsName().substr(0, kMaxNameLength);
  request.default_ext = ext.substr(0, kMaxExtLength);
  request.filters = {FilterFor(ext)};
  request.owner = GetHWND();
  // Not the folder the client was started from (the installation's, from
  // the run script): a copy the agent keeps goes with the other downloads.
  request.folder = platform::GetDownloadFolder();
  const std::wstring default_ext = request.default_ext;
  GetHostPlatform()->ShowFileDialog(request, ToWeakCallback([this, source, default_ext](const std::wstring& chosen) {
    if (chosen.empty()) return;
    std::filesystem::path target = PathFromText(chosen);
    // As the system's dialog does, a name typed without an extension gets
    // the source's.
    if (!target.has_extension() && !default_ext.empty()) target += PathFromText(default_ext);
    if (media::CopyFileWhole(PathFromText(source), target)) return;
    std::error_code error;
    const std::wstring reason = std::filesystem::is_regular_file(PathFromText(source), error)
                                    ? L"无法写入 " + TextFromPath(target)
                                    : L"源文件不存在：" + source;
    MessageBoxW(GetHWND(), (L"另存为失败！" + reason).c_str(), kSaveFailedCaption, MB_OK | MB_ICONERROR);
  }));
}

}  // namespace ui
