// The clicks that bubble to the main window's root, routed by the clicked
// control's name (rows by their data id); the tab strips, the face picker
// and the picture, file and video pickers.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "chat_content/emoji_form.h"
#include "chat_content/image_ole_object.h"
#include "chat_content/path_text.h"
#include "chat_content/record_form.h"
#include "chat_content/rich_edit_draft.h"
#include "chat_content/rich_edit_objects.h"
#include "framework/base/logger.h"
#include "framework/base/trace.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/option.h"
#include "framework/ui/window_host.h"
#include "main_window/main_wnd.h"
#include "tools/automatic_reply.h"
#include "tools/common_phrases_form.h"
#include "tools/online_state_wnd.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd_commands";
constexpr std::uintmax_t kSendLimit = 52428800;
constexpr wchar_t kTipCaption[] = L"提示";

// The pages of the three tab strips, by the tab button's name.
struct TabPage {
  const wchar_t* box;
  int page;
};
const std::map<std::wstring, TabPage>& TabPages() {
  static const std::map<std::wstring, TabPage> pages = {
      {L"user_list", {L"user_list_tabbox", 0}},          {L"tourist_list", {L"user_list_tabbox", 1}},
      {L"customer_info", {L"info_list_tabbox", 0}},      {L"trading_order", {L"info_list_tabbox", 1}},
      {L"commodity_info", {L"info_list_tabbox", 2}},     {L"all_order_list", {L"order_list_tabbox", 0}},
      {L"unpid_order_list", {L"order_list_tabbox", 1}},  {L"unshipped_order_list", {L"order_list_tabbox", 2}},
      {L"refund_order_list", {L"order_list_tabbox", 3}},
  };
  return pages;
}

const wchar_t* OrderTabPicture(const std::wstring& name) {
  if (name == L"all_order_list") return L"file='SysBtn\\o_line3.png' dest='0,31,40,71'";
  if (name == L"refund_order_list") return L"file='SysBtn\\o_line1.png' dest='0,4,70,74'";
  return L"file='SysBtn\\o_line2.png' dest='0,27,45,72'";
}

}  // namespace

bool MainWnd::OnClicked(EventArgs* args) {
  if (!args || !args->pSender) return true;
  Control* sender = args->pSender;
  const std::wstring name = sender->GetName();
  const std::wstring data_id = sender->GetDataID();
  nbase::Trace(L"\nname:" + name + L"   ID:" + data_id);

  // Rows go by the list they belong to. The transfer list's rows
  // ("SwitchList") name agents, not sessions: their selection hands the
  // chat over, and taken as a session row the agent would become the
  // selected chat.
  if (data_id == L"contactList") return OnSessionRowClick(args);
  if (data_id == L"searchList") return OnSearchResultClick(args);

  using Handler = bool (*)(MainWnd&, EventArgs*);
  static const std::map<std::wstring, Handler> kByName = {
      {L"btn_send", [](MainWnd& wnd, EventArgs*) { return wnd.DoBtnSend(), true; }},
      {L"btn_face",
       [](MainWnd& wnd, EventArgs* a) {
         // As an option the select event opens the picker: one picker per click.
         if (!dynamic_cast<Option*>(a->pSender)) wnd.OnEmojiButton();
         return true;
       }},
      {L"btn_image", [](MainWnd& wnd, EventArgs*) { return wnd.PickPicture(), true; }},
      {L"btn_snapchat", [](MainWnd& wnd, EventArgs*) { return wnd.PickPicture(), true; }},
      {L"btn_file", [](MainWnd& wnd, EventArgs*) { return wnd.PickFile(), true; }},
      {L"btn_video", [](MainWnd& wnd, EventArgs*) { return wnd.PickVideo(), true; }},
      {L"btn_capture", [](MainWnd& wnd, EventArgs*) { return wnd.OnCaptureButton(), true; }},
      {L"send_order",
       [](MainWnd& wnd, EventArgs* a) {
         // The button carries the order's card.
         wnd.SendOrder(a->pSender->GetDataID());
         wnd.RefreshTouristListItem();
         return true;
       }},
      {L"btn_switch", [](MainWnd& wnd, EventArgs*) { return wnd.LoadTransferAgents(), true; }},
      {L"btn_msg_record", [](MainWnd& wnd, EventArgs*) { return wnd.OpenHistoryWindow(), true; }},
      {L"btn_common_phrases", [](MainWnd& wnd, EventArgs*) { return wnd.OpenPhrasesWindow(), true; }},
      {L"btn_on_line", [](MainWnd& wnd, EventArgs*) { return wnd.OpenOnlineStateWindow(), true; }},
      {L"btn_automatic_reply", [](MainWnd& wnd, EventArgs*) { return wnd.OpenAutoReplyWindow(), true; }},
      {L"quit_login", [](MainWnd& wnd, EventArgs*) { return wnd.QuitApp(), true; }},
      {L"closebtna", [](MainWnd& wnd, EventArgs*) { return wnd.HideToTray(); }},
      {L"reEdit", [](MainWnd& wnd, EventArgs* a) { return wnd.ReEditRecalled(a), true; }},
  };
  if (TabPages().count(name)) {
    SelectTab(name);
    return true;
  }
  // The rest (btn_audio, btn_rts, btn_tip, add_msglog, btn_team_ack_msg
  // among them) does nothing. create_to_do_item never comes here: the
  // to-do list's closing row starts the new item and ends the click.
  auto it = kByName.find(name);
  return it == kByName.end() ? true : it->second(*this, args);
}

bool MainWnd::OnFaceButtonSelect(EventArgs* args) {
  if (!args || !args->pSender || args->Type != kEventSelect || args->pSender->GetName() != L"btn_face") return true;
  // The button comes back unselected at once, so every click selects it
  // again and opens the picker.
  if (auto* option = dynamic_cast<Option*>(args->pSender)) option->Selected(false, false);
  OnEmojiButton();
  return true;
}

void MainWnd::SelectTab(const std::wstring& name) {
  auto page = TabPages().find(name);
  if (page == TabPages().end()) return;
  if (auto* tabs = dynamic_cast<TabBox*>(FindControl(page->second.box))) tabs->SelectItem(page->second.page);
  const std::wstring box = page->second.box;
  if (box == L"info_list_tabbox") {
    right_panel_tab_ = page->second.page;
    // The current tab is also filled, as the strip's skin marks it.
    for (const wchar_t* button : {L"customer_info", L"trading_order", L"commodity_info"}) {
      if (Control* c = FindControl(button)) {
        const bool current = name == button;
        c->SetAttribute(L"normaltextcolor", current ? L"white" : L"darkcolor");
        c->SetBkColor(current ? L"btn_blue" : L"");
        c->Invalidate();
      }
    }
    return;
  }
  const bool sessions = box == L"user_list_tabbox";
  const std::vector<const wchar_t*> strip =
      sessions ? std::vector<const wchar_t*>{L"user_list", L"tourist_list"}
               : std::vector<const wchar_t*>{L"all_order_list", L"unpid_order_list", L"unshipped_order_list",
                                             L"refund_order_list"};
  for (const wchar_t* button : strip) {
    Control* c = FindControl(button);
    if (!c) continue;
    const bool current = name == button;
    c->SetAttribute(L"normaltextcolor", current ? L"bluecolor" : L"darkcolor");
    if (!current) {
      c->SetBkImage(L"");
    } else {
      c->SetBkImage(sessions ? L"file='SysBtn\\h_line.png' dest='5,2,65,62'" : OrderTabPicture(name));
    }
    c->Invalidate();
  }
}

bool MainWnd::OpenHistoryWindow() {
  if (controls_.input_edit) SetFocus(controls_.input_edit);
  const SessionInfo* session = selected_row_ ? FindSession(selected_row_->GetName()) : nullptr;
  if (!session) return false;
  const std::wstring& name = session->remark.empty() ? session->nickname : session->remark;
  return RecordForm::Open(GetHWND(), session->Id, name) != nullptr;
}

bool MainWnd::OpenPhrasesWindow() {
  if (controls_.input_edit) SetFocus(controls_.input_edit);
  return CommonPhrasesForm::Open(GetHWND()) != nullptr;
}

bool MainWnd::OpenOnlineStateWindow() { return OnlineStateWnd::Open(GetHWND()) != nullptr; }

bool MainWnd::OpenAutoReplyWindow() {
  if (controls_.input_edit) SetFocus(controls_.input_edit);
  return AutomaticReply::Open(GetHWND(), GetHWND()) != nullptr;
}

void MainWnd::OnEmojiButton() {
  Control* face = controls_.btn_face;
  if (!face || !controls_.input_edit) return;
  int dx = 150, dy = 350;
  DpiManager* dpi = DpiManager::GetInstance();
  if (dpi->IsAdaptDPI() && dpi->GetScale() != 100) {
    dx = dx * dpi->GetScale() / 100;
    dy = dy * dpi->GetScale() / 100;
  }
  const UiRect pos = face->GetPos();
  const CPoint at = ClientToScreen(CPoint(pos.left - dx, pos.top - dy));
  auto* form = new EmojiForm;
  form->ShowAt(at.x, at.y);
  form->SetTarget(controls_.input_edit);
}

struct MainWnd::Picker {
  const wchar_t* filter_text;
  const wchar_t* pattern;
  const wchar_t* title;
  std::uintmax_t limit;  // bytes; 0 for none
  const wchar_t* too_big;
  bool (*insert)(RichEdit*, const std::wstring&);
  int kind;  // the object's kind in a draft
};

void MainWnd::PickPicture() {
  if (!controls_.input_edit || !controls_.input_edit->IsEnabled()) return;
  static const Picker kPicture{L"图像文件(*.bmp;*.jpg;*.jpeg;*.gif;*.png)", L"*.bmp;*.jpg;*.jpeg;*.gif;*.png", L"", 0,
                               L"", &InsertImage, kOleKindPicture};
  Pick(kPicture);
}

void MainWnd::PickFile() {
  static const Picker kFile{L"所有文件(*.*)", L"*.*", L"", kSendLimit, L"文件过大!最大支持50MB文件传输!", &InsertFile,
                            kOleKindFile};
  Pick(kFile);
}

void MainWnd::PickVideo() {
  static const Picker kVideo{L"视频文件 (*.mp4;*.avi;*.mov;*.mkv;*.flv;*.wmv;*.mpeg;*.mpg;*.rmvb;*.3gp)",
                             L"*.mp4;*.avi;*.mov;*.mkv;*.flv;*.wmv;*.mpeg;*.mpg;*.rmvb;*.3gp",
                             L"请选择要发送的视频文件",
                             kSendLimit,
                             L"视频文件过大！最大支持50MB文件传输！",
                             &InsertVideo,
                             kOleKindVideo};
  Pick(kVideo);
}

void MainWnd::Pick(const Picker& picker) {
  RichEdit* input = controls_.input_edit;
  if (!input) return;
  SetFocus(input);
  FileDialogRequest request;
  request.title = picker.title;
  request.filters = {{picker.filter_text, picker.pattern}};
  request.owner = GetHWND();
  // What is chosen belongs to the chat open now (with none, to the box as
  // it is), whatever is open when the answer comes.
  BoundChat chat;
  const bool bound = BindOpenChat(&chat);
  GetHostPlatform()->ShowFileDialog(request, ToWeakCallback([this, picker, chat, bound](const std::wstring& path) {
                                      OnPicked(picker, bound ? &chat : nullptr, path);
                                    }));
}

void MainWnd::OnPicked(const Picker& picker, const BoundChat* chat, const std::wstring& path) {
  RichEdit* input = controls_.input_edit;
  if (!input) return;
  const std::wstring open_id = GetOpenSessionId();
  // Closed or handed over meanwhile (or, asked with no chat open, a chat
  // opened since): the choice goes nowhere.
  const bool gone = chat ? !FindBoundChat(*chat) : !open_id.empty();
  if (gone) {
    if (!path.empty()) {
      QLOG_WAR(kLogSource, L"chosen file not put in: the chat {0} it was chosen for is gone")
          << (chat ? chat->id : std::wstring());
    }
    return;
  }
  const bool in_box = !chat || open_id == chat->id;
  if (!path.empty()) {
    std::error_code ec;
    // A file that cannot be measured is left to the send to refuse.
    const std::uintmax_t size = std::filesystem::file_size(PathFromText(path), ec);
    if (picker.limit > 0 && !ec && size > picker.limit) {
      Tell(picker.too_big, kTipCaption, MB_ICONSTOP);
      return;
    }
    if (!in_box) {
      // The agent is in another chat now: the file waits in its own.
      PutInDraft(chat->id, Draft{DraftObject(picker.kind, path)}, DraftEnd::kBack);
      return;
    }
    picker.insert(input, path);
  }
  if (!in_box) return;
  UpdateLayout();
  input->SetScrollPos(CSize(input->GetScrollPos().cx, input->GetScrollRange().cy));
}

}  // namespace ui
