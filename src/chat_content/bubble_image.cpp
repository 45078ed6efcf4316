#include "chat_content/bubble_image.h"

#include <algorithm>
#include <boost/property_tree/ptree.hpp>
#include <map>
#include <string>
#include <vector>

#include "chat_content/bubble_media_files.h"
#include "chat_content/bubble_media_road.h"
#include "chat_content/path_text.h"
#include "core/download_claim.h"
#include "core/path_util.h"
#include "core/url_download.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/image_cache.h"
#include "framework/ui/list_box.h"
#include "media/file_copy.h"
#include "media/image_preview_host.h"
#include "platform/app_folders.h"
#include "platform/zoom_image.h"
#include "tools/goods_picture.h"

namespace ui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogSource = "bubble_image";
constexpr const char* kGifMime = "image/gif";

// Every bound picture by its clickable box, so that a click finds the other
// pictures of its list. UI thread only.
std::map<const Control*, PictureContent*>& PicturesByBox() {
  static auto* pictures = new std::map<const Control*, PictureContent*>;
  return *pictures;
}

ListBox* HoldingList(Control* control) {
  for (Box* box = control ? control->GetParent() : nullptr; box; box = box->GetParent()) {
    if (auto* list = dynamic_cast<ListBox*>(box)) return list;
  }
  return nullptr;
}

// The pictures under control, in the order the list shows them.
void CollectPictures(Control* control, std::vector<const PictureContent*>* pictures) {
  auto it = PicturesByBox().find(control);
  if (it != PicturesByBox().end()) pictures->push_back(it->second);
  if (!control->IsBox()) return;
  for (Control* child : static_cast<Box*>(control)->GetItems()) CollectPictures(child, pictures);
}

}  // namespace

PictureThumb MakePictureThumb(const fs::path& picture, const fs::path& thumb) {
  PictureThumb result;
  if (!IsRegularFile(picture)) {
    QLOG_ERR(kLogSource, L"Image not exist: {0}") << picture.u8string();
    return result;
  }
  platform::ZoomImage zoom;
  if (!zoom.Load(picture)) {
    QLOG_ERR(kLogSource, L"Image wrong: {0}") << picture.u8string();
    return result;
  }
  const platform::ZoomSize size = zoom.DisplaySize();
  platform::CreateFolderPrivate(thumb.parent_path());
  // The still crop first: an animated picture's thumbnail stays that crop,
  // shown the next time the picture's bubble is filled.
  const bool cropped = zoom.SaveCrop(thumb);
  result.width = size.width;
  result.height = size.height;
  if (zoom.mime_type() == kGifMime) {
    // Shown as it is; without its crop it is only made again next time.
    if (!cropped) QLOG_WAR(kLogSource, L"still crop not written: {0}") << thumb.u8string();
    result.shown = picture;
  } else if (!cropped) {
    // Nothing to show: the bubble says so rather than stay an empty frame.
    QLOG_ERR(kLogSource, L"thumbnail not written: {0}") << thumb.u8string();
    result.not_written = true;
    return result;
  } else if (size.zoom) {
    if (!zoom.SaveZoomed(thumb, size.width, size.height)) {
      QLOG_ERR(kLogSource, L"zoomed copy not written: {0}") << thumb.u8string();
      result.not_written = true;
      return result;
    }
    result.shown = thumb;
  } else {
    // A picture that fits is shown as it is, whatever the length of its
    // path; should the copy fail, the crop stands in for it.
    if (!media::CopyFileWhole(picture, thumb)) QLOG_WAR(kLogSource, L"picture not copied to its thumbnail");
    result.shown = thumb;
    result.drop_frame = size.width < kPictureFrameMinWidth && size.height < kPictureFrameMinHeight;
  }
  result.ok = true;
  return result;
}

void BubbleImage::BuildControls(bool right) {
  BubbleItem::BuildControls(right);
  auto* content = AddContentBox<ButtonBox>(right ? L"image_right.xml" : L"image_left.xml");
  if (!content) return;
  picture_.Bind(content);
  picture_.SetOnThumbFailed([this] { ShowLoadFailed(); });
  picture_.SetOnLoading([this](bool loading) { ShowLoading(loading); });
  content->AttachMenu(ToWeakCallback([this](EventArgs*) {
    ShowMenu(true, false, true, true);
    return true;
  }));
}

void BubbleImage::FillFromMessage(MessageInfo& message) {
  BubbleItem::FillFromMessage(message);
  picture_.Fill(ReadBubbleContent(message.content), message.fromId);
}

CSize BubbleImage::MeasureRow(CSize available) {
  picture_.FitWidth(ContentRoom(available.cx));
  return BubbleItem::MeasureRow(available);
}

void BubbleImage::ShowLoadFailed() {
  // Made first, so that the read label it brings is hidden with the rest.
  Control* failed = status_load_failed();
  HideMarks();
  if (failed) failed->SetVisible(true);
}

void BubbleImage::ShowLoading(bool loading) { ShowMark(kMarkLoading, loading); }

PictureContent::~PictureContent() {
  auto it = PicturesByBox().find(content_);
  if (it != PicturesByBox().end() && it->second == this) PicturesByBox().erase(it);
}

void PictureContent::Bind(ButtonBox* content) {
  content_ = content;
  if (content_) PicturesByBox()[content_] = this;
  image_ = content_->FindSubControl(L"image");
  content_->AttachClick(ToWeakCallback([this](EventArgs* args) { return OnClick(args); }));
}

void PictureContent::Fill(const boost::property_tree::ptree& content, const std::wstring& from_id) {
  if (image_) image_->SetDataID(from_id);
  const fs::path local = fs::u8path(ContentText(content, "filePath"));
  const std::string url = ContentText(content, "fileUrl");
  // The picture's own path, also when the expired picture shows in its
  // place: copy, save-as and the folder act on it, never on the stand-in.
  local_path_ = TextFromPath(local);
  if (content_) content_->SetDataID(local_path_);
  // Disabled (no click, no viewer) until the picture shows.
  if (content_) content_->SetEnabled(false);
  if (IsRegularFile(local)) {
    ShowLocalPicture(local);
    return;
  }
  if (on_loading_) on_loading_(true);
  // Back on the UI thread, unless the bubble is gone by then.
  auto fetched = [done = ToWeakCallback([this, local](bool ok) { PictureFetched(local, ok); })](bool ok) {
    PostToBubbleUi([done, ok] { done(ok); });
  };
  // A download of it running already (the received message's own) is
  // waited for, not started again.
  if (WhenDownloaded(local, fetched)) return;
  PostToBubbleRoad(BubbleRoad::kFetch, [local, address = url.empty() ? url : FullMediaUrl(url), fetched] {
    if (local.empty() || address.empty()) return fetched(IsRegularFile(local));
    DownloadOnce(address, local, DownloadUse::kPicture, fetched);
  });
}

void PictureContent::PictureFetched(const fs::path& local, bool ok) {
  if (on_loading_) on_loading_(false);
  ShowLocalPicture(ok ? local : OverduePicturePath());
}

void PictureContent::ShowLocalPicture(const fs::path& local) {
  shown_path_ = TextFromPath(local);
  const fs::path thumb = ThumbPathFor(GetUserDataPath() / "Thumb", local);
  thumb_path_ = TextFromPath(thumb);
  if (IsRegularFile(thumb)) {
    if (ShowThumbnail()) {
      if (content_) content_->SetEnabled(true);
    } else if (on_thumb_failed_) {
      on_thumb_failed_();
    }
    return;
  }
  if (!IsRegularFile(local)) return;
  PostToBubbleRoad(BubbleRoad::kFetch, [local, thumb, done = ToWeakCallback([this](const PictureThumb& made) {
                                          ApplyPicture(made);
                                        })] {
    const PictureThumb made = MakePictureThumb(local, thumb);
    PostToBubbleUi([done, made] { done(made); });
  });
}

bool PictureContent::ShowThumbnail() {
  if (shown_) return true;
  const fs::path thumb = PathFromText(thumb_path_);
  if (thumb_path_.empty() || !IsRegularFile(thumb)) return false;
  std::shared_ptr<ImageData> data = ImageCache::Instance().Load(thumb);
  if (!data) {
    QLOG_ERR(source_, L"Image {0} error {1}") << thumb_path_ << L"not a picture";
    return false;
  }
  if (data->width == 0 || data->height == 0) {
    QLOG_ERR(source_, L"Get image size error: {0}, {1}.") << data->width << data->height;
    return false;
  }
  if (image_) {
    ShowAtSize(data->width, data->height);
    image_->SetBkImage(thumb_path_);
  }
  shown_ = true;
  return true;
}

void PictureContent::ApplyPicture(const PictureThumb& thumb) {
  if (shown_) return;
  if (!thumb.ok) {
    // A picture that is none stays as it is; one whose copy could not be
    // written says so.
    if (thumb.not_written && on_thumb_failed_) on_thumb_failed_();
    return;
  }
  if (content_) content_->SetEnabled(true);
  if (image_) {
    ShowAtSize(thumb.width, thumb.height);
    image_->SetBkImage(TextFromPath(thumb.shown));
    if (thumb.drop_frame) image_->SetForeStateImage(kControlStateNormal, L"");
  }
  shown_ = true;
}

void PictureContent::ShowAtSize(int width, int height) {
  image_->SetFixedWidth(width);
  image_->SetFixedHeight(height);
  // As the display scale made it.
  size_ = CSize(image_->GetFixedWidth(), image_->GetFixedHeight());
  if (room_ >= 0) FitWidth(room_);
}

void PictureContent::FitWidth(int room) {
  room_ = room;
  if (!image_ || size_.cx <= 0 || size_.cy <= 0) return;
  CSize size = size_;
  if (size.cx > room && room > 0) {
    size.cy = std::max(1, static_cast<int>(static_cast<long long>(size.cy) * room / size.cx));
    size.cx = room;
  }
  if (image_->GetFixedWidth() != size.cx) image_->SetFixedWidth(size.cx, true, false);
  if (image_->GetFixedHeight() != size.cy) image_->SetFixedHeight(size.cy, false);
}

bool PictureContent::OnClick(EventArgs*) {
  if (shown_path_.empty()) return true;
  // The viewer's arrows walk the pictures of the list this one is in (the
  // chat, the history), in its order; those not on disk yet are passed by.
  std::vector<ImagePreviewEntry> entries;
  std::wstring id;
  if (ListBox* list = HoldingList(content_)) {
    std::vector<const PictureContent*> pictures;
    CollectPictures(list, &pictures);
    for (const PictureContent* picture : pictures) {
      if (picture->shown_path_.empty()) continue;
      ImagePreviewEntry entry;
      entry.id = std::to_wstring(entries.size() + 1);
      entry.path = picture->shown_path_;
      if (picture == this) id = entry.id;
      entries.push_back(std::move(entry));
    }
  }
  ImagePreviewHost* host = ImagePreviewHost::Instance();
  host->SetEntries(std::move(entries));
  host->Show(shown_path_, true, false, id);
  return true;
}

}  // namespace ui
