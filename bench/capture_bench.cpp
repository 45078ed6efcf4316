// The screenshot tool's costs, each beside its baseline in one run:
//   - a mouse-move repaint of a shape in progress over 500 finished units
//     against over one (finished units come from the cache, so the cost
//     should follow what changes, not how much is drawn);
//   - a 2,000-point brush stroke drawn incrementally (each move paints its
//     new segment) against drawn whole at every move;
//   - the screen module's capture of the whole screen against a bare
//     XGetImage of the root (needs a display: scripts/bench gives Xvfb).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench_util.h"
#include "framework/ui/box.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "media/draw_unit.h"
#include "media/screen_edit.h"
#include "platform/screen.h"

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

void StartKit() {
  static bool started = false;
  if (started) return;
  started = true;
  setenv("ORV_HEADLESS", "1", 0);
  ui::TestDriver::EnsureUiThread();
  ui::GlobalManager::Startup(std::filesystem::path(__FILE__).parent_path().parent_path() / "resources",
                             L"themes/default", L"");
}

// The capture window's layers: the desktop picture, the canvas over it.
class CanvasWindow : public ui::Window {
 public:
  CanvasWindow() {
    Create(nullptr, L"bench", 0, 0, true, ui::UiRect(0, 0, kWidth, kHeight));
    desktop_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(desktop_);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, kWidth, kHeight);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.2, 0.4, 0.6);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.9, 0.8, 0.3);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_destroy(cr);
    auto* root = new ui::Box;
    auto* bg = new ui::Control;
    bg->SetBkPicture(desktop_);
    root->Add(bg);
    canvas = new ui::ScreenEdit;
    root->Add(canvas);
    AttachRoot(root);
    canvas->SetClipRect(ui::UiRect(100, 100, 1499, 899));
  }
  ~CanvasWindow() override { cairo_surface_destroy(desktop_); }
  void AddRectangles(int count) {
    canvas->SetTool(ui::kToolRectangle);
    for (int i = 0; i < count; ++i) {
      const int x = 110 + (i * 37) % 1300, y = 110 + (i * 53) % 700;
      canvas->SetDrawing(true);
      canvas->BeginUnit({x, y});
      canvas->EndUnit({x + 60, y + 40});
    }
    PaintNow();
  }
  ui::ScreenEdit* canvas = nullptr;

 private:
  cairo_surface_t* desktop_ = nullptr;
};

void BM_MoveRepaint(benchmark::State& state) {
  StartKit();
  CanvasWindow window;
  window.AddRectangles(static_cast<int>(state.range(0)));
  window.canvas->SetTool(ui::kToolEllipse);
  window.canvas->SetDrawing(true);
  window.canvas->BeginUnit({300, 300});
  int i = 0;
  for (auto _ : state) {
    window.canvas->DragTo({400 + (i % 200), 350 + (i % 100)}, ui::UiRect());
    window.PaintNow();
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(state.range(0)) + " finished units");
}
BENCHMARK(BM_MoveRepaint)->Arg(500)->Arg(1)->Unit(benchmark::kMillisecond);

// Points of a long scribble; neighbours always differ.
std::vector<ui::CPoint> Scribble(int count) {
  std::vector<ui::CPoint> points;
  for (int i = 0; i < count; ++i) points.emplace_back(120 + (i * 7) % 1300, 120 + (i * 13) % 700 + (i % 2));
  return points;
}

void DrawStroke(benchmark::State& state, bool incremental) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  const std::vector<ui::CPoint> points = Scribble(2000);
  for (auto _ : state) {
    ui::DrawUnitBrush brush(points[0].x, points[0].y, ui::UiRect(100, 100, 1499, 899));
    brush.penWidth = 3;
    for (std::size_t i = 1; i < points.size(); ++i) {
      brush.AddPoint(points[i].x, points[i].y);
      brush.Draw(cr, nullptr, incremental);
    }
  }
  state.SetItemsProcessed(state.iterations());
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
void BM_StrokeIncremental(benchmark::State& state) { DrawStroke(state, true); }
void BM_StrokeWhole(benchmark::State& state) { DrawStroke(state, false); }
BENCHMARK(BM_StrokeIncremental)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StrokeWhole)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ScreenCapture(benchmark::State& state) {
  std::unique_ptr<platform::Screen> screen = platform::MakeX11Screen();
  platform::ScreenPicture picture;
  if (!screen->Capture(&picture)) {
    state.SkipWithError("no X display");
    return;
  }
  for (auto _ : state) screen->Capture(&picture);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::to_string(picture.width) + "x" + std::to_string(picture.height));
}
BENCHMARK(BM_ScreenCapture)->Unit(benchmark::kMillisecond);

void BM_BareXGetImage(benchmark::State& state) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    state.SkipWithError("no X display");
    return;
  }
  Window root = DefaultRootWindow(display);
  ::Screen* s = DefaultScreenOfDisplay(display);
  for (auto _ : state) {
    XImage* image = XGetImage(display, root, 0, 0, static_cast<unsigned>(WidthOfScreen(s)),
                              static_cast<unsigned>(HeightOfScreen(s)), AllPlanes, ZPixmap);
    benchmark::DoNotOptimize(image);
    if (image) XDestroyImage(image);
  }
  state.SetItemsProcessed(state.iterations());
  XCloseDisplay(display);
}
BENCHMARK(BM_BareXGetImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Held for the whole run: an X server started for one program resets
  // when its last client leaves, and refuses connections meanwhile.
  Display* keeper = XOpenDisplay(nullptr);
  int status = bench_util::RunBenchmarks(argc, argv, [](const bench_util::RatioReporter& runs) {
    bench_util::PrintRateRatio(runs, "move repaint, 500 finished units to 1 (1 = cost follows the change)",
                               "BM_MoveRepaint/500", "BM_MoveRepaint/1", 1);
    bench_util::PrintRateRatio(runs, "2,000-point stroke, incremental to whole", "BM_StrokeIncremental",
                               "BM_StrokeWhole", 2);
    bench_util::PrintRateRatio(runs, "screen capture to bare XGetImage", "BM_ScreenCapture", "BM_BareXGetImage", 1);
  });
  if (keeper) XCloseDisplay(keeper);
  return status;
}
