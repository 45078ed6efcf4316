// The session's avatar and name label, refreshed from incoming messages.

#include <pango/pango.h>

#include <system_error>

#include "core/app_context.h"
#include "core/head_image.h"
#include "core/image_util.h"
#include "core/url_download.h"
#include "framework/base/string_util.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/font_table.h"
#include "framework/ui/label.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/render.h"
#include "main_window/session_list.h"
#include "main_window/session_order.h"
#include "main_window/session_row.h"

namespace ui {

namespace {

// Name labels of nicknames wider than this are cut to kNarrowNameWidth in
// the chat list; the others get the nickname's width and a small margin.
constexpr int kWideName = 100;
constexpr int kNarrowNameWidth = 105;
constexpr int kNameMargin = 5;

// The text's width at the font's own size, before any display scale.
int LogicalTextWidth(const std::wstring& font_id, const std::wstring& text) {
  FontTable& fonts = FontTable::Instance();
  PangoLayout* layout = Render::CreateLayout(font_id);
  PangoFontDescription* font = pango_font_description_copy(fonts.GetDescription(font_id));
  pango_font_description_set_absolute_size(font, fonts.GetFont(font_id).size * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  std::string utf8 = nbase::UTF16ToUTF8(text);
  pango_layout_set_text(layout, utf8.c_str(), static_cast<int>(utf8.size()));
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  pango_font_description_free(font);
  g_object_unref(layout);
  return width;
}

std::wstring LastSegment(const std::wstring& address) {
  std::size_t slash = address.rfind(L'/');
  return slash == std::wstring::npos ? address : address.substr(slash + 1);
}

// The cached file when it is there and a picture the client reads, else the
// default picture.
std::wstring UsableHeadImage(const std::filesystem::path& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error) || GetImageType(file.u8string()) == 0) {
    return nbase::UTF8ToUTF16(DefaultHeadImagePath().u8string());
  }
  return nbase::UTF8ToUTF16(file.u8string());
}

}  // namespace

void SessionList::GetHeadImageFile(const std::string& avatar, SessionInfo* session) {
  if (!session) return;
  if (avatar.empty()) {
    session->headPath = nbase::UTF8ToUTF16(DefaultHeadImagePath().u8string());
    return;
  }
  // Named after the session, so a customer keeps one file whatever
  // addresses the avatar moves to.
  const std::filesystem::path file = GetHeadImagePath(nbase::UTF16ToUTF8(session->Id));
  session->headPath = nbase::UTF8ToUTF16(file.u8string());
  const std::wstring file_name = LastSegment(nbase::UTF8ToUTF16(avatar));
  std::error_code error;
  if (file_name != session->avatarFile || !std::filesystem::exists(file, error)) {
    auto key = std::make_pair(session->Id, file_name);
    if (head_fetches_.insert(key).second) {
      // Relative addresses and anything not starting with http:// or
      // https:// go behind the media base address.
      fetcher_.Fetch(FullMediaUrl(avatar), file, ToWeakCallback([this, key, file](bool) {
                       OnHeadImageFetched(key.first, key.second, nbase::UTF8ToUTF16(file.u8string()));
                     }));
    }
    session->avatarFile = file_name;
  }
  session->headPath = UsableHeadImage(file);
}

void SessionList::OnHeadImageFetched(const std::wstring& session_id, const std::wstring& file_name,
                                     const std::wstring& path) {
  head_fetches_.erase(std::make_pair(session_id, file_name));
  // The list may have been sorted or grown meanwhile: find it again.
  SessionInfo* session = FindSession(sessions_, session_id);
  if (!session) return;
  session->headPath = UsableHeadImage(std::filesystem::u8path(nbase::UTF16ToUTF8(path)));
  ShowHeadImage(*session);
}

void SessionList::ShowHeadImage(const SessionInfo& session) {
  for (ListBox* list : {tourist_, user_}) {
    ListContainerElement* row = FindRow(list, session.Id);
    Control* picture = row ? row->FindSubControl(kRowPicture) : nullptr;
    if (!picture) continue;
    // The file may have been replaced under the same name.
    picture->ClearImageCache();
    picture->SetBkImage(RowHeadImage(session.headPath));
  }
}

void SessionList::UpdateSessionProfile(const std::wstring& nickname, const std::string& avatar, SessionInfo* session) {
  if (!session) return;
  const std::wstring wide_avatar = nbase::UTF8ToUTF16(avatar);
  // An empty stored name occurs in every address: such a session keeps its
  // picture until its rows fetch one.
  if (!wide_avatar.empty() && wide_avatar.find(session->avatarFile) == std::wstring::npos) {
    GetHeadImageFile(avatar, session);
  }
  // A message without a sender name keeps the name held.
  if (!nickname.empty() && nickname != session->nickname) session->nickname = nickname;
  UserInfo* user = AppContext::Instance().userInfo;
  if (user && session->Id == user->userId) {
    if (!nickname.empty()) user->nickname = nickname;
    user->avatar = wide_avatar;
  }
  ListContainerElement* row = FindRow(tourist_, session->Id);
  auto* label = row ? dynamic_cast<Label*>(row->FindSubControl(kRowName)) : nullptr;
  if (!label) return;
  if (!session->remark.empty()) {
    label->SetText(session->remark);
    return;
  }
  label->SetText(session->nickname);
  // Measured and decided in logical pixels, then scaled once.
  const int text_width = LogicalTextWidth(label->GetFont(), session->nickname);
  const int width = text_width > kWideName && !session->IsAllChat ? kNarrowNameWidth : text_width + kNameMargin;
  const int scaled = DpiManager::GetInstance()->ScaleInt(width);
  if (scaled != label->GetFixedWidth()) label->SetFixedWidth(scaled, true, false);
}

}  // namespace ui
