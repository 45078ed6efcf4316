#pragma once
// Where the version check and the downloads go. The updater reads the same
// "Service" section of config.ini as the client, with the same defaults,
// but only the four values it needs (it does not link the client's core).

#include <filesystem>
#include <string>

namespace updater {

struct UpdateSettings {
  std::string service_host = "127.0.0.1";
  int rest_port = 19090;
  std::string update_host = "127.0.0.1";
  int update_port = 2025;
  // Verbose traces go to this file when set.
  std::string trace_file;

  // Values that are missing or unusable keep their defaults.
  void Load(const std::filesystem::path& config_ini);
};

}  // namespace updater
