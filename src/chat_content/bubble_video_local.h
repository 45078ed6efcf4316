#pragma once
// A video message: the cover with a play mark. The video and its cover are
// fetched into the account's "Vedio" folder when the bubble is filled; the
// player opens a copy made by ffmpeg, so while that copy is made the bubble
// shows its loading mark. A click on the play mark opens the player. The
// menu offers delete only.

#include <chrono>
#include <filesystem>
#include <string>

#include "chat_content/bubble_item.h"
#include "framework/base/callback.h"

namespace ui {

// The player window's rectangle for a cover of w x h pixels on a work area:
// fitted into the area less 40 x 200, at least 300 wide and 200 high where
// the area allows, at most 600 high, centred. A cover with no size (or one
// of 65536 or more) counts as 300 x 360.
UiRect VideoPlayerRect(int w, int h, const UiRect& work_area);

class BubbleVideoLocal : public BubbleItem {
 public:
  // How long the loading mark shows before the play mark, whether or not
  // the copy is done by then (the player waits for it).
  static constexpr std::chrono::milliseconds kLoadingTime{5000};

  void BuildControls(bool right) override;
  void FillFromMessage(MessageInfo& message) override;
  bool OnContentClick(EventArgs* args);

  const std::filesystem::path& GetVideoPath() const { return video_; }
  const std::filesystem::path& GetCoverPath() const { return cover_; }
  // The rectangle the last click gave the player.
  const UiRect& GetPlayerRect() const { return player_rect_; }

 private:
  void StartConversion();
  void ShowPlayMark();

  ButtonBox* content_ = nullptr;
  Control* image_ = nullptr;
  Control* prog_loding_ = nullptr;
  Control* prog_hovered_ = nullptr;
  std::filesystem::path video_;
  std::filesystem::path cover_;
  UiRect player_rect_;
  // Guards the pending loading timer; renewed at each conversion.
  nbase::WeakCallbackFlag loading_flag_;
};

}  // namespace ui
