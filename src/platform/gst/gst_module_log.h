#pragma once
// Inside the media module: lines go to the program's log, which the module
// gets when it starts (see media_stack.h).

#include <string>

#include "framework/base/logger.h"

namespace platform::gst {

void Log(nbase::LogLevel level, const char* file, int line, const char* source, const std::string& text);

}  // namespace platform::gst

#define GST_MODULE_LOG(level, source, text) ::platform::gst::Log(nbase::level, __FILE__, __LINE__, source, text)
