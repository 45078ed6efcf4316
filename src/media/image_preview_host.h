#pragma once
// The process's one picture viewer: a click on a chat picture, a history
// picture or a goods picture asks it to show a file. It makes the viewer
// window on first use, reuses it while it is open and forgets it when it
// closes. UI thread only.

#include <string>
#include <vector>

class ImageViewForm;

struct ImagePreviewEntry {
  std::wstring id;
  std::wstring url;
  std::wstring path;
};

class ImagePreviewHost {
 public:
  static ImagePreviewHost* Instance();

  // Shows a picture file: resize fits the window to the picture, no_save
  // disables saving a copy, id becomes the current entry. False when the
  // viewer cannot be made (a damaged installation; logged).
  bool Show(const std::wstring& path, bool resize, bool no_save, const std::wstring& id);
  // Shows the neighbour of the current entry; false when there is none.
  bool ShowNext(bool forward);
  bool HasNeighbour(bool forward) const;
  // The 1-based place of the current entry (0 when it is not listed) and
  // the number of entries.
  void GetPosition(int& position, int& count) const;

  // The list the previous and next buttons walk: a picture of a chat or of
  // the history gives the pictures of its list; a picture shown with an id
  // the list does not hold (a goods picture) has no neighbours.
  void SetEntries(std::vector<ImagePreviewEntry> entries) { entries_ = std::move(entries); }

  // The open window, or null.
  ImageViewForm* GetForm() const { return form_; }
  // The window tells the host it is going.
  void OnFormDestroyed(ImageViewForm* form);

 private:
  ImagePreviewHost() = default;
  // The index of the current entry's neighbour, or -1.
  int NeighbourIndex(bool forward) const;

  ImageViewForm* form_ = nullptr;
  std::wstring current_id_;
  std::vector<ImagePreviewEntry> entries_;
};
