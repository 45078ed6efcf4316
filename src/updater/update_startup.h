#pragma once
// The updater's start-up up to the decision: ask the service for the
// current version code and compare it with the installed one.

#include <filesystem>

#include "updater/update_procedure.h"
#include "updater/update_settings.h"
#include "updater/version_check.h"

namespace updater {

// True when the window should open (the codes differ); `info` then holds
// the current code and the release notes. Failures are logged and give
// false: without an answer there is nothing to update to.
bool CheckForUpdate(const UpdateSettings& settings, const std::filesystem::path& install_folder,
                    VersionInfo* info);

// The update's folders and hosts for this installation.
UpdateOptions MakeUpdateOptions(const UpdateSettings& settings, const std::filesystem::path& install_folder);

}  // namespace updater
