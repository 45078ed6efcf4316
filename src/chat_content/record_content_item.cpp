/*
 * Fills the history's content parts from stored records and wires up the local-video item. Picture
 * and order-card parts get the sender's id, converted from UTF-8, along with the parsed content;
 * voice and file parts get the content alone. The video item binds its cover to a button box and,
 * after filling, stores the cover's play data as that box's data id for the click handler.
 */
#include "chat_content/record_content_item.h"

#include <boost/property_tree/ptree.hpp>

#include "framework/base/string_util.h"

namespace ui {

void FillRecordPart(PictureContent& part, const RecordRow& record) {
  part.Fill(ReadRecordContent(record), nbase::UTF8ToUTF16(record.fromId));
}

void FillRecordPart(VoiceContent& part, const RecordRow& record) { part.Fill(ReadRecordContent(record)); }

void FillRecordPart(OrderCardContent& part, const RecordRow& record) {
  part.Fill(ReadRecordContent(record), nbase::UTF8ToUTF16(record.fromId));
}

void FillRecordPart(FileCardContent& part, const RecordRow& record) { part.Fill(ReadRecordContent(record)); }

void RecordVideoLocal::InitControl() {
  RecordItem::InitControl();
  box_ = AddButtonContent(L"record_video_local.xml");
  // Without the skin box the cover is neither bound nor clickable.
  if (!box_) return;
  content_.Bind(box_);
  box_->AttachClick(ToWeakCallback([this](EventArgs* args) { return OnContentClick(args); }));
}

void RecordVideoLocal::FillFromRecord(const RecordRow& record) {
  content_.Read(ReadRecordContent(record));
  content_.Fetch(false);
  RecordItem::FillFromRecord(record);
  if (box_) box_->SetDataID(content_.PlayData());
}

}  // namespace ui
