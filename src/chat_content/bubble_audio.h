#pragma once
// A voice message: a box with the clip's length. The clip is fetched into
// the account's "Audio" folder when the bubble is filled; a click converts
// it to MP3 once and plays it under the process's "voice" device, closing
// a clip that is still playing first. A right click shows no menu.

#include <filesystem>
#include <string>

#include "chat_content/bubble_item.h"

namespace ui {

// The length label: the leading digits of "time" and a double quote.
std::wstring VoiceLengthText(const std::string& time);

// The worker's part of a click: converts the clip (once per target) and
// plays the MP3 as "voice", after closing what "voice" still plays. Nothing
// happens for a clip that is not there. Returns the open command's result
// (0 when it plays), or -1 when there was nothing to play.
int PlayVoiceClip(const std::filesystem::path& clip, const std::filesystem::path& mp3);

class BubbleAudio : public BubbleItem {
 public:
  void BuildControls(bool right) override;
  void FillFromMessage(MessageInfo& message) override;
  bool OnPlayClick(EventArgs* args);

  const std::filesystem::path& GetClipPath() const { return clip_; }

 private:
  ButtonBox* content_ = nullptr;
  Control* audio_icon_ = nullptr;
  Control* play_icon_ = nullptr;
  Label* tip_time_ = nullptr;
  std::filesystem::path clip_;
};

}  // namespace ui
