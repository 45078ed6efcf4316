#pragma once
// A picture message: a reduced copy of the picture at a size that fits
// 270 x 180, kept in the account's thumbnail folder; the picture viewer on
// a click; copy, save-as, show-in-folder and delete in the menu. A picture
// that cannot be had shows "overdue.png". Decoding, downloading and writing
// the copies run on the bubbles' fetch road.

#include <boost/property_tree/ptree_fwd.hpp>
#include <filesystem>
#include <functional>
#include <string>

#include "chat_content/bubble_item.h"

namespace ui {

// Pictures shown smaller than this lose the skin's frame (it would cover
// most of them).
constexpr int kPictureFrameMinWidth = 73;
constexpr int kPictureFrameMinHeight = 52;

// What making the reduced copies of a picture gave: the picture the bubble
// shows and its size.
struct PictureThumb {
  bool ok = false;
  // The picture was read but its reduced copy could not be written.
  bool not_written = false;
  std::filesystem::path shown;  // the thumbnail, or the picture itself for an animated one
  int width = 0;
  int height = 0;
  bool drop_frame = false;
};

// The worker's part: writes the 270 x 180 crop to thumb, then the zoomed
// copy over it for a large picture, or a copy of the picture itself for one
// that fits; an animated GIF is shown as it is. Logs and fails for a
// missing file, one that is no picture, and a copy that cannot be written.
PictureThumb MakePictureThumb(const std::filesystem::path& picture, const std::filesystem::path& thumb);

// The picture itself, shared with the picture item of the chat history:
// the local picture a content names (fetched when missing), its reduced
// copy shown in "image", the box enabled only once it shows, and the viewer
// on a click, stepping through the pictures of the same list.
class PictureContent : public nbase::SupportWeakCallback {
 public:
  // source names the owner in log lines.
  explicit PictureContent(const char* source) : source_(source) {}
  ~PictureContent() override;

  // Finds the picture's control in content and binds its click.
  void Bind(ButtonBox* content);
  void Fill(const boost::property_tree::ptree& content, const std::wstring& from_id);
  bool OnClick(EventArgs* args);
  // Called when a thumbnail on disk cannot be shown; the box stays disabled.
  void SetOnThumbFailed(std::function<void()> on_failed) { on_thumb_failed_ = std::move(on_failed); }
  // Called with true while the picture is being downloaded, false once it
  // is there or known missing.
  void SetOnLoading(std::function<void(bool)> on_loading) { on_loading_ = std::move(on_loading); }

  // The content's picture, there or not.
  const std::wstring& GetLocalPath() const { return local_path_; }
  const std::wstring& GetThumbPath() const { return thumb_path_; }
  bool IsShown() const { return shown_; }
  // Shows the picture smaller, at its own proportions, where room is less
  // than its width; at its size again once room allows.
  void FitWidth(int room);

 private:
  // The picture's own size, fitted to the room last given.
  void ShowAtSize(int width, int height);
  // The rest of the fill once the picture is on disk (or known missing).
  void ShowLocalPicture(const std::filesystem::path& local);
  bool ShowThumbnail();
  void ApplyPicture(const PictureThumb& thumb);

  // The download's end: the picture, or the expired one when it failed.
  void PictureFetched(const std::filesystem::path& local, bool ok);

  const char* source_;
  std::function<void()> on_thumb_failed_;
  std::function<void(bool)> on_loading_;
  ButtonBox* content_ = nullptr;
  Control* image_ = nullptr;
  std::wstring thumb_path_;
  // The content's picture, and what shows for it (the expired picture
  // when it cannot be had).
  std::wstring local_path_;
  std::wstring shown_path_;
  bool shown_ = false;
  CSize size_;
  int room_ = -1;
};

class BubbleImage : public BubbleItem {
 public:
  void BuildControls(bool right) override;
  void FillFromMessage(MessageInfo& message) override;
  bool OnContentClick(EventArgs* args) { return picture_.OnClick(args); }
  void OnMenuCopy() override { Notify(kBubbleCopyPicture); }
  void OnMenuOpenFolder() override { Notify(kBubbleOpenPictureFolder); }
  void OnMenuSaveAs() override { Notify(kBubbleSavePictureAs); }

  const std::wstring& GetLocalPath() const { return picture_.GetLocalPath(); }
  const std::wstring& GetThumbPath() const { return picture_.GetThumbPath(); }
  bool IsShown() const { return picture_.IsShown(); }

 protected:
  CSize MeasureRow(CSize available) override;

 private:
  // A thumbnail that cannot be shown: the load-failed mark in place of the
  // others.
  void ShowLoadFailed();
  void ShowLoading(bool loading);

  PictureContent picture_{"bubble_image"};
};

}  // namespace ui
