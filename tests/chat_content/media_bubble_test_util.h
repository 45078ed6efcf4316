#pragma once
// Media bubbles in a chat list, fed from the local service host's https
// media server: a signed-in agent (for the account folders), media files
// planted in the server's folder, and a wait for the bubbles' and the
// tools' roads with their replies on the UI thread.

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "chat_content/bubble_test_util.h"
#include "core/user_info.h"
#include "chat_content/bubble_item.h"
#include "framework/base/sanitizer_slowdown.h"
#include "peer/peer_host.h"

namespace bubble_test {

class MediaBubbleTest : public ChatListTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes bytes as a file the media server serves at relative (which
  // starts with "/"); the file's path.
  std::filesystem::path PlantMedia(const std::string& relative, const std::string& bytes) const;
  // The same for a file made elsewhere.
  std::filesystem::path PlantMediaFile(const std::string& relative, const std::filesystem::path& file) const;
  std::string MediaUrl(const std::string& relative) const { return peer_.media_base_url() + relative; }
  // How many times the media server was asked for a path ending in suffix.
  std::size_t MediaRequests(const std::string& suffix);
  // Waits until the bubbles' and the tools' roads are idle and their
  // replies have run on the UI thread.
  bool WaitForMedia(std::chrono::milliseconds limit = std::chrono::seconds(30 * nbase::kSanitizerSlowdown));
  // The account folder of the agent.
  std::filesystem::path UserFolder() const;
  // Presses and releases the left button at the control's centre, as a
  // person clicks: what takes the click is what the row lets through.
  void ClickOn(ui::Control* control);
  // Right click at the control's centre (or at offset from its top left
  // corner); the number of menus open after, which are closed again.
  std::size_t RightClickOn(ui::Control* control, ui::CPoint offset = ui::CPoint(-1, -1));
  // Right click that leaves the menu open: the menu's shown items (their
  // separators too), empty without a menu.
  std::vector<std::wstring> OpenMenuOn(ui::Control* control, ui::CPoint offset = ui::CPoint(-1, -1));
  // Chooses an item of the open menu as a person clicks it.
  bool ChooseMenuItem(const std::wstring& item);
  // A control of a bubble's content by name.
  static ui::Control* Part(ui::BubbleItem* bubble, const wchar_t* name);

  peer::PeerHost peer_;
  UserInfo agent_;

 private:
  // The right button pressed and released over the control, as RightClickOn
  // says, and the replies run.
  void RightClick(ui::Control* control, ui::CPoint offset);
};

// A picture file of a given size (PNG by default; "jpeg" or "gif" too).
std::string PictureBytes(int width, int height, const char* type = "png", unsigned rgb = 0x3366CC);
// Runs ffmpeg with argv after "ffmpeg -loglevel error -y"; true on success.
bool RunFfmpeg(const std::vector<std::string>& args);

}  // namespace bubble_test
