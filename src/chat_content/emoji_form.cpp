/*
 * Builds and runs the face-and-sticker popup. InitWindow finds the face grid and tab box in the
 * skin and fills the grid with one tile per entry of emojiList; each tile's data id holds the face
 * id and its tooltip holds the tag without brackets. Sticker pages are filled lazily: selecting a
 * tab whose option carries a count in its data id builds that many tiles, then clears the data id.
 * ShowAt creates the window if needed and clamps it to the work area, and SetTarget then names the
 * rich edit that clicks insert into. A face or sticker click inserts only while the target's weak
 * flag lives and then closes the popup, and the closing_ flag makes Close run once.
 */
#include "chat_content/emoji_form.h"

#include <algorithm>
#include <cstdio>

#include "chat_content/emoji_table.h"
#include "chat_content/rich_edit_objects.h"
#include "core/path_util.h"
#include "framework/base/logger.h"
#include "framework/ui/box.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/tab_box.h"
#include "framework/ui/window_builder.h"
#include "framework/ui/window_host.h"

namespace ui {

namespace {

const char kLogSource[] = "EmojiForm";
// Prefix of the sticker tab options' names; what follows it names the set, e.g. option
// "sticker_op_lt" gives set "lt" and page control "sticker_lt".
const wchar_t kOptionPrefix[] = L"sticker_op_";

// The tab buttons and the pages they show.
const struct {
  // Compared with the clicked control's name in OnTabClick; the first equal entry gives the page
  // index for the tab box.
  const wchar_t* option;
  int page;
} kTabs[] = {
    {L"sticker_op_emoji", 0},
    {L"sticker_op_ajmd", 1},
    {L"sticker_op_lt", 2},
    {L"sticker_op_xxy", 3},
};

// Builds one tile from a skin file in the emoji theme folder; on failure it logs the builder's
// last error and returns null, and the callers stop filling at the first null.
Box* BuildTile(const wchar_t* skin) {
  Box* tile = WindowBuilder::Create(ThemeSkinPath(L"emoji", skin), nullptr, nullptr);
  if (!tile) QLOG_ERR(kLogSource, L"skin {0} fail: {1}") << skin << WindowBuilder::GetLastError();
  return tile;
}

// A count in a data id: digits only, else 0.
int ParseCount(const std::wstring& text) {
  // More than six digits is refused, so the result stays at most 999999 and cannot overflow an
  // int; an empty text also gives 0, which OnTabSelect reads as nothing to build. E.g. "012" gives
  // 12 and "12a" gives 0.
  if (text.empty() || text.size() > 6) return 0;
  int n = 0;
  for (wchar_t c : text) {
    if (c < L'0' || c > L'9') return 0;
    n = n * 10 + (c - L'0');
  }
  return n;
}

}  // namespace

EmojiForm::EmojiForm() = default;
EmojiForm::~EmojiForm() = default;

std::wstring EmojiForm::FaceToolTip(const std::wstring& tag) {
  // The brackets go; a tag too short to have both leaves nothing.
  if (tag.size() < 2) return std::wstring();
  // E.g. "[ab]" (4 characters) gives substr(1, 2) = "ab", and a two-character tag gives an empty
  // text, which makes OnEmojiClick close without inserting.
  return tag.substr(1, tag.size() - 2);
}

void EmojiForm::InitWindow() {
  // Tab clicks and selections are caught as bubbled events at the root, so no option needs a
  // handler of its own; clicks on face tiles also bubble here and match no tab.
  GetRoot()->AttachBubbledEvent(kEventClick, ToWeakCallback([this](EventArgs* args) { return OnTabClick(args); }));
  GetRoot()->AttachBubbledEvent(kEventSelect, ToWeakCallback([this](EventArgs* args) { return OnTabSelect(args); }));
  face_grid_ = dynamic_cast<Box*>(FindControl(L"tile_emoj"));
  tab_box_ = dynamic_cast<TabBox*>(FindControl(L"list_tabbox"));
  // Without both the grid and the tab box nothing is filled; the log names the grid if it is
  // absent, else the tab box.
  if (!face_grid_ || !tab_box_) {
    QLOG_ERR(kLogSource, L"skin lacks {0}") << (face_grid_ ? L"list_tabbox" : L"tile_emoj");
    return;
  }
  // One tile per face of the first group, in file order; a tile that fails to build ends the loop
  // and leaves the grid partly filled.
  for (const EmojiItem& face : emojiList) {
    Box* tile = BuildTile(L"emoji_item.xml");
    if (!tile) return;
    face_grid_->Add(tile);
    tile->AttachClick(ToWeakCallback([this](EventArgs* args) { return OnEmojiClick(args); }));
    // The face id goes in as decimal text and is read back with ParseCount in OnEmojiClick.
    tile->SetDataID(std::to_wstring(face.ID));
    tile->SetToolTipText(FaceToolTip(face.Tag));
    if (Control* picture = tile->FindSubControl(L"ctrl_emoj")) picture->SetBkImage(face.path);
  }
}

LRESULT EmojiForm::HandleMessage(UINT msg, WPARAM wparam, LPARAM lparam) {
  // Losing the focus closes the popup; in this kit a popup also learns of a
  // click outside it through its deactivation.
  if (msg == WM_KILLFOCUS || (msg == WM_ACTIVATE && LOWORD(wparam) == 0)) Close();
  return WindowImplBase::HandleMessage(msg, wparam, lparam);
}

void EmojiForm::ShowAt(int x, int y) {
  // The window is created only when none exists yet. The shadow corner is subtracted so that the
  // visible edge, not the shadow, sits at (x, y).
  if (!GetHWND()) Create(nullptr, L"", WS_POPUP, WS_EX_TOPMOST, true);
  UiRect shadow = GetShadowCorner();
  int left = x - shadow.left;
  int top = y - shadow.top;
  UiRect rc = GetWindowPos();
  int w = rc.GetWidth(), h = rc.GetHeight();
  // The face button sits near the screen's edges: keep the whole popup on
  // the work area.
  if (HostPlatform* platform = GetHostPlatform()) {
    UiRect work = platform->GetWorkArea();
    if (!work.IsEmpty()) {
      // Each axis is clamped: with a work area 1920 wide and a popup 400 wide, a left of 1700
      // becomes min(1700, 1520) = 1520 and a left of -10 becomes 0; a popup wider than the area
      // starts at work.left.
      left = std::max(work.left, std::min(left, work.right - w));
      top = std::max(work.top, std::min(top, work.bottom - h));
    }
  }
  SetPos(UiRect(left, top, left + w, top + h));
  SetTopmost(true);
  ShowWindow(true, true);
}

void EmojiForm::Close(UINT ret) {
  // Focus loss and a click can both call Close, one after the other; the flag lets the base close
  // happen once, and the click handlers check it to ignore clicks that arrive while closing.
  if (closing_) return;
  closing_ = true;
  WindowImplBase::Close(ret);
}

void EmojiForm::SetTarget(RichEdit* target) {
  target_ = target;
  // The weak flag lets a later click tell whether the box still exists before it inserts into
  // target_; a null target gives an empty flag, which counts as expired.
  target_flag_ = target ? target->GetWeakFlag() : std::weak_ptr<nbase::WeakFlag>();
}

bool EmojiForm::OnTabClick(EventArgs* args) {
  // A name that is not in kTabs leaves the page as it is.
  if (!args->pSender || !tab_box_) return true;
  const std::wstring& name = args->pSender->GetName();
  for (const auto& tab : kTabs) {
    if (name == tab.option) {
      tab_box_->SelectItem(tab.page);
      break;
    }
  }
  return true;
}

bool EmojiForm::OnTabSelect(EventArgs* args) {
  Control* sender = args->pSender;
  if (!sender) return true;
  const std::wstring& name = sender->GetName();
  // Only options whose name contains the prefix and that carry a data id take part; the data id is
  // the set's sticker count, e.g. option "sticker_op_lt" with data id "40" fills page "sticker_lt"
  // with 40 tiles. The id is cleared even when the count did not read, so a bad count is not tried
  // again.
  std::size_t at = name.find(kOptionPrefix);
  if (at == std::wstring::npos || sender->GetDataID().empty()) return true;
  int count = ParseCount(sender->GetDataID());
  if (count > 0) BuildStickerPage(name.substr(at + std::wcslen(kOptionPrefix)), count);
  // Each set's page is built once per popup.
  sender->SetDataID(L"");
  return true;
}

void EmojiForm::BuildStickerPage(const std::wstring& set, int count) {
  Box* page = dynamic_cast<Box*>(FindControl(L"sticker_" + set));
  if (!page) return;
  // The page keeps the set name as its data id, and OnStickerClick reads it back from a tile's
  // parent.
  page->SetDataID(set);
  for (int i = 1; i <= count; ++i) {
    Box* tile = BuildTile(L"sticker.xml");
    if (!tile) return;
    page->Add(tile);
    tile->AttachClick(ToWeakCallback([this](EventArgs* args) { return OnStickerClick(args); }));
    wchar_t number[16];
    // Files are numbered from 1 with three digits: tile 7 of set "lt" shows lt007.png from
    // res/stickers/lt in the program's folder, and its data id is "lt\lt007.png".
    std::swprintf(number, 16, L"%.3d", i);
    std::wstring file = set + number + L".png";
    tile->SetDataID(set + L"\\" + file);
    if (Control* picture = tile->FindSubControl(L"sticker")) {
      picture->SetBkImage((GetExeDir() / "res" / "stickers" / set / file).wstring());
    }
  }
}

bool EmojiForm::OnEmojiClick(EventArgs* args) {
  if (closing_ || !args->pSender) return true;
  Control* tile = args->pSender;
  // An empty tooltip marks a tag too short to show; the popup closes without inserting.
  if (tile->GetToolTipText().empty()) {
    Close();
    return true;
  }
  int id = ParseCount(tile->GetDataID());
  auto it = emojiIdToFile.find(id);
  // The face must be in emojiIdToFile and the target box alive; InsertEmoji then gets the face's
  // file name and id. Either way the popup closes.
  if (it != emojiIdToFile.end() && !tile->GetDataID().empty() && !target_flag_.expired()) {
    InsertEmoji(target_, it->second, id);
  }
  Close();
  return true;
}

bool EmojiForm::OnStickerClick(EventArgs* args) {
  if (closing_ || !args->pSender) return true;
  Control* tile = args->pSender;
  if (tile->GetDataID().empty()) {
    Close();
    return true;
  }
  // The set comes from the page the tile sits on, stored there by BuildStickerPage; the tile's
  // data id is the set-relative file path.
  Box* page = tile->GetParent();
  std::wstring set = page ? page->GetDataID() : std::wstring();
  if (!set.empty() && !target_flag_.expired()) InsertSticker(target_, tile->GetDataID(), set);
  Close();
  return true;
}

}  // namespace ui
