#include "framework/ui/image_cache.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <iterator>
#include <system_error>

#include "framework/base/logger.h"

namespace ui {

namespace {

// Cairo wants premultiplied native-endian ARGB; gdk-pixbuf gives RGB(A).
cairo_surface_t* SurfaceFromPixbuf(GdkPixbuf* pixbuf) {
  int w = gdk_pixbuf_get_width(pixbuf);
  int h = gdk_pixbuf_get_height(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  int src_stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* src = gdk_pixbuf_read_pixels(pixbuf);
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
  cairo_surface_flush(surface);
  unsigned char* dst = cairo_image_surface_get_data(surface);
  int dst_stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < h; ++y) {
    const guchar* s = src + y * src_stride;
    auto* d = reinterpret_cast<uint32_t*>(dst + y * dst_stride);
    for (int x = 0; x < w; ++x) {
      uint32_t r = s[0], g = s[1], b = s[2];
      uint32_t a = channels == 4 ? s[3] : 255;
      if (a != 255) {
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      d[x] = (a << 24) | (r << 16) | (g << 8) | b;
      s += channels;
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

bool SamePixelsAs(cairo_surface_t* a, cairo_surface_t* b) {
  int h = cairo_image_surface_get_height(a);
  if (h != cairo_image_surface_get_height(b) || cairo_image_surface_get_stride(a) != cairo_image_surface_get_stride(b)) {
    return false;
  }
  return std::memcmp(cairo_image_surface_get_data(a), cairo_image_surface_get_data(b),
                     static_cast<std::size_t>(h) * cairo_image_surface_get_stride(a)) == 0;
}

std::shared_ptr<ImageData> Decode(const std::filesystem::path& file, long long pixel_limit) {
  GError* error = nullptr;
  int info_w = 0, info_h = 0;
  if (!gdk_pixbuf_get_file_info(file.c_str(), &info_w, &info_h)) {
    QLOG_WAR("ui_kit", L"not a picture: {0}") << file.string();
    return nullptr;
  }
  if (static_cast<long long>(info_w) * info_h > pixel_limit) {
    QLOG_WAR("ui_kit", L"picture too large: {0} {1}x{2}") << file.string() << info_w << info_h;
    return nullptr;
  }
  auto data = std::make_shared<ImageData>();
  GdkPixbufAnimation* anim = gdk_pixbuf_animation_new_from_file(file.c_str(), &error);
  if (!anim) {
    QLOG_WAR("ui_kit", L"picture unreadable: {0} {1}") << file.string()
                                                      << std::string(error ? error->message : "");
    if (error) g_error_free(error);
    return nullptr;
  }
  if (gdk_pixbuf_animation_is_static_image(anim)) {
    GdkPixbuf* still = gdk_pixbuf_animation_get_static_image(anim);
    // Photos carry their orientation in EXIF; show them upright.
    GdkPixbuf* upright = gdk_pixbuf_apply_embedded_orientation(still);
    data->frames.push_back(SurfaceFromPixbuf(upright ? upright : still));
    data->width = gdk_pixbuf_get_width(upright ? upright : still);
    data->height = gdk_pixbuf_get_height(upright ? upright : still);
    if (upright) g_object_unref(upright);
  } else {
    // gdk-pixbuf's animation iterator takes only the old time type.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GTimeVal start = {0, 0};
    GdkPixbufAnimationIter* iter = gdk_pixbuf_animation_get_iter(anim, &start);
    GTimeVal now = start;
    // The iterator hands out one composited picture per step, often the
    // same object; frames are walked by their delays until the picture of
    // the first frame comes round again. The cap keeps a broken file from
    // running on.
    long long frame_pixels = static_cast<long long>(info_w) * info_h;
    for (int i = 0; i < 256 && frame_pixels * (i + 1) <= pixel_limit; ++i) {
      cairo_surface_t* frame = SurfaceFromPixbuf(gdk_pixbuf_animation_iter_get_pixbuf(iter));
      if (i > 0 && SamePixelsAs(frame, data->frames[0])) {
        cairo_surface_destroy(frame);
        break;
      }
      data->frames.push_back(frame);
      int delay = gdk_pixbuf_animation_iter_get_delay_time(iter);
      if (delay < 0) break;  // the last frame of a non-looping animation
      data->delays_ms.push_back(delay < 20 ? 100 : delay);
      g_time_val_add(&now, static_cast<glong>(delay < 1 ? 1 : delay) * 1000);
      gdk_pixbuf_animation_iter_advance(iter, &now);
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_object_unref(iter);
    data->width = gdk_pixbuf_animation_get_width(anim);
    data->height = gdk_pixbuf_animation_get_height(anim);
    if (data->delays_ms.size() < data->frames.size()) data->delays_ms.resize(data->frames.size(), 100);
  }
  g_object_unref(anim);
  return data;
}

}  // namespace

ImageData::~ImageData() {
  for (cairo_surface_t* s : frames) cairo_surface_destroy(s);
}

ImageCache& ImageCache::Instance() {
  static ImageCache cache;
  return cache;
}

std::shared_ptr<ImageData> ImageCache::Load(const std::filesystem::path& file) {
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  if (ec) return nullptr;
  auto time = std::filesystem::last_write_time(file, ec);
  if (ec) return nullptr;
  Key key{file.string(), size, static_cast<long long>(time.time_since_epoch().count())};
  auto it = entries_.find(key);
  if (it != entries_.end()) {
    if (std::shared_ptr<ImageData> shown = it->second.lock()) return shown;
  }
  std::shared_ptr<ImageData> data = Decode(file, pixel_limit_);
  if (!data) return nullptr;
  for (auto e = entries_.begin(); e != entries_.end();) {
    e = e->second.expired() ? entries_.erase(e) : std::next(e);
  }
  entries_[key] = data;
  return data;
}

void ImageCache::Clear() { entries_.clear(); }

}  // namespace ui
