#pragma once
// The chat bubbles' slow work: downloads of pictures, clips, videos, covers
// and files, and the ffmpeg runs behind voice and video; and the history
// window's searches of the stored chat. Each road is one
// serial worker thread of its own, started on first use, so a long video
// conversion never holds a picture back. A task's next step goes back to
// the UI thread as a posted task bound weakly to its bubble, so a bubble
// that has gone meanwhile is skipped.

#include <chrono>
#include <filesystem>
#include <string>

#include "framework/base/callback.h"

namespace ui {

enum class BubbleRoad {
  kFetch,  // pictures, clips, videos and covers as bubbles are filled
  kVoice,  // voice clips: conversion and the start of their playback
  kFile,   // downloads of files the agent asked for
  kShell,  // opening files and folders with the desktop (its opener is watched
           // a moment for a failure) and showing a file in its folder
  kSearch,  // the history window's searches, which read the whole chat
};

// Runs task on the road's worker after the tasks posted there before it.
void PostToBubbleRoad(BubbleRoad road, nbase::StdClosure task);
// Posts a step back to the UI thread; bind it weakly to its owner.
void PostToBubbleUi(nbase::StdClosure task);
// Waits until every road has finished what was posted; false when the time
// ran out first. For tests and the end of the program.
bool WaitBubbleRoadsIdle(std::chrono::milliseconds limit);

// Asks the media viewers' conversion worker for the player's copy of a
// video (shared with the player, which waits for a copy being made rather
// than making it again). WaitBubbleRoadsIdle waits for it too.
void ConvertVideoForPlayer(const std::filesystem::path& video);

// ffmpeg's conversion of source into target (UTF-8 paths). A conversion of
// the same target that is already running, on any thread, is waited for
// and not started twice. True when target exists afterwards.
bool ConvertMediaOnce(const std::string& source, const std::string& target);

}  // namespace ui
