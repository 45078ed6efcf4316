/*
 * Implements the row every bubble kind shares. BuildControls finds the head button, sender name
 * and BubbleBox in the row skin and hooks clicks, and FillFromMessage then names the row after the
 * message id and fills the name, read label and head picture. Status marks and the time label are
 * built from the row skin only when first asked for, and are kept in marks_ and msg_time_. Clicks
 * on named controls and menu choices become notify codes sent up through SendEvent. EstimateSize
 * keeps MeasureRow's answer per available size until the layout is dirty.
 */
#include "chat_content/bubble_item.h"

#include <algorithm>
#include <map>

#include "core/app_context.h"
#include "core/path_util.h"
#include "core/time_util.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/menu.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/window.h"
#include "framework/ui/window_builder.h"
#include "framework/ui/window_host.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "bubble";
constexpr const wchar_t* kSkinFolder = L"session";
constexpr const wchar_t* kMenuSkin = L"bubble_menu.xml";
constexpr const wchar_t* kReadText = L"已读";
constexpr const wchar_t* kUnreadText = L"未读";
constexpr const wchar_t* kReadLabelColor = L"systemcolorg";

// Null both when the skin has no control of that name and when the control has another type.
template <typename T>
T* FindAs(Box* box, const wchar_t* name) {
  return dynamic_cast<T*>(box->FindSubControl(name));
}

}  // namespace

std::wstring DefaultBubbleHeadImage() {
  return nbase::UTF8ToUTF16(
      (GetExeDir() / "resources" / "themes" / "default" / "SysFile" / "Image" / "default.jpg").u8string());
}

// Example: a card 300 wide in a room of 250 gets 250, and gets 300 back when the room grows to
// 400. A null card returns full_width. The width is only set when it changes, so a width that
// stays the same is not set again.
int FitCardWidth(Control* card, int full_width, int room) {
  // A row not laid out yet (no width) leaves the card as it is.
  if (!card || full_width < 0 || room <= 0) return card ? card->GetFixedWidth() : full_width;
  const int width = std::max(0, std::min(full_width, room));
  // Measured pixels carry the display scale already.
  if (card->GetFixedWidth() != width) card->SetFixedWidth(width, true, false);
  return width;
}

CSize BubbleItem::EstimateSize(CSize available) {
  // The cache key is the whole available size, and a dirty layout forces a new measure even for
  // the same size. estimated_for_ starts at (-1,-1), so the first call always measures.
  if (IsLayoutDirty() || !(available == estimated_for_)) {
    estimate_ = MeasureRow(available);
    estimated_for_ = available;
  }
  return estimate_;
}

// Walks from BubbleBox up to the bubble. Example: in a row 600 wide, a parent padding of 10+10
// leaves 580. A head picture 40 wide with margins 5+5 and a gap of 8 takes 58 more, which leaves
// 522.
int BubbleItem::ContentRoom(int row_width) {
  int room = row_width;
  // Stops at the bubble itself, or at a control without a parent.
  for (Control* control = bubble_box_; control && control != this;) {
    Box* parent = control->GetParent();
    if (!parent) break;
    room -= control->GetMargin().left + control->GetMargin().right;
    room -= parent->GetPadding().left + parent->GetPadding().right;
    const LayoutParams& params = parent->GetLayoutParams();
    if (params.kind == LayoutKind::kHorizontal && !params.wrap) {
      // Beside it in its line: each neighbour at its natural width (a
      // stretcher at none), with its margins and the gap before it.
      for (Control* neighbour : parent->GetItems()) {
        if (neighbour == control || !neighbour->IsVisible() || neighbour->IsFloat()) continue;
        // An estimate with no room gives the natural width, and a negative width (a stretcher)
        // counts as 0.
        const int width = neighbour->EstimateSize(CSize(0, 0)).cx;
        room -= std::max(0, width) + neighbour->GetMargin().left + neighbour->GetMargin().right + params.child_margin;
      }
    }
    control = parent;
  }
  return std::max(0, room);
}

// The element's own hit normally takes the whole row. Only when that hit is the row itself does it
// look deeper, and it then hands over a mouse-enabled RichEdit and nothing else.
Control* BubbleItem::FindControlAt(CPoint pt) {
  Control* hit = ListContainerElement::FindControlAt(pt);
  if (hit != this) return hit;
  Control* inner = Box::FindControlAt(pt);
  return dynamic_cast<RichEdit*>(inner) && inner->IsMouseEnabled() ? inner : hit;
}

void BubbleItem::BuildControls(bool right) {
  right_ = right;
  // Clicks raised inside the row bubble up to here. The weak callback is skipped once the bubble
  // is gone.
  AttachBubbledEvent(kEventClick, ToWeakCallback([this](EventArgs* args) { return OnStatusClick(args); }));
  msg_header_button_ = FindAs<Button>(this, L"msg_header_button");
  sender_name_ = FindAs<Label>(this, L"sender_name");
  bubble_box_ = FindAs<Box>(this, L"BubbleBox");
}

void BubbleItem::FillFromMessage(MessageInfo& message) {
  message_ = &message;
  SetName(message.MsgId);
  if (sender_name_) sender_name_->SetText(message.senderName);
  // The read label is only for own messages that asked for a receipt.
  if (message.receipt && message.isOwn) {
    if (Label* reload = status_reload()) {
      reload->SetText(message.isRead ? kReadText : kUnreadText);
      reload->SetStateTextColor(kControlStateNormal, kReadLabelColor);
      reload->Invalidate();
    }
  }
  if (msg_header_button_) {
    std::wstring head;
    const UserInfo* agent = AppContext::Instance().userInfo;
    // Own messages use the agent's head path, which is empty when there is no user info. Others
    // fall back to the default picture.
    if (message.isOwn) head = agent ? agent->headPath : std::wstring();
    else head = message.headImage.empty() ? DefaultBubbleHeadImage() : message.headImage.get();
    msg_header_button_->SetBkImage(head);
  }
}

Control* BubbleItem::Mark(StatusMark mark) {
  // The array is indexed by StatusMark, so its order must follow the enum.
  static constexpr const wchar_t* kNames[kMarkCount] = {
      L"status_sending", L"status_resend",      L"status_send_failed", L"status_read_count", L"status_loading",
      L"status_reload",  L"status_load_failed", L"play_status",        L"status_receipt",    L"status_not_kept"};
  Control*& made = marks_[mark];
  // A failed build leaves made null, so a later call tries again. Without a row skin, nothing is
  // built.
  if (made || !row_skin_) return made;
  // The read label stands in the strip beside every other mark (the
  // strip's gaps count it even empty), so it comes with the first of them.
  if (mark != kMarkReload) Mark(kMarkReload);
  made = WindowBuilder::BuildDeferred(this, ThemeSkinPath(kSkinFolder, row_skin_), kNames[mark]);
  return made;
}

Label* BubbleItem::msg_time() {
  if (!msg_time_ && row_skin_) {
    msg_time_ = dynamic_cast<Label*>(WindowBuilder::BuildDeferred(this, ThemeSkinPath(kSkinFolder, row_skin_), L"msg_time"));
  }
  return msg_time_;
}

void BubbleItem::ShowTime(bool shown, std::int64_t stamp) {
  // Hiding never builds the label. Showing builds it first.
  Label* time = shown ? msg_time() : msg_time_;
  if (!time) return;
  if (shown) time->SetText(FormatTimeLabel(stamp, false));
  time->SetVisible(shown);
}

Label* BubbleItem::status_reload() { return dynamic_cast<Label*>(Mark(kMarkReload)); }

void BubbleItem::ShowMark(StatusMark mark, bool visible) {
  Control* control = visible ? Mark(mark) : marks_[mark];
  if (control) control->SetVisible(visible);
}

void BubbleItem::HideMarks() {
  for (Control* mark : marks_) {
    if (mark) mark->SetVisible(false);
  }
}

void BubbleItem::ShowResendMark() {
  ShowMark(kMarkLoading, false);
  ShowMark(kMarkResend, true);
}

void BubbleItem::HideResendMark() { ShowMark(kMarkResend, false); }

bool BubbleItem::OnStatusClick(EventArgs* args) {
  static const std::map<std::wstring, int> kCodes = {
      {L"status_resend", kBubbleResendClick},
      {L"status_reload", kBubbleReadLabelClick},
      {L"msg_header_button", kBubbleHeadClick},
      {L"status_read_count", kBubbleReadCountClick},
  };
  // Returns true in every case, so the click is never consumed here.
  if (!args || !args->pSender) return true;
  auto it = kCodes.find(args->pSender->GetName());
  if (it != kCodes.end()) Notify(it->second);
  // The click goes on to the chat list and the window.
  return true;
}

Window* BubbleItem::ShowMenu(bool copy, bool todo, bool save_as, bool open_folder) {
  POINT cursor{};
  GetCursorPos(&cursor);
  const CPoint point(cursor.x, cursor.y);
  auto* menu = new nim_comp::CMenuWnd(nullptr);
  menu->Init(kMenuSkin, point, kSkinFolder);
  // Every selectable item, shown or not, routes to OnMenuItem. "delete" is not in the visibility
  // table below, so it keeps the skin's visibility.
  for (const wchar_t* item : {L"copy", L"todo", L"save_as", L"filel", L"delete", L"transform", L"recall", L"retweet"}) {
    if (Control* control = menu->FindControl(item)) {
      control->AttachSelect(ToWeakCallback([this](EventArgs* args) { return OnMenuItem(args); }));
    }
  }
  // Each item and its "v_" companion follow the same flag.
  const std::pair<const wchar_t*, bool> shown[] = {
      {L"copy", copy},        {L"v_copy", copy},          {L"todo", todo},          {L"v_todo", todo},
      {L"save_as", save_as},  {L"v_save_as", save_as},    {L"filel", open_folder},  {L"v_filel", open_folder},
      // Only a voice bubble would offer "transform", and it never pops the menu.
      {L"transform", false},  {L"recall", false},         {L"v_recall", false},     {L"retweet", false},
  };
  for (const auto& [name, visible] : shown) {
    if (Control* control = menu->FindControl(name)) control->SetVisible(visible);
  }
  // Sized again now that the hidden items take no room.
  menu->ShowAt(point);
  return menu;
}

bool BubbleItem::OnMenuItem(EventArgs* args) {
  if (!args || !args->pSender) return false;
  const std::wstring& name = args->pSender->GetName();
  // Only these five names reach a handler; any other name does nothing.
  if (name == L"copy") OnMenuCopy();
  else if (name == L"delete") OnMenuDelete();
  else if (name == L"filel") OnMenuOpenFolder();
  else if (name == L"todo") Notify(kBubbleAddToDo);
  else if (name == L"save_as") OnMenuSaveAs();
  // The choice is handled here; the menu item has nothing more to do.
  return false;
}

// The code rides in wParam, and lParam is always 0.
void BubbleItem::Notify(int code) { SendEvent(kEventNotify, static_cast<WPARAM>(code), 0); }

Box* BubbleItem::AddContentBoxInto(Box* box, const std::wstring& skin_file) {
  // On either failure the new box is deleted here, because nothing else holds it, and
  // AddContentBox then returns null.
  if (!WindowBuilder::FillBox(box, ThemeSkinPath(kSkinFolder, skin_file))) {
    QLOG_ERR(kLogSource, L"bubble content skin {0} not built: {1}") << skin_file << WindowBuilder::GetLastError();
    delete box;
    return nullptr;
  }
  if (!bubble_box_ || !bubble_box_->Add(box)) {
    QLOG_ERR(kLogSource, L"bubble row has no BubbleBox for {0}") << skin_file;
    delete box;
    return nullptr;
  }
  return box;
}

}  // namespace ui
