// The picture viewer with a 6000 x 4000 photo, each figure beside a bare
// Cairo paint of the same pixels from the same run:
// - a zoom step: the viewer makes its kept rendering at the new scale and
//   paints the window; the baseline scales the picture into a window-sized
//   surface once;
// - a pan step at 1:1: the viewer paints the window from its kept rendering;
//   the baseline copies the visible part of the picture;
// - a step at the highest zoom (5): the kept rendering stays within its cap
//   and the paint scales on the way; the baseline paints the visible part
//   through the same scaling.
// Peak memory while repainting (VmHWM, reset once the picture is decoded)
// comes with each figure: the decoded picture and whatever is kept beside it.
// Ratios near 1 say the viewer costs what drawing the pixels costs.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "bench_util.h"
#include "framework/base/string_util.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/image_cache.h"
#include "framework/ui/test_driver.h"
#include "media/image_preview_host.h"
#include "media/image_view_form.h"
#include "media/ui_image_view.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

std::map<std::string, double> g_peak_mb;

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double PeakMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

const std::filesystem::path& PictureFile() {
  static std::filesystem::path file = [] {
    std::filesystem::path f = std::filesystem::temp_directory_path() / "orv_image_view_bench.png";
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kWidth, kHeight);
    int stride = gdk_pixbuf_get_rowstride(pixbuf);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        guchar* p = pixels + static_cast<std::size_t>(y) * stride + x * 3;
        p[0] = static_cast<guchar>(x * 255 / kWidth);
        p[1] = static_cast<guchar>(y * 255 / kHeight);
        p[2] = static_cast<guchar>((x ^ y) & 0xFF);
      }
    }
    gdk_pixbuf_save(pixbuf, f.c_str(), "png", nullptr, "compression", "1", nullptr);
    g_object_unref(pixbuf);
    return f;
  }();
  return file;
}

void StartKit() {
  static bool started = false;
  if (started) return;
  started = true;
  setenv("ORV_HEADLESS", "1", 1);
  ui::TestDriver::EnsureUiThread();
  ui::GlobalManager::Startup(std::filesystem::path(ORV_BENCH_SOURCE_DIR) / "resources", L"themes/default", L"");
}

ImageViewForm* OpenViewer() {
  StartKit();
  ImagePreviewHost::Instance()->Show(nbase::UTF8ToUTF16(PictureFile().u8string()), true, false, L"");
  ImageViewForm* form = ImagePreviewHost::Instance()->GetForm();
  ui::TestDriver::Pump();
  form->PaintNow();
  return form;
}

void CloseViewer(ImageViewForm* form) {
  form->Destroy();
  ui::TestDriver::Pump();
}

UiImageView* View(ImageViewForm* form) { return dynamic_cast<UiImageView*>(form->FindControl(L"image_view")); }

void Repaint(ImageViewForm* form) {
  form->Invalidate(form->GetClientRect());
  form->PaintNow();
}

// The bare side: the decoded picture and a window-sized surface.
struct BareCanvas {
  cairo_surface_t* picture = nullptr;
  cairo_surface_t* window = nullptr;
  BareCanvas() {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(PictureFile().c_str(), nullptr);
    picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(picture);
    // A plain copy of the pixels in Cairo's layout.
    cairo_surface_flush(picture);
    unsigned char* dst = cairo_image_surface_get_data(picture);
    int dst_stride = cairo_image_surface_get_stride(picture);
    const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
    int src_stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < kHeight; ++y) {
      auto* d = reinterpret_cast<uint32_t*>(dst + y * dst_stride);
      const guchar* s = src + static_cast<std::size_t>(y) * src_stride;
      for (int x = 0; x < kWidth; ++x) d[x] = 0xFF000000u | (s[x * 3] << 16) | (s[x * 3 + 1] << 8) | s[x * 3 + 2];
    }
    cairo_surface_mark_dirty(picture);
    cairo_destroy(cr);
    g_object_unref(pixbuf);
    window = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1600, 1000);
  }
  ~BareCanvas() {
    cairo_surface_destroy(picture);
    cairo_surface_destroy(window);
  }
  // The picture at a scale, panned by (x, y) pixels of the scaled picture.
  void Paint(double scale, double x, double y) {
    cairo_t* cr = cairo_create(window);
    cairo_rectangle(cr, 12, 12, 1576, 976);
    cairo_clip(cr);
    cairo_translate(cr, 12 - x, 12 - y);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), scale == 1.0 ? CAIRO_FILTER_FAST : CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(window);
  }
};

void ViewerZoom(benchmark::State& state) {
  ui::ImageCache::Instance().Clear();
  ImageViewForm* form = OpenViewer();
  UiImageView* view = View(form);
  bool out = false;
  ResetPeak();
  for (auto _ : state) {
    view->Zoom(out);
    out = !out;
    Repaint(form);
  }
  state.SetItemsProcessed(state.iterations());
  g_peak_mb["viewer zoom"] = PeakMb();
  CloseViewer(form);
}
BENCHMARK(ViewerZoom)->Unit(benchmark::kMillisecond)->UseRealTime();

void BareZoom(benchmark::State& state) {
  BareCanvas canvas;
  double scale = 0.26;
  ResetPeak();
  for (auto _ : state) {
    canvas.Paint(scale, 0, 0);
    scale = scale == 0.26 ? 0.36 : 0.26;
  }
  state.SetItemsProcessed(state.iterations());
  g_peak_mb["bare zoom"] = PeakMb();
}
BENCHMARK(BareZoom)->Unit(benchmark::kMillisecond)->UseRealTime();

void ViewerPan(benchmark::State& state) {
  ui::ImageCache::Instance().Clear();
  ImageViewForm* form = OpenViewer();
  UiImageView* view = View(form);
  view->SetScale(1.0f);
  Repaint(form);
  int step = 0;
  ResetPeak();
  for (auto _ : state) {
    view->SetOffsets((step % 40) * 10 - 200, (step % 30) * 10 - 150);
    ++step;
    Repaint(form);
  }
  state.SetItemsProcessed(state.iterations());
  g_peak_mb["viewer pan"] = PeakMb();
  CloseViewer(form);
}
BENCHMARK(ViewerPan)->Unit(benchmark::kMillisecond)->UseRealTime();

void BarePan(benchmark::State& state) {
  BareCanvas canvas;
  int step = 0;
  ResetPeak();
  for (auto _ : state) {
    canvas.Paint(1.0, 2212 + (step % 40) * 10, 1512 + (step % 30) * 10);
    ++step;
  }
  state.SetItemsProcessed(state.iterations());
  g_peak_mb["bare pan"] = PeakMb();
}
BENCHMARK(BarePan)->Unit(benchmark::kMillisecond)->UseRealTime();

void ViewerHighZoom(benchmark::State& state) {
  ui::ImageCache::Instance().Clear();
  ImageViewForm* form = OpenViewer();
  UiImageView* view = View(form);
  view->SetScale(5.0f);
  Repaint(form);
  int step = 0;
  ResetPeak();
  for (auto _ : state) {
    view->SetOffsets((step % 40) * 25 - 500, (step % 30) * 25 - 375);
    ++step;
    Repaint(form);
  }
  state.SetItemsProcessed(state.iterations());
  g_peak_mb["viewer at 5x"] = PeakMb();
  CloseViewer(form);
}
BENCHMARK(ViewerHighZoom)->Unit(benchmark::kMillisecond)->UseRealTime();

void BareHighZoom(benchmark::State& state) {
  BareCanvas canvas;
  int step = 0;
  ResetPeak();
  for (auto _ : state) {
    canvas.Paint(5.0, 15000 - 788 + (step % 40) * 25, 10000 - 488 + (step % 30) * 25);
    ++step;
  }
  state.SetItemsProcessed(state.iterations());
  g_peak_mb["bare at 5x"] = PeakMb();
}
BENCHMARK(BareHighZoom)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintMemory(const char* what, const char* ours, const char* base) {
  double a = g_peak_mb[ours], b = g_peak_mb[base];
  if (a > 0 && b > 0) std::printf("ratio %s peak memory: %.2f  (%.1f MB vs %.1f MB)\n", what, a / b, a, b);
}

}  // namespace

int main(int argc, char** argv) {
  PictureFile();
  return bench_util::RunBenchmarks(argc, argv, [](const bench_util::RatioReporter& runs) {
    bench_util::PrintRateRatio(runs, "zoom step repaints per second, viewer vs bare Cairo", "ViewerZoom", "BareZoom", 1);
    bench_util::PrintRateRatio(runs, "pan repaints per second at 1:1, viewer vs bare Cairo", "ViewerPan", "BarePan", 1);
    bench_util::PrintRateRatio(runs, "pan repaints per second at 5x, viewer vs bare Cairo", "ViewerHighZoom",
                               "BareHighZoom", 1);
    PrintMemory("zoom", "viewer zoom", "bare zoom");
    PrintMemory("pan", "viewer pan", "bare pan");
    PrintMemory("5x", "viewer at 5x", "bare at 5x");
  });
}
