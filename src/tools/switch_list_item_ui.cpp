/*
 * A row of the agent-switch list. It is built from SwitchItem.xml; SetAgent names the row by the
 * agent's user id, sets a fixed data id, shows the agent's avatar or a default picture, and shows
 * the nickname.
 */
#include "tools/switch_list_item_ui.h"

#include <filesystem>
#include <system_error>

#include "core/path_util.h"
#include "framework/base/string_util.h"
#include "tools/tools_row.h"

namespace ui {

namespace {

constexpr const wchar_t* kDataId = L"SwitchList";

// Falls back to the default image under the executable's folder when the path is empty or no
// regular file is there; the error_code overload keeps a failed check from throwing.
std::wstring AgentPicture(const std::wstring& avatar_path) {
  std::error_code error;
  if (!avatar_path.empty() &&
      std::filesystem::is_regular_file(std::filesystem::u8path(nbase::UTF16ToUTF8(avatar_path)), error)) {
    return avatar_path;
  }
  return nbase::UTF8ToUTF16(
      (GetExeDir() / "resources" / "themes" / "default" / "SysFile" / "Image" / "default.jpg").u8string());
}

}  // namespace

SwitchListItemUI::SwitchListItemUI() { BuildToolsRow(this, L"res\\SwitchItem.xml"); }

SwitchListItemUI::~SwitchListItemUI() = default;

void SwitchListItemUI::SetAgent(TransferAgent agent) {
  // Every agent row carries the same data id, while the name holds the user id.
  SetName(agent.userId);
  SetDataID(kDataId);
  if (Control* picture = FindRowControlUntyped(this, L"strPic")) picture->SetBkImage(AgentPicture(agent.avatarPath));
  if (Control* name = FindRowControlUntyped(this, L"user_name")) name->SetText(agent.nickName);
}

}  // namespace ui
