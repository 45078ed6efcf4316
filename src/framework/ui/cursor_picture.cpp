/*
 * Gives each readable picture file a stable cursor id and maps ids back to paths, through one
 * process-wide registry guarded by a mutex.
 */
#include "framework/ui/cursor_picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <map>
#include <mutex>

#include "framework/base/logger.h"

namespace ui {

namespace {

// Far above the system cursors' ids (32512...).
constexpr int kFirstPictureCursor = 0x10000;

// The two maps are only written together under the lock, so each is the inverse of the other.
struct Registry {
  std::mutex lock;
  std::map<std::filesystem::path, int> ids;
  std::map<int, std::filesystem::path> paths;
};

Registry& GetRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

int LoadCursorPicture(const std::filesystem::path& picture) {
  Registry& r = GetRegistry();
  {
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.ids.find(picture);
    if (it != r.ids.end()) return it->second;
  }
  GError* error = nullptr;
  // The file is decoded outside the lock only to prove it readable, and the pixbuf is dropped at
  // once.
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(picture.c_str(), &error);
  if (!pixbuf) {
    QLOG_WAR("ui_kit", L"cursor picture not read: {0}") << picture.string();
    if (error) g_error_free(error);
    return 0;
  }
  g_object_unref(pixbuf);
  std::lock_guard<std::mutex> guard(r.lock);
  // Checked again because another thread may have registered the same path while the lock was
  // free.
  auto it = r.ids.find(picture);
  if (it != r.ids.end()) return it->second;
  // Ids follow the count: the first picture gets 0x10000 and the second 0x10001. Failed loads
  // never register, so they are tried again on each call.
  const int id = kFirstPictureCursor + static_cast<int>(r.ids.size());
  r.ids[picture] = id;
  r.paths[id] = picture;
  return id;
}

std::filesystem::path CursorPicturePath(int cursor) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.paths.find(cursor);
  return it == r.paths.end() ? std::filesystem::path() : it->second;
}

}  // namespace ui
