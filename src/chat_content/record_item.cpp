#include "chat_content/record_item.h"

#include <filesystem>

#include "chat_content/bubble_item.h"
#include "chat_content/record_text.h"
#include "core/head_image.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/window_builder.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "record_item";
constexpr const wchar_t* kSkinFolder = L"session";
constexpr const wchar_t* kRowSkin = L"record.xml";

}  // namespace

std::wstring RecordHeadImage(const std::string& from_id) {
  std::error_code ec;
  const std::filesystem::path cached = GetHeadImagePath(from_id);
  if (!from_id.empty() && std::filesystem::is_regular_file(cached, ec)) return nbase::UTF8ToUTF16(cached.u8string());
  return DefaultBubbleHeadImage();
}

void RecordItem::InitControl() {
  msg_time_ = dynamic_cast<Label*>(FindSubControl(L"msg_time"));
  msg_header_button_ = dynamic_cast<Button*>(FindSubControl(L"msg_header_button"));
  sender_name_ = dynamic_cast<Label*>(FindSubControl(L"sender_name"));
  bubble_box_ = dynamic_cast<Box*>(FindSubControl(L"BubbleBox"));
}

void RecordItem::FillFromRecord(const RecordRow& record) {
  if (msg_header_button_) msg_header_button_->SetBkImage(RecordHeadImage(record.fromId));
  record_ = &record;
  SetName(nbase::UTF8ToUTF16(record.MsgId));
  if (sender_name_) sender_name_->SetText(nbase::UTF8ToUTF16(record.fromName));
}

Box* RecordItem::AddContent(Box* box, const std::wstring& skin_file) {
  if (!WindowBuilder::FillBox(box, ThemeSkinPath(kSkinFolder, skin_file))) {
    QLOG_ERR(kLogSource, L"history content skin {0} not built: {1}") << skin_file << WindowBuilder::GetLastError();
    delete box;
    return nullptr;
  }
  if (!bubble_box_ || !bubble_box_->Add(box)) {
    QLOG_ERR(kLogSource, L"history row has no BubbleBox for {0}") << skin_file;
    delete box;
    return nullptr;
  }
  box->AttachMenu([](EventArgs*) { return false; });
  return box;
}

RecordListItemUI::RecordListItemUI(const RecordRow& record) : record_(record) {
  switch (record.msgType) {
    case 0:
      item_ = std::make_unique<RecordText>();
      break;
    default:
      // Notices, tips, receipts and kinds without a history item.
      return;
  }
  if (!WindowBuilder::FillBox(item_.get(), ThemeSkinPath(kSkinFolder, kRowSkin))) {
    QLOG_ERR(kLogSource, L"history row skin not built: {0}") << WindowBuilder::GetLastError();
    item_.reset();
    return;
  }
  item_->SetName(nbase::UTF8ToUTF16(record_.MsgId));
}

}  // namespace ui
