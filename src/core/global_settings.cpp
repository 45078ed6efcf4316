/*
 * Holds one process-wide GlobalSettings, built on first call as a function-local static.
 */
#include "core/global_settings.h"

#include "framework/base/string_util.h"

GlobalSettings& GlobalSettings::Instance() {
  static GlobalSettings settings;
  return settings;
}

void GlobalSettings::SetLoginName(const std::string& name) { loginName = nbase::AsciiLower(name); }
