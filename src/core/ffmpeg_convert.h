#pragma once
// Media conversion by the outside program ffmpeg.

#include <chrono>

// Converts source into target (UTF-8 paths; the kind follows target's
// extension) unless target already exists. Blocks until ffmpeg ends or the
// time limit passes; a failed or stopped conversion leaves no target, so
// the next call tries again. True when target exists afterwards.
bool FfmpegConvert(const char* source, const char* target);
bool FfmpegConvert(const char* source, const char* target, std::chrono::milliseconds limit);
