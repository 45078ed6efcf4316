/*
 * Fills the session rows every list shows. Each row is built from a skin template, then filled
 * from a SessionInfo by looking up its sub-controls by name. The head picture falls back to the
 * theme's default file whenever the session's own file is missing, so a row always gets some
 * picture.
 */
#include "main_window/session_row.h"

#include <system_error>

#include "core/path_util.h"
#include "core/time_util.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/window_builder.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "session_row";

}  // namespace

std::filesystem::path DefaultHeadImagePath() {
  return GetExeDir() / "resources" / "themes" / "default" / "SysFile" / "Image" / "default.jpg";
}

std::wstring RowHeadImage(const std::wstring& head_path) {
  std::error_code error;
  // The error_code overload keeps exists from throwing; a path it cannot check counts as missing.
  // An empty path goes straight to the default.
  if (!head_path.empty() && std::filesystem::exists(std::filesystem::u8path(nbase::UTF16ToUTF8(head_path)), error)) {
    return head_path;
  }
  return nbase::UTF8ToUTF16(DefaultHeadImagePath().u8string());
}

bool BuildRowTemplate(Box* row, const std::wstring& skin_file) {
  if (WindowBuilder::FillBox(row, ThemeSkinPath(L"", skin_file))) return true;
  QLOG_ERR(kLogSource, L"row template {0} unusable: {1}") << skin_file << WindowBuilder::GetLastError();
  return false;
}

void FillSessionRow(ListContainerElement* row, const SessionInfo& session, bool with_preview) {
  row->SetName(session.Id);
  Control* preview = row->FindSubControl(kRowPreview);
  Control* picture = row->FindSubControl(kRowPicture);
  Control* name = row->FindSubControl(kRowName);
  Control* time = row->FindSubControl(kRowTime);
  if (picture) picture->SetBkImage(RowHeadImage(session.headPath));
  // UpdateSessionProfile later narrows this width for tourist-list rows without a remark, so this
  // value holds until a message updates the profile.
  if (name) {
    // The label measures 125 whatever the name's length; the kit scales it.
    name->SetFixedWidth(kRowNameWidth, true, true);
    name->SetText(session.remark.empty() ? session.nickname : session.remark);
  }
  if (preview && with_preview) preview->SetText(session.preview);
  // A time of 0 leaves the label as the template has it. The label shows shownTime, not
  // lastMsgTime.
  if (time && session.lastMsgTime != 0) time->SetText(FormatTimeLabel(session.shownTime, true));
}

}  // namespace ui
