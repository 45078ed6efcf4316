// Time from the start of the client's start-up to its sign-in window shown
// (headless host), beside a bare GTK window with one label from gtk_init to
// its first paint, in one run. Run under Xvfb for the GTK figure.
//
// The client's figure covers the start-up steps (folders, settings, the
// login database, the kit and its theme, the skin, the version check
// against a service that is not there); its shutdown is not counted.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "orvanta_app.h"
#include "connection/login_form.h"
#include "core/path_util.h"
#include "framework/ui/window.h"

// The few GTK calls of the bare window, declared here so the benchmark
// needs no GTK headers.
extern "C" {
typedef struct _GtkWidget GtkWidget;
int gtk_init_check(int* argc, char*** argv);
GtkWidget* gtk_window_new(int type);
void gtk_window_set_title(GtkWidget* window, const char* title);
void gtk_window_set_default_size(GtkWidget* window, int width, int height);
GtkWidget* gtk_label_new(const char* text);
void gtk_container_add(GtkWidget* container, GtkWidget* child);
void gtk_widget_show_all(GtkWidget* widget);
void gtk_widget_destroy(GtkWidget* widget);
unsigned long g_signal_connect_data(void* instance, const char* signal, void (*handler)(), void* data,
                                    void* destroy_data, int flags);
int g_main_context_iteration(void* context, int may_block);
}

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The client finds its resources beside its program; here the benchmark's.
void PrepareInstallation() {
  static bool done = false;
  if (done) return;
  done = true;
  fs::path resources = GetExeDir() / "resources";
  fs::path source = fs::path(__FILE__).parent_path().parent_path() / "resources";
  std::error_code ec;
  if (!fs::exists(resources)) fs::create_directory_symlink(source, resources, ec);
  char templ[] = "/tmp/orv_startup_bench_XXXXXX";
  if (mkdtemp(templ)) setenv("XDG_DATA_HOME", templ, 1);
  setenv("ORV_HEADLESS", "1", 1);
}

void BM_ClientLoginWindowShown(benchmark::State& state) {
  PrepareInstallation();
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    Clock::duration shown{};
    orvanta::RunObserver observer;
    observer.on_login_shown = [&](ui::LoginForm* form) {
      shown = Clock::now() - start;
      ui::PostMessage(form->GetHWND(), WM_CLOSE, 0, 0);
    };
    orvanta::RunClient(&observer);
    state.SetIterationTime(std::chrono::duration<double>(shown).count());
  }
}
BENCHMARK(BM_ClientLoginWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void OnDraw(GtkWidget*, void*, void* flag) { *static_cast<bool*>(flag) = true; }

void BM_BareGtkHelloWindowShown(benchmark::State& state) {
  Clock::time_point init_start = Clock::now();
  if (!std::getenv("DISPLAY") || !gtk_init_check(nullptr, nullptr)) {
    state.SkipWithError("no display: run under xvfb-run");
    for (auto _ : state) {
    }
    return;
  }
  Clock::duration init_time = Clock::now() - init_start;
  bool first = true;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    bool drawn = false;
    GtkWidget* window = gtk_window_new(0);
    gtk_window_set_title(window, "hello");
    gtk_window_set_default_size(window, 400, 490);
    gtk_container_add(window, gtk_label_new("你好"));
    g_signal_connect_data(window, "draw", reinterpret_cast<void (*)()>(OnDraw), &drawn, nullptr, 0);
    gtk_widget_show_all(window);
    while (!drawn) g_main_context_iteration(nullptr, 1);
    Clock::duration elapsed = Clock::now() - start;
    // gtk_init runs once a process; the first window carries it.
    if (first) elapsed += init_time;
    first = false;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    gtk_widget_destroy(window);
    while (g_main_context_iteration(nullptr, 0)) {
    }
  }
}
BENCHMARK(BM_BareGtkHelloWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
