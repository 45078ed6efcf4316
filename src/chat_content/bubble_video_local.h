#pragma once
// A video message: the cover with a play mark. The video and its cover are
// fetched into the account's "Vedio" folder when the bubble is filled; the
// player opens a copy made by ffmpeg, so while that copy is made the bubble
// shows its loading mark. A click on the play mark opens the player. The
// menu offers delete only.

#include <boost/property_tree/ptree_fwd.hpp>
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

// The click routine of a video's cover: plays the video named by the
// clicked control's data id ("video&cover&length") in a new player window
// sized from the cover; the player's rectangle goes to player_rect.
bool OpenVideoPlayer(EventArgs* args, UiRect* player_rect);

// The cover itself, shared with the video item of the chat history: the
// video's and the cover's local names from a content, their fetch, the
// cover shown once it is there, and the data id the click reads.
class VideoCoverContent : public nbase::SupportWeakCallback {
 public:
  // Finds the cover's control in content.
  void Bind(Box* content);
  void Read(const boost::property_tree::ptree& content);
  // Fetches what is missing on the fetch road; the video then goes to the
  // player's conversion when convert is set.
  void Fetch(bool convert);
  // What OpenVideoPlayer reads: video path, cover path and length.
  std::wstring PlayData() const;

  const std::filesystem::path& GetVideoPath() const { return video_; }
  const std::filesystem::path& GetCoverPath() const { return cover_; }

 private:
  Control* image_ = nullptr;
  std::string video_url_;
  std::string cover_url_;
  std::string size_;
  std::filesystem::path video_;
  std::filesystem::path cover_;
};

class BubbleVideoLocal : public BubbleItem {
 public:
  // How long the loading mark shows before the play mark, whether or not
  // the copy is done by then (the player waits for it).
  static constexpr std::chrono::milliseconds kLoadingTime{5000};

  void BuildControls(bool right) override;
  void FillFromMessage(MessageInfo& message) override;
  bool OnContentClick(EventArgs* args);

  const std::filesystem::path& GetVideoPath() const { return cover_view_.GetVideoPath(); }
  const std::filesystem::path& GetCoverPath() const { return cover_view_.GetCoverPath(); }
  // The rectangle the last click gave the player.
  const UiRect& GetPlayerRect() const { return player_rect_; }

 private:
  void StartConversion();
  void ShowPlayMark();

  ButtonBox* content_ = nullptr;
  Control* prog_loding_ = nullptr;
  Control* prog_hovered_ = nullptr;
  VideoCoverContent cover_view_;
  UiRect player_rect_;
  // Guards the pending loading timer; renewed at each conversion.
  nbase::WeakCallbackFlag loading_flag_;
};

}  // namespace ui
