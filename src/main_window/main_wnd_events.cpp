// Every event that reaches the main window's root after the root's own
// handlers: Return in the input box, links in texts, what a chat bubble asks
// for, the input area's height, the focus and the to-do menu.

#include <filesystem>
#include <string>
#include <system_error>

#include <json/json.h>

#include "chat_content/bubble_file.h"
#include "chat_content/bubble_image.h"
#include "chat_content/bubble_item.h"
#include "chat_content/bubble_media_road.h"
#include "chat_content/bubble_text.h"
#include "chat_content/con_list.h"
#include "chat_content/image_ole_object.h"
#include "chat_content/path_text.h"
#include "chat_content/rich_edit_objects.h"
#include "connection/reply_json.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd.h"
#include "platform/shell.h"
#include "tools/to_do_list_item_ui.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "MainWndUI";
constexpr wchar_t kInputName[] = L"input_edit";
constexpr wchar_t kInputAreaName[] = L"editLabel";

// Codes of file bubbles' requests beside those the shown bubbles send
// (BubbleNotifyCode); the numbers are fixed with them.
constexpr int kBubbleCopyFile = 5;
constexpr int kBubbleOpenFileFolder = 7;
constexpr int kBubbleSaveFileAs = 9;
// The menu hides 撤回; the code is still the way a recall comes.
constexpr int kBubbleRecall = 14;
constexpr wchar_t kPictureMissing[] = L"图片不存在，可能已过期或未能下载。";
constexpr wchar_t kPictureMissingCaption[] = L"提示";

// Raw input and focus loss go on to the control's own handling (pressing,
// typing, selecting): ending them at the root would leave the window deaf.
bool ContinuesToTheControl(EventType type) {
  return (type >= kEventKeyDown && type <= kEventMouseMenu) || type == kEventKillFocus;
}

bool IsPictureCode(int code) {
  return code == kBubbleCopyPicture || code == kBubbleOpenPictureFolder || code == kBubbleSavePictureAs;
}

// A picture bubble whose picture is not on disk (the expired picture shows
// in its place).
bool IsMissingPicture(BubbleItem& bubble) {
  auto* picture = dynamic_cast<BubbleImage*>(&bubble);
  std::error_code error;
  return picture && !std::filesystem::is_regular_file(PathFromText(picture->GetLocalPath()), error);
}

// The path a picture or file bubble shows, empty for other kinds.
std::wstring BubbleOwnPath(BubbleItem& bubble) {
  if (auto* picture = dynamic_cast<BubbleImage*>(&bubble)) return picture->GetLocalPath();
  if (auto* file = dynamic_cast<BubbleFile*>(&bubble)) return nbase::UTF8ToUTF16(file->GetLocalPath());
  return std::wstring();
}

}  // namespace

bool MainWnd::OnCustomEvent(EventArgs* args) {
  if (!args || !args->pSender) return true;
  Control* sender = args->pSender;
  switch (args->Type) {
    case kEventReturn:
      return OnInputReturn(args);
    case kEventCustomLinkClick:
      OnCustomLinkClick(args->text);
      return false;
    case kEventNotify:
      if (auto* bubble = dynamic_cast<BubbleItem*>(sender)) OnBubbleNotify(*bubble, static_cast<int>(args->wParam));
      return false;
    case kEventVisibleChange:
      if (sender->GetName() == kInputAreaName) KeepInputAreaHeight();
      return false;
    case kEventSetFocus:
      return Notify(args);
    case kEventMouseRightButtonDown:
      OnToDoRightClick(sender);
      return true;
    default:
      return ContinuesToTheControl(args->Type);
  }
}

bool MainWnd::OnInputReturn(EventArgs* args) {
  if (args && args->pSender && args->pSender->GetName() == kInputName) DoBtnSend();
  return true;
}

void MainWnd::OnCustomLinkClick(const std::wstring& link) {
  if (link.empty()) return;
  const std::string text = nbase::UTF16ToUTF8(link);
  Json::Value data;
  // A web address the text's own link detection found comes bare, as the
  // sender wrote it. The opener alone decides whether it is a web page; a
  // refusal says nothing, as any other data that is no object.
  if (!net::ParseJsonText(text, &data) || !data.isObject()) {
    PostToBubbleRoad(BubbleRoad::kShell, [text] { platform::ShellOpenUrl(text); });
    return;
  }
  const Json::Value& type = data["type"];
  const std::string kind = type.isString() ? type.asString() : std::string();
  if (kind == "block") return;
  if (kind != "url") {
    QLOG_ERR(kLogSource, L"\r\nError custom click: {0}") << link;
    return;
  }
  const Json::Value& target = data["target"];
  const std::string url = target.isString() ? target.asString() : std::string();
  // Only web pages leave the client: the opener refuses file:, javascript:
  // and the like, which would open or run whatever the sender named.
  PostToBubbleRoad(BubbleRoad::kShell, [url] {
    if (platform::ShellOpenUrl(url) == platform::ShellResult::kRefused) {
      QLOG_WAR(kLogSource, L"link not opened, not an http or https address: {0}") << url;
    }
  });
}

void MainWnd::OnBubbleNotify(BubbleItem& bubble, int code) {
  const std::wstring msg_id = bubble.GetMessage() ? bubble.GetMessage()->MsgId : bubble.GetName();
  // Copy, folder and save-as act on the bubble's own file; the focus only
  // stands in for a bubble that shows none.
  auto own_path = [this, &bubble](bool cut_at_link) {
    std::wstring path = BubbleOwnPath(bubble);
    if (!path.empty()) return path;
    // A file's id may go on with "&" and its address; the cut id stays.
    if (cut_at_link) last_focused_data_id_ = last_focused_data_id_.substr(0, last_focused_data_id_.find(L'&'));
    return last_focused_data_id_;
  };
  // There is nothing to copy, show or save: never the expired picture in
  // its place, nor whatever has the focus.
  if (IsPictureCode(code) && IsMissingPicture(bubble)) {
    MessageBoxW(GetHWND(), kPictureMissing, kPictureMissingCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  switch (code) {
    case kBubbleDelete: {
      const std::string id = nbase::UTF16ToUTF8(msg_id);
      RemoveBubbleByMsgId(id);  // the bubble is gone from here on
      UserDateDB::Instance().DeleterecordByMsgId(id);
      ForgetUnkept(id);
      return;
    }
    case kBubbleCopyText:
      // The bubble's whole text, not whatever the focused box has selected.
      if (auto* text = dynamic_cast<BubbleText*>(&bubble); text && text->GetTextEdit()) {
        CopyWholeText(text->GetTextEdit());
      } else {
        CopySelection();
      }
      return;
    case kBubbleCopyPicture:
    case kBubbleCopyFile:
      CopyObject(code == kBubbleCopyPicture ? kOleKindPicture : kOleKindFile, own_path(false));
      return;
    case kBubbleOpenPictureFolder:
    case kBubbleOpenFileFolder:
      OpenFileFolder(own_path(code == kBubbleOpenFileFolder));
      return;
    case kBubbleSavePictureAs:
    case kBubbleSaveFileAs:
      ShowSaveAsDialog(own_path(code == kBubbleSaveFileAs));
      return;
    case kBubbleAddToDo:
      AddMessageToToDo(msg_id);
      return;
    case kBubbleRecall:
      RecallMessage(msg_id);  // the bubble is gone from here on
      return;
    default:
      return;
  }
}

int MainWnd::RemoveBubbleByMsgId(const std::string& msg_id) {
  ConList* list = GetChatList();
  if (!list) return -1;
  for (std::size_t i = 0; i < list->GetCount(); ++i) {
    if (nbase::UTF16ToUTF8(list->GetItemAt(i)->GetName()) == msg_id) {
      list->RemoveAt(i);
      return static_cast<int>(i);
    }
  }
  return -1;
}

void MainWnd::KeepInputAreaHeight() {
  Control* area = controls_.editLabel;
  if (!area) return;
  // The position is in device pixels already, as is the fixed height the
  // kit keeps: scaling it again would grow the area at every change.
  const int height = area->GetPos().GetHeight();
  if (height > 0 && height != area->GetFixedHeight()) area->SetFixedHeight(height, false);
}

void MainWnd::OnToDoRightClick(Control* control) {
  // Whatever part of an item is under the pointer stands for the item;
  // other rows and controls (a chat text among them) call up no to-do menu.
  ToDoListItemUI* row = ToDoListItemUI::Containing(control);
  if (!row) return;
  SetCurrentToDoId(row->GetToDoId());
  ShowToDoMenu();
}

void MainWnd::ReEditRecalled(EventArgs* args) {
  RichEdit* input = controls_.input_edit;
  if (!args || !args->pSender || !input) return;
  // Faces are kept as "f[nnn]" codes in the recalled text; the rest of it,
  // slashes included, comes back as it was.
  const std::wstring text = args->pSender->GetDataID();
  if (text.find(L"f[") != std::wstring::npos) {
    input->SetSel(input->GetTextLength(), input->GetTextLength());
    InsertTextWithEmoji(input, text);
    return;
  }
  if (!text.empty()) input->AppendText(text, false);
  SetFocus(input);
}

}  // namespace ui
