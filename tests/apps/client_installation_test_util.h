#pragma once
// An installation folder of the client for tests and benchmarks that start
// the real program: the built program and its media module (copied: it
// finds its installation through its own file; left out when a test runs
// another program over the folder), the repository's skins and strings and
// the built res/ folder linked beside it, and a config.ini naming the local
// service host (and the last account, when given). Needs ORV_SOURCE_DIR and
// ORV_INSTALL_TREE.

#include <filesystem>
#include <fstream>
#include <string>

#include "peer/peer_host.h"

namespace client_test {

inline void LayOutClientInstallation(const std::filesystem::path& install, const peer::PeerHost& service,
                                     const std::string& last_account = "", bool with_program = true) {
  namespace fs = std::filesystem;
  const fs::path sys = install / "resources" / "themes" / "default" / "SysFile";
  if (!fs::exists(sys)) {
    fs::create_directories(sys);
    const fs::path source = fs::path(ORV_SOURCE_DIR) / "resources";
    fs::create_directory_symlink(source / "lang", install / "resources" / "lang");
    for (const auto& entry : fs::directory_iterator(source / "themes" / "default")) {
      if (entry.path().filename() == "SysFile") continue;
      const fs::path target = install / "resources" / "themes" / "default" / entry.path().filename();
      if (entry.is_directory()) fs::create_directory_symlink(entry.path(), target);
      else fs::create_symlink(entry.path(), target);
    }
    const fs::path built_res = fs::path(ORV_INSTALL_TREE) / "res";
    if (fs::exists(built_res)) fs::create_directory_symlink(built_res, install / "res");
  }
  if (with_program && !fs::exists(install / "Orvanta")) {
    fs::copy_file(fs::path(ORV_INSTALL_TREE) / "Orvanta", install / "Orvanta");
    // The client loads its media module from beside itself.
    fs::copy_file(fs::path(ORV_INSTALL_TREE) / "liborv_media_gst.so", install / "liborv_media_gst.so");
  }
  std::ofstream ini(sys / "config.ini", std::ios::trunc);
  if (!last_account.empty()) ini << "[config]\nuser_name=" << last_account << "\n";
  ini << "[Service]\nservice_host=127.0.0.1\nrest_port=" << service.rest_port()
      << "\nmedia_port=" << service.media_port() << "\nws_port=" << service.ws_port()
      << "\nca_file=" << service.ca_file().string() << "\n";
}

}  // namespace client_test
