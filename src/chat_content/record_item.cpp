/*
 * Turns stored chat records into history list items. RecordListItemUI looks up the record's
 * msgType in a table of item makers, creates that kind and builds the shared row skin into it.
 * After the item joins its list, InitControl finds the shared row controls and FillFromRecord sets
 * the head picture and sender name and keeps the record's address. Subclasses then call AddContent
 * or AddButtonContent to build their own content skin into BubbleBox.
 */
#include "chat_content/record_item.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include <boost/property_tree/ptree.hpp>

#include "chat_content/bubble_item.h"
#include "chat_content/record_content_item.h"
#include "chat_content/record_text.h"
#include "core/head_image.h"
#include "core/json_util.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/window_builder.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "record_item";
constexpr const wchar_t* kSkinFolder = L"session";
constexpr const wchar_t* kRowSkin = L"record.xml";

// Gives each table entry a plain function pointer that allocates an item of the given type; the
// caller owns the result.
template <typename Item>
RecordItem* MakeItem() {
  return new Item;
}

struct ItemKind {
  int msg_type;
  RecordItem* (*make)();
};
// Searched in order by RecordListItemUI. Two msgType values can share one item class (1 and 2 both
// give RecordImage). A msgType missing from the table gets no item at all.
constexpr ItemKind kKinds[] = {
    {0, &MakeItem<RecordText>},  {1, &MakeItem<RecordImage>},      {2, &MakeItem<RecordImage>},
    {3, &MakeItem<RecordAudio>}, {4, &MakeItem<RecordVideoLocal>}, {5, &MakeItem<RecordFile>},
    {8, &MakeItem<RecordOrder>},
};

}  // namespace

std::wstring RecordHeadImage(const std::string& from_id) {
  // Uses the error_code overload, so a missing or unreadable path makes is_regular_file return
  // false instead of throwing.
  std::error_code ec;
  const std::filesystem::path cached = GetHeadImagePath(from_id);
  // An empty from_id always takes the default picture, even if the path computed for it names a
  // file.
  if (!from_id.empty() && std::filesystem::is_regular_file(cached, ec)) return nbase::UTF8ToUTF16(cached.u8string());
  return DefaultBubbleHeadImage();
}

boost::property_tree::ptree ReadRecordContent(const RecordRow& record) { return ParseJson(record.content); }

void RecordItem::InitControl() {
  msg_time_ = dynamic_cast<Label*>(FindSubControl(L"msg_time"));
  msg_header_button_ = dynamic_cast<Button*>(FindSubControl(L"msg_header_button"));
  sender_name_ = dynamic_cast<Label*>(FindSubControl(L"sender_name"));
  bubble_box_ = dynamic_cast<Box*>(FindSubControl(L"BubbleBox"));
}

void RecordItem::FillFromRecord(const RecordRow& record) {
  if (msg_header_button_) msg_header_button_->SetBkImage(RecordHeadImage(record.fromId));
  // Only the address is kept, so the record must stay at this address for as long as subclasses
  // read record_.
  record_ = &record;
  SetName(nbase::UTF8ToUTF16(record.MsgId));
  if (sender_name_) sender_name_->SetText(nbase::UTF8ToUTF16(record.fromName));
}

// On either failure the box is deleted here, so a caller that gets null must not touch the box it
// passed in.
Box* RecordItem::AddContent(Box* box, const std::wstring& skin_file) {
  if (!WindowBuilder::FillBox(box, ThemeSkinPath(kSkinFolder, skin_file))) {
    QLOG_ERR(kLogSource, L"history content skin {0} not built: {1}") << skin_file << WindowBuilder::GetLastError();
    delete box;
    return nullptr;
  }
  // bubble_box_ is null when InitControl has not run or the row skin lacks BubbleBox. This check
  // comes after FillBox, so a box that was already built is still freed.
  if (!bubble_box_ || !bubble_box_->Add(box)) {
    QLOG_ERR(kLogSource, L"history row has no BubbleBox for {0}") << skin_file;
    delete box;
    return nullptr;
  }
  // The handler answers false to every menu event on the content.
  box->AttachMenu([](EventArgs*) { return false; });
  return box;
}

ButtonBox* RecordItem::AddButtonContent(const std::wstring& skin_file) {
  // The static_cast holds because AddContent returns either the pointer it was given or null.
  return static_cast<ButtonBox*>(AddContent(new ButtonBox, skin_file));
}

RecordListItemUI::RecordListItemUI(const RecordRow& record) : record_(record) {
  const auto* kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                                  [&](const ItemKind& k) { return k.msg_type == record.msgType; });
  // Notices, tips, receipts and kinds without a history item get none.
  if (kind == std::end(kKinds)) return;
  // item_ owns the new item until TakeItem hands it over.
  item_.reset(kind->make());
  if (!WindowBuilder::FillBox(item_.get(), ThemeSkinPath(kSkinFolder, kRowSkin))) {
    QLOG_ERR(kLogSource, L"history row skin not built: {0}") << WindowBuilder::GetLastError();
    // When the row skin fails, the item is freed, so TakeItem then returns null and callers must
    // check for it.
    item_.reset();
    return;
  }
  // record_ here is a reference, so the record must outlive this factory; FillFromRecord later
  // sets the same name again.
  item_->SetName(nbase::UTF8ToUTF16(record_.MsgId));
}

}  // namespace ui
