#pragma once
// Decoded pictures shared by every control that shows them, keyed by path,
// size and modification time (a file rewritten in place is read again). A
// picture nothing shows any more is freed: a long session shows many.
// PNG, JPEG, BMP and GIF through gdk-pixbuf; GIFs keep all their frames.

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class ImageData {
 public:
  ImageData() = default;
  ~ImageData();
  ImageData(const ImageData&) = delete;
  ImageData& operator=(const ImageData&) = delete;

  int width = 0;
  int height = 0;
  std::vector<cairo_surface_t*> frames;  // owned
  std::vector<int> delays_ms;            // per frame, animated pictures only
  bool IsAnimated() const { return frames.size() > 1; }
  cairo_surface_t* Frame(int index) const {
    return frames.empty() ? nullptr : frames[static_cast<std::size_t>(index) % frames.size()];
  }
};

class ImageCache {
 public:
  static ImageCache& Instance();
  // Null when the file is missing or not a picture (logged once per path).
  std::shared_ptr<ImageData> Load(const std::filesystem::path& file);
  void Clear();
  std::size_t Size() const { return entries_.size(); }
  // Pictures come from the network too: anything over this many pixels
  // (all frames together) is refused rather than decoded into memory.
  void SetPixelLimit(long long pixels) { pixel_limit_ = pixels; }
  long long GetPixelLimit() const { return pixel_limit_; }

 private:
  struct Key {
    std::string path;
    std::uintmax_t size;
    long long mtime;
    bool operator<(const Key& o) const {
      if (path != o.path) return path < o.path;
      if (size != o.size) return size < o.size;
      return mtime < o.mtime;
    }
  };
  std::map<Key, std::weak_ptr<ImageData>> entries_;
  long long pixel_limit_ = 64LL * 1024 * 1024;
};

}  // namespace ui
