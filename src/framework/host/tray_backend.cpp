#include "framework/host/tray_backend.h"

#include "framework/host/gtk_tray_backend.h"
#include "framework/ui/registered_message.h"
#include "framework/ui/window.h"
#include "framework/ui/window_host.h"

namespace host {

namespace {

class HeadlessTrayBackend : public TrayBackend {
 public:
  ~HeadlessTrayBackend() override { Delete(); }

  bool Add(const TrayIconRecord& record) override {
    HeadlessTrayState& tray = GetHeadlessTray();
    ++tray.calls;
    if (!tray.present) return false;
    ++tray.adds;
    tray.visible = true;
    tray.window = record.window;
    tray.id = record.id;
    tray.callback_message = record.callback_message;
    Apply(record);
    return true;
  }

  bool Modify(const TrayIconRecord& record) override {
    HeadlessTrayState& tray = GetHeadlessTray();
    ++tray.calls;
    if (!tray.visible) return false;
    Apply(record);
    return true;
  }

  void Delete() override {
    HeadlessTrayState& tray = GetHeadlessTray();
    if (!tray.visible) return;
    ++tray.calls;
    tray.visible = false;
  }

  bool HasTrayHost() const override { return GetHeadlessTray().present; }

 private:
  static void Apply(const TrayIconRecord& record) {
    HeadlessTrayState& tray = GetHeadlessTray();
    if (!record.picture.empty()) tray.picture = record.picture;
    if (record.set_tip) tray.tip = record.tip;
  }
};

}  // namespace

std::unique_ptr<TrayBackend> CreateTrayBackend() {
  if (ui::GetHostPlatform()->IsHeadless()) return std::make_unique<HeadlessTrayBackend>();
  return CreateGtkTrayBackend();
}

HeadlessTrayState& GetHeadlessTray() {
  // Never destroyed: a tray icon that lives to the process's exit still
  // takes its icon away then.
  static auto* state = new HeadlessTrayState;
  return *state;
}

bool InjectHeadlessTrayMouse(UINT mouse_message) {
  HeadlessTrayState& tray = GetHeadlessTray();
  if (!tray.visible) return false;
  return ui::PostMessage(tray.window, tray.callback_message, tray.id, static_cast<LPARAM>(mouse_message));
}

void RestartHeadlessTray() {
  HeadlessTrayState& tray = GetHeadlessTray();
  tray.visible = false;
  tray.present = true;
  ui::PostMessage(tray.window, ui::RegisterWindowMessage(L"TaskbarCreated"), 0, 0);
}

}  // namespace host
