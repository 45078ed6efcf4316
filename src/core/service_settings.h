#pragma once
// The settings the client needs that are neither the agent's nor the
// window's: where the service is, and the values shared with it. They live
// in config.ini's own "Service" section; every field has a default so a
// missing file or key still gives a working client.

#include <cstdint>
#include <filesystem>
#include <string>

namespace ui {

struct ServiceSettings {
  // Host name of the REST service, the chat websocket and the media server.
  std::string service_host = "127.0.0.1";
  int rest_port = 19090;
  int ws_port = 22345;
  // 0 means the https default port; media addresses then carry no port.
  int media_port = 0;
  // Host of the agreement pages shown from the sign-in window.
  std::string agreement_host = "127.0.0.1";
  // Update host and port of the updater's list and archive.
  std::string update_host = "127.0.0.1";
  int update_port = 2025;

  // Shared with the service: request signing and the mobile-number coding.
  std::string sign_text = "Kf7#qLm2@Wx9!Rt4$Zp8%Vb3^Nc6&Hd1*Jy5";
  std::string mobile_single = "qwertyuiop";
  std::string mobile_pair[10] = {"a0", "s1", "d2", "f3", "g4", "h5", "j6", "k7", "l8", "z9"};
  std::string mobile_run = "ASDFGHJKLZ";
  std::string mobile_run_marker = "x";

  // Keys of the two local databases.
  std::string login_db_key = "7316402958";
  std::string user_db_key = "9e4c1a7f03b86d25f1c0e9a4b7d3268c";

  // A PEM file of certificates trusted for https downloads besides the
  // system's; empty for the system's alone.
  std::string ca_file;
  // Verbose traces (requests, answers, websocket events, SQL) go to this
  // file when set; nothing is traced otherwise.
  std::string trace_file;

  // Largest body a download may bring, in bytes: avatars and pictures, and
  // files, videos and voice clips (the senders' 50 MiB). A larger one is
  // refused and nothing is written.
  std::uint64_t picture_download_limit = 10 * 1024 * 1024;
  std::uint64_t file_download_limit = 50 * 1024 * 1024;
  // Largest chat envelope read from the link; a larger one is skipped.
  std::uint64_t envelope_limit = 1024 * 1024;

  // Reads the "Service" section of the given INI file over the defaults.
  // Returns false when the file does not exist (defaults stay).
  bool Load(const std::filesystem::path& ini_file);

  static ServiceSettings& Instance() {
    static ServiceSettings settings;
    return settings;
  }
};

}  // namespace ui
