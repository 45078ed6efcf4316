#pragma once
// Media over https: the demo pictures and the uploaded files, read from
// the media folder, under "/lumora" as the client's base address expects.

#include <filesystem>
#include <string>

namespace peer {

class Listener;
class PeerState;
class Stream;

class MediaServer {
 public:
  MediaServer(PeerState& state, std::filesystem::path root) : state_(state), root_(std::move(root)) {}

  // Draws the demo pictures into the media folder. False when a file
  // cannot be written.
  bool WriteDemoPictures() const;
  // Writes the demo files the demo customers send. False when one cannot
  // be written.
  bool WriteDemoFiles() const;
  // Serves one request on an established TLS stream.
  void Serve(Stream& stream, Listener& listener) const;
  // The file for a request path, or empty when the path could leave the
  // media folder or names nothing there.
  std::filesystem::path Resolve(const std::string& path) const;

 private:
  PeerState& state_;
  std::filesystem::path root_;
};

}  // namespace peer
