#include "framework/host/gtk_host.h"
#include "framework/host/file_dialog_patterns.h"

#include <cstdlib>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/thread_manager.h"
#include "framework/host/gtk_signal_guard.h"
#include "framework/host/gtk_window_host.h"
#include "framework/ui/message_box.h"
#include "framework/ui/window.h"

namespace host {

namespace {

// The GTK window of a kit window; null for none (or one of another host).
GtkWindow* GtkOf(HWND owner) {
  ui::Window* window = ui::Window::FromHandle(owner);
  auto* host = window ? dynamic_cast<GtkWindowHost*>(window->GetHost()) : nullptr;
  return host ? host->GetGtkWindow() : nullptr;
}

// A chooser's answer while the chooser is up. It goes with the dialog:
// answered, or unanswered when the dialog goes with its owner's window
// (dropping the answer lets the owner's hold go too).
struct PendingChooser {
  std::function<void(const std::wstring&)> done;
};

void OnChooserGone(GtkWidget*, gpointer user) { delete static_cast<PendingChooser*>(user); }

void OnFileChosen(GtkDialog* dialog, gint response, gpointer user) {
  auto* pending = static_cast<PendingChooser*>(user);
  std::wstring path;
  if (response == GTK_RESPONSE_ACCEPT) {
    gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (file) path = nbase::UTF8ToUTF16(file);
    g_free(file);
  }
  std::function<void(const std::wstring&)> call = std::move(pending->done);
  pending->done = nullptr;
  // The dialog answers once: it goes here, and its pending answer with it.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // The answer arrives as a task, as the program expects.
  nbase::ThreadManager::PostTask(nbase::kThreadUI, [call, path]() {
    if (call) call(path);
  });
}

}  // namespace

std::unique_ptr<GtkPlatform> GtkPlatform::Create() {
  // Windows are placed by position, which only X11 allows. GDK keeps a
  // copy of the choice per call and drops the one before unfreed: chosen
  // once for the process, however often a host is installed.
  static const bool x11_chosen = (gdk_set_allowed_backends("x11"), true);
  (void)x11_chosen;
  // GDK sets up GL when it opens the display, to pick its visuals, and so
  // maps Mesa's driver and LLVM into a program that draws with Cairo
  // alone; the alpha visual of round corners comes without it. GDK reads
  // the switch once, here: a value the user set stays theirs, and the
  // programs we start get the environment as it was.
  const bool gl_chosen_by_user = std::getenv("GDK_GL") != nullptr;
  if (!gl_chosen_by_user) setenv("GDK_GL", "disable", 1);
  const bool started = gtk_init_check(nullptr, nullptr);
  if (!gl_chosen_by_user) unsetenv("GDK_GL");
  if (!started) return nullptr;
  return std::unique_ptr<GtkPlatform>(new GtkPlatform);
}

std::unique_ptr<ui::WindowHost> GtkPlatform::CreateWindowHost(ui::Window* window) {
  return std::make_unique<GtkWindowHost>(window);
}

ui::UiRect GtkPlatform::GetWorkArea() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return ui::UiRect(0, 0, 1024, 768);
  GdkRectangle r;
  gdk_monitor_get_workarea(monitor, &r);
  return ui::UiRect(r.x, r.y, r.x + r.width, r.y + r.height);
}

ui::CPoint GtkPlatform::GetCursorPos() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return ui::CPoint();
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  return ui::CPoint(x, y);
}

int GtkPlatform::GetScreenDpi() {
  GdkScreen* screen = gdk_screen_get_default();
  double dpi = screen ? gdk_screen_get_resolution(screen) : -1;
  return dpi > 0 ? static_cast<int>(dpi + 0.5) : 96;
}

int GtkPlatform::MessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
  // The kit's own box, in the theme's look; GTK's dialog would speak the
  // locale's language and sit wherever the window manager (if any) puts it.
  return ui::MessageBoxWindow::Run(owner, text, caption, type);
}

void GtkPlatform::OpenMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
                                 std::function<void(int answer)> answered) {
  ui::MessageBoxWindow::Show(owner, text, caption, type, std::move(answered));
}

std::function<void()> GtkPlatform::OpenFileDialog(const ui::FileDialogRequest& request,
                                                  std::function<void(const std::wstring& path)> done) {
  GtkFileChooserAction action = request.save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
  std::string title = nbase::UTF16ToUTF8(request.title);
  if (title.empty()) title = request.save ? "另存为" : "打开";
  GtkWindow* parent = GtkOf(request.owner);
  GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                  request.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
  // Modal to its owner, as the system's chooser is: it stays over the
  // owner, GTK hands it the keys typed meanwhile, and it goes with the
  // owner's window.
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  if (parent) gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  if (!request.folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), request.folder.c_str());
  if (request.save) {
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    if (!request.default_name.empty()) {
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), nbase::UTF16ToUTF8(request.default_name).c_str());
    }
  }
  for (const auto& [label, pattern] : request.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, nbase::UTF16ToUTF8(label).c_str());
    for (const std::string& one : CaseFreePatterns(nbase::UTF16ToUTF8(pattern))) {
      gtk_file_filter_add_pattern(filter, one.c_str());
    }
    gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);
  }
  auto* pending = new PendingChooser{std::move(done)};
  ConnectGuarded<&OnChooserGone>(dialog, "destroy", pending);
  ConnectGuarded<&OnFileChosen>(dialog, "response", pending);
  gtk_widget_show(dialog);
  // The keys go to the chooser at once, also where no window manager
  // moves the focus to a new window.
  gtk_window_present(GTK_WINDOW(dialog));
  // The owner's hold, and this with it, goes before the chooser does: at
  // its answer, or with its answer dropped as the chooser is destroyed.
  return [dialog] { gtk_window_present(GTK_WINDOW(dialog)); };
}

}  // namespace host
