#pragma once
// The stored media of the chat-history window: each kind is the content
// part of its bubble (picture, voice, video, file, order card) in the
// history's content skin, filled from the record as the bubble fills it
// from a message. None has a menu or status marks.

#include <utility>

#include "chat_content/bubble_audio.h"
#include "chat_content/bubble_file.h"
#include "chat_content/bubble_image.h"
#include "chat_content/bubble_order.h"
#include "chat_content/bubble_video_local.h"
#include "chat_content/record_item.h"

namespace ui {

// A part filled from a record (its content already UTF-8) as the bubble
// fills it from a message.
void FillRecordPart(PictureContent& part, const RecordRow& record);
void FillRecordPart(VoiceContent& part, const RecordRow& record);
void FillRecordPart(OrderCardContent& part, const RecordRow& record);
void FillRecordPart(FileCardContent& part, const RecordRow& record);

// An item whose content is one of the bubbles' content parts, bound to the
// kind's content skin in a box that takes clicks as a whole. The part binds
// its own clicks (the viewer, playback, opening the file, the order's
// details).
template <typename Content, const wchar_t* kSkinFile>
class RecordContentItem : public RecordItem {
 public:
  template <typename... Args>
  explicit RecordContentItem(Args&&... args) : content_(std::forward<Args>(args)...) {}

  void InitControl() override {
    RecordItem::InitControl();
    if (ButtonBox* box = AddButtonContent(kSkinFile)) content_.Bind(box);
  }
  void FillFromRecord(const RecordRow& record) override {
    RecordItem::FillFromRecord(record);
    FillRecordPart(content_, record);
  }
  // What a click on the content does (for the kinds whose part has one).
  bool OnContentClick(EventArgs* args) { return content_.OnClick(args); }
  const Content& GetContent() const { return content_; }

 protected:
  Content content_;
};

inline constexpr wchar_t kRecordImageSkin[] = L"record_image.xml";
inline constexpr wchar_t kRecordAudioSkin[] = L"record_audio.xml";
inline constexpr wchar_t kRecordFileSkin[] = L"record_file.xml";
inline constexpr wchar_t kRecordOrderSkin[] = L"record_order.xml";

// A picture that cannot be shown leaves the item empty and disabled, with
// no mark; a click opens the viewer.
class RecordImage : public RecordContentItem<PictureContent, kRecordImageSkin> {
 public:
  RecordImage() : RecordContentItem("record_image") {}
};

// Plays under the same process-wide "voice" device as the bubbles.
using RecordAudio = RecordContentItem<VoiceContent, kRecordAudioSkin>;
// The click on the card opens the file; the buttons act as in the chat.
using RecordFile = RecordContentItem<FileCardContent, kRecordFileSkin>;
// A click opens the order's details.
using RecordOrder = RecordContentItem<OrderCardContent, kRecordOrderSkin>;

// A click anywhere on the cover opens the player, through the bubble's
// click routine on the content box's data id. The history makes no copy
// for the player ahead of time and shows no loading mark.
class RecordVideoLocal : public RecordItem {
 public:
  void InitControl() override;
  void FillFromRecord(const RecordRow& record) override;
  bool OnContentClick(EventArgs* args) { return OpenVideoPlayer(args, nullptr); }

  const VideoCoverContent& GetContent() const { return content_; }
  ButtonBox* GetContentBox() const { return box_; }

 private:
  ButtonBox* box_ = nullptr;
  VideoCoverContent content_;
};

}  // namespace ui
