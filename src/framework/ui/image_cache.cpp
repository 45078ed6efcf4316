#include "framework/ui/image_cache.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <system_error>
#include <vector>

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

// The loader for the kinds our skins and chats use, known from the first
// bytes: naming it spares gdk-pixbuf's content-type guess, which loads the
// whole MIME database on first use (a large share of the first window's
// start-up). Anything else goes through the guess.
const char* LoaderTypeOf(const unsigned char* head, std::size_t size) {
  if (size >= 8 && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0) return "png";
  if (size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return "jpeg";
  if (size >= 6 && (std::memcmp(head, "GIF87a", 6) == 0 || std::memcmp(head, "GIF89a", 6) == 0)) return "gif";
  return nullptr;
}

struct LoadedSize {
  int width = -1;
  int height = -1;
};

void OnSizePrepared(GdkPixbufLoader*, int width, int height, LoadedSize* size) {
  size->width = width;
  size->height = height;
}

// Decodes a file of a known kind, reading it once. The size check runs as
// soon as the header is in, before the pixels are decoded.
GdkPixbufAnimation* LoadKnownKind(const std::filesystem::path& file, const char* type, long long pixel_limit,
                                  int* width, int* height) {
  FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, nullptr);
  if (!loader) {
    std::fclose(in);
    return nullptr;
  }
  LoadedSize size;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &size);
  std::vector<unsigned char> chunk(64 * 1024);
  bool ok = true;
  bool too_large = false;
  for (std::size_t got; ok && (got = std::fread(chunk.data(), 1, chunk.size(), in)) > 0;) {
    ok = gdk_pixbuf_loader_write(loader, chunk.data(), got, nullptr);
    too_large = size.width >= 0 && static_cast<long long>(size.width) * size.height > pixel_limit;
    if (too_large) ok = false;
  }
  std::fclose(in);
  // Closing ends the decode even after a failed write; its own error then
  // says nothing new.
  ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
  GdkPixbufAnimation* anim = ok ? gdk_pixbuf_loader_get_animation(loader) : nullptr;
  if (anim) g_object_ref(anim);
  g_object_unref(loader);
  if (too_large) {
    QLOG_WAR("ui_kit", L"picture too large: {0} {1}x{2}") << file.string() << size.width << size.height;
  } else if (!anim) {
    QLOG_WAR("ui_kit", L"picture unreadable: {0}") << file.string();
  }
  *width = size.width;
  *height = size.height;
  return anim;
}

// Any other kind: the size from the header first, then the decode.
GdkPixbufAnimation* LoadGuessedKind(const std::filesystem::path& file, long long pixel_limit, int* width,
                                    int* height) {
  if (!gdk_pixbuf_get_file_info(file.c_str(), width, height)) {
    QLOG_WAR("ui_kit", L"not a picture: {0}") << file.string();
    return nullptr;
  }
  if (static_cast<long long>(*width) * *height > pixel_limit) {
    QLOG_WAR("ui_kit", L"picture too large: {0} {1}x{2}") << file.string() << *width << *height;
    return nullptr;
  }
  GError* error = nullptr;
  GdkPixbufAnimation* anim = gdk_pixbuf_animation_new_from_file(file.c_str(), &error);
  if (!anim) {
    QLOG_WAR("ui_kit", L"picture unreadable: {0} {1}") << file.string()
                                                      << std::string(error ? error->message : "");
  }
  if (error) g_error_free(error);
  return anim;
}

std::shared_ptr<ImageData> Decode(const std::filesystem::path& file, long long pixel_limit) {
  unsigned char head[8] = {};
  std::size_t head_size = 0;
  if (FILE* in = std::fopen(file.c_str(), "rb")) {
    head_size = std::fread(head, 1, sizeof head, in);
    std::fclose(in);
  }
  int info_w = 0, info_h = 0;
  const char* type = LoaderTypeOf(head, head_size);
  GdkPixbufAnimation* anim = type ? LoadKnownKind(file, type, pixel_limit, &info_w, &info_h)
                                  : LoadGuessedKind(file, pixel_limit, &info_w, &info_h);
  if (!anim) return nullptr;
  auto data = std::make_shared<ImageData>();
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
