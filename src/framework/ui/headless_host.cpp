/*
 * Supplies the displayless HostPlatform: window hosts that only report each presented frame and a
 * clipboard held in the process. Message boxes and file dialogs are answered from queued scripts,
 * and their calls are recorded for tests to read. GetHostPlatform installs this platform lazily
 * when none was set. The Win32-style functions at the end read the cursor, the key state and boxes
 * through it, the key state from a map shared under a mutex.
 */
#include "framework/ui/headless_host.h"

#include <mutex>

#include "framework/base/thread_manager.h"
#include "framework/ui/clipboard.h"
#include "framework/ui/window.h"

namespace ui {

namespace {

class HeadlessWindowHost : public WindowHost {
 public:
  explicit HeadlessWindowHost(Window* window) : window_(window) {}
  void Show(bool show, bool activate) override {}
  void SetBounds(const UiRect& screen_rect) override {}
  void SetTitle(const std::wstring& title) override {}
  // The window's picture is all there is to show.
  void Present(const UiRect& dirty) override { window_->OnFramePresented(); }

 private:
  Window* window_;
};

std::unique_ptr<HostPlatform>& PlatformSlot() {
  static std::unique_ptr<HostPlatform> platform;
  return platform;
}

std::mutex& KeyLock() {
  static std::mutex lock;
  return lock;
}
std::map<int, bool>& Keys() {
  static std::map<int, bool> keys;
  return keys;
}

}  // namespace

std::unique_ptr<WindowHost> HeadlessPlatform::CreateWindowHost(Window* window) {
  return std::make_unique<HeadlessWindowHost>(window);
}

void HeadlessPlatform::SetClipboard(const DataObject& data) {
  clipboard_.clear();
  // Replaces the whole clipboard. Formats whose data cannot be read are left out, and the rest
  // keep the offered order.
  for (const std::string& format : data.GetFormats()) {
    std::string bytes;
    if (data.GetData(format, &bytes)) clipboard_.emplace_back(format, std::move(bytes));
  }
}

std::vector<std::string> HeadlessPlatform::GetClipboardFormats() {
  std::vector<std::string> formats;
  for (const auto& item : clipboard_) formats.push_back(item.first);
  return formats;
}

bool HeadlessPlatform::GetClipboardData(const std::string& format, std::string* bytes) {
  for (const auto& item : clipboard_) {
    // The first entry of a matching format answers.
    if (item.first != format) continue;
    *bytes = item.second;
    return true;
  }
  return false;
}

int HeadlessPlatform::NextBoxAnswer(UINT type) {
  if (!box_answers_.empty()) {
    int answer = box_answers_.front();
    box_answers_.pop_front();
    return answer;
  }
  // The low four bits choose the buttons: MB_YESNO | MB_ICONQUESTION (0x24) masks to MB_YESNO and
  // answers IDYES, and every other set answers IDOK.
  return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

int HeadlessPlatform::MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
  box_calls_.push_back({owner, text, caption, type});
  return NextBoxAnswer(type);
}

void HeadlessPlatform::OpenMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                                      std::function<void(int)> answered) {
  box_calls_.push_back({owner, text, caption, type});
  // The answer is taken at call time, so scripted answers pair with boxes in call order even
  // though delivery waits for the posted task.
  const int answer = NextBoxAnswer(type);
  nbase::ThreadManager::PostTask(nbase::kThreadUI, [answered, answer]() {
    if (answered) answered(answer);
  });
}

std::function<void()> HeadlessPlatform::OpenFileDialog(const FileDialogRequest& request,
                                                       std::function<void(const std::wstring&)> done) {
  dialog_calls_.push_back(request);
  std::wstring answer;
  // Without a scripted path, the callback gets an empty one.
  if (!dialog_answers_.empty()) {
    answer = dialog_answers_.front();
    dialog_answers_.pop_front();
  }
  nbase::ThreadManager::PostTask(nbase::kThreadUI, [done, answer]() {
    if (done) done(answer);
  });
  // The returned function is null, so there is nothing to cancel.
  return nullptr;
}

HostPlatform* GetHostPlatform() {
  auto& slot = PlatformSlot();
  // With no platform set, the first call installs the headless one.
  if (!slot) slot = std::make_unique<HeadlessPlatform>();
  return slot.get();
}

void SetHostPlatform(std::unique_ptr<HostPlatform> platform) { PlatformSlot() = std::move(platform); }

HeadlessPlatform* GetHeadlessPlatform() { return dynamic_cast<HeadlessPlatform*>(GetHostPlatform()); }

void SetKeyDown(int vk, bool down) {
  std::lock_guard<std::mutex> guard(KeyLock());
  Keys()[vk] = down;
}

}  // namespace ui

bool GetCursorPos(POINT* point) {
  // A null point fails; otherwise the position comes from the current platform.
  if (!point) return false;
  *point = ui::GetHostPlatform()->GetCursorPos();
  return true;
}

short GetKeyState(int vk) {
  std::lock_guard<std::mutex> guard(ui::KeyLock());
  auto it = ui::Keys().find(vk);
  // Down keys report the high bit, as Win32 does, and keys never set read as up.
  return (it != ui::Keys().end() && it->second) ? static_cast<short>(0x8000) : 0;
}

int MessageBoxW(HWND owner, const wchar_t* text, const wchar_t* caption, UINT type) {
  // A null text or caption is passed on as an empty string.
  return ui::GetHostPlatform()->MessageBox(owner, text ? text : L"", caption ? caption : L"", type);
}
