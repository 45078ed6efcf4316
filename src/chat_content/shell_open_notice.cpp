/*
 * Builds the warning for a file the desktop shell could not open, or whose folder it could not
 * show, and shows that warning in a modal box. The reason chosen depends on the shell's result and
 * on whether a folder was meant.
 */
#include "chat_content/shell_open_notice.h"

#include "chat_content/path_text.h"
#include "framework/ui/window_host.h"

namespace ui {

namespace {

constexpr const wchar_t* kCaption = L"提示";

}  // namespace

std::wstring ShellOpenFailureText(platform::ShellResult result, const std::filesystem::path& file, bool folder) {
  // Only the last path component is shown, wrapped in corner quotes, so a long download path does
  // not crowd the box.
  const std::wstring name = L"“" + TextFromPath(file.filename()) + L"”";
  const std::wstring what = folder ? L"无法打开" + name + L"所在的文件夹" : L"无法打开" + name;
  switch (result) {
    case platform::ShellResult::kMissing:
      return what + L"：本机找不到这个文件（没有下载成功，或已被移动、删除）。";
    case platform::ShellResult::kRefused:
      return what + L"：它不是可以打开的文件或文件夹。";
    case platform::ShellResult::kFailed:
      return what + (folder ? L"：系统中没有可以显示文件夹的程序。" : L"：系统中没有可以打开这类文件的程序。");
    // Both results fall through to the empty text, so TellShellOpenFailure shows no box for them.
    case platform::ShellResult::kOpened:
    case platform::ShellResult::kRunnable:
      break;
  }
  return {};
}

void TellShellOpenFailure(HWND owner, platform::ShellResult result, const std::filesystem::path& file, bool folder) {
  const std::wstring text = ShellOpenFailureText(result, file, folder);
  if (!text.empty()) MessageBoxW(owner, text.c_str(), kCaption, MB_OK | MB_ICONWARNING);
}

}  // namespace ui
