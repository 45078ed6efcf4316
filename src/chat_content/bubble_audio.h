#pragma once
// A voice message: a box with the clip's length. The clip is fetched into
// the account's "Audio" folder when the bubble is filled; a click converts
// it to MP3 once and plays it under the process's "voice" device, closing
// a clip that is still playing first. A right click shows no menu.

#include <boost/property_tree/ptree_fwd.hpp>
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

// The clip box itself, shared with the voice item of the chat history: its
// controls in a content box, the clip a content names (fetched when
// missing), the length, and the click that plays it.
class VoiceContent : public nbase::SupportWeakCallback {
 public:
  // Finds the box's controls in content and binds its click.
  void Bind(ButtonBox* content);
  void Fill(const boost::property_tree::ptree& content);
  // Plays the clip named by the clicked control's data id.
  bool OnPlayClick(EventArgs* args);

  const std::filesystem::path& GetClipPath() const { return clip_; }

 private:
  ButtonBox* content_ = nullptr;
  Control* audio_icon_ = nullptr;
  Control* play_icon_ = nullptr;
  Label* tip_time_ = nullptr;
  std::filesystem::path clip_;
};

class BubbleAudio : public BubbleItem {
 public:
  void BuildControls(bool right) override;
  void FillFromMessage(MessageInfo& message) override;
  bool OnPlayClick(EventArgs* args) { return voice_.OnPlayClick(args); }

  const std::filesystem::path& GetClipPath() const { return voice_.GetClipPath(); }

 private:
  VoiceContent voice_;
};

}  // namespace ui
