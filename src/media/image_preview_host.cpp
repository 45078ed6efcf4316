/*
 * Keeps one viewer window, the id of the picture it shows and the list that previous and next
 * walk. Show makes the window on first use. The window calls OnFormDestroyed as it goes, which
 * clears the pointer so that the next Show makes a new one. Neighbours and position come from a
 * linear search of the list for the current id, so when an id repeats, the first one counts.
 */
#include "media/image_preview_host.h"

#include <filesystem>
#include <system_error>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/win_defs.h"
#include "media/image_view_form.h"

ImagePreviewHost* ImagePreviewHost::Instance() {
  // Made on the first call and kept for the life of the process.
  static ImagePreviewHost host;
  return &host;
}

bool ImagePreviewHost::Show(const std::wstring& path, bool resize, bool no_save, const std::wstring& id) {
  if (!form_) {
    auto* form = new ImageViewForm;
    // Set before Create, so a window destroyed while it is being made matches it in
    // OnFormDestroyed.
    form_ = form;
    if (!form->Create(nullptr, L"", WS_OVERLAPPEDWINDOW, 0, true)) {
      // The window went while it was made (a damaged skin) and deletes
      // itself; it is never shown.
      form_ = nullptr;
      QLOG_ERR("image_view", L"the picture viewer could not be made for {0}") << path;
      return false;
    }
  }
  // Set before loading, because the load updates the previous and next buttons from this id.
  current_id_ = id;
  ImageViewForm* form = form_;
  form->LoadPicture(resize, no_save, path);
  if (!form->IsWindowVisible()) {
    form->ShowWindow(true, true);
    form->CenterWindow();
  }
  form->ActiveWindow();
  return true;
}

int ImagePreviewHost::NeighbourIndex(bool forward) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].id != current_id_) continue;
    if (forward) return i + 1 < entries_.size() ? static_cast<int>(i + 1) : -1;
    return i > 0 ? static_cast<int>(i - 1) : -1;
  }
  return -1;
}

bool ImagePreviewHost::ShowNext(bool forward) {
  int index = NeighbourIndex(forward);
  if (index < 0) return false;
  // Copied: showing may not change the list, but the entry must outlive
  // the call whatever the window does.
  ImagePreviewEntry next = entries_[static_cast<std::size_t>(index)];
  std::error_code error;
  bool exists = std::filesystem::exists(std::filesystem::u8path(nbase::UTF16ToUTF8(next.path)), error);
  // A missing file with a URL is not shown, yet the call still reports true.
  if (exists || next.url.empty()) Show(next.path, false, false, next.id);
  return true;
}

bool ImagePreviewHost::HasNeighbour(bool forward) const { return NeighbourIndex(forward) >= 0; }

void ImagePreviewHost::GetPosition(int& position, int& count) const {
  count = static_cast<int>(entries_.size());
  position = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].id == current_id_) {
      position = static_cast<int>(i + 1);
      break;
    }
  }
}

void ImagePreviewHost::OnFormDestroyed(ImageViewForm* form) {
  if (form_ == form) form_ = nullptr;
}
