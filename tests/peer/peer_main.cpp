// orv_peer_host: the local service host as a program, for scripts/run and
// for trying the client by hand. Prints its ports and the certificate file,
// one per line, and runs until SIGTERM or SIGINT. With --demo-customers the
// shop's customers chat with every agent who signs in: one greets the agent,
// each answers the agent's texts with a read receipt and a reply, and lines
// typed on standard input make them send any kind of message ("help").

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "peer/peer_console.h"
#include "peer/peer_host.h"

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: orv_peer_host [--rest-port N] [--media-port N] [--ws-port N] [--update-port N]\n"
               "                     [--data-dir DIR] [--sign-text-file FILE] [--demo-customers]\n");
}

bool ParsePort(const char* text, int* port) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value < 0 || value > 65535) return false;
  *port = static_cast<int>(value);
  return true;
}

// Reads command lines from standard input until it ends or `stopping` is
// set; it waits for input in short slices so that a stop never waits on a
// read.
void RunConsole(peer::PeerHost& host, peer::CustomerSide& customers, const std::atomic<bool>& stopping) {
  peer::PeerConsole console(host.state(), customers);
  std::string pending;
  char buffer[4096];
  while (!stopping) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, 200);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) return;
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const std::string answer = console.Run(pending.substr(0, end));
      pending.erase(0, end + 1);
      if (!answer.empty()) std::printf("%s\n", answer.c_str());
      std::fflush(stdout);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  peer::PeerOptions options;
  // The client's default ports; the media port has no usable default (443
  // needs privileges), so a free one is taken and printed.
  options.rest_port = 19090;
  options.ws_port = 22345;
  options.update_port = 2025;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--demo-customers") {
      options.demo_customers = true;
      options.customers.greet = true;
      continue;
    }
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = value != nullptr;
    if (arg == "--rest-port" && ok) {
      ok = ParsePort(value, &options.rest_port);
    } else if (arg == "--media-port" && ok) {
      ok = ParsePort(value, &options.media_port);
    } else if (arg == "--ws-port" && ok) {
      ok = ParsePort(value, &options.ws_port);
    } else if (arg == "--update-port" && ok) {
      ok = ParsePort(value, &options.update_port);
    } else if (arg == "--data-dir" && ok) {
      options.data_dir = value;
    } else if (arg == "--sign-text-file" && ok) {
      // A file, not an argument: process lists are readable by everyone.
      std::ifstream in(value);
      ok = static_cast<bool>(std::getline(in, options.sign_text)) && !options.sign_text.empty();
    } else {
      ok = false;
    }
    if (!ok) {
      Usage();
      return 2;
    }
    ++i;
  }

  // Block the stop signals before any thread starts, so that every thread
  // inherits the mask and only sigwait below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  peer::PeerHost host;
  if (!host.Start(options)) {
    std::fprintf(stderr, "orv_peer_host: could not start (ports in use?)\n");
    return 1;
  }
  std::printf("rest_port=%d\n", host.rest_port());
  std::printf("media_port=%d\n", host.media_port());
  std::printf("ws_port=%d\n", host.ws_port());
  std::printf("update_port=%d\n", host.update_port());
  std::printf("ca_file=%s\n", host.ca_file().c_str());
  std::fflush(stdout);

  std::atomic<bool> stopping{false};
  std::thread console_thread;
  if (peer::CustomerSide* customers = host.customer_side()) {
    console_thread = std::thread([&host, customers, &stopping] { RunConsole(host, *customers, stopping); });
  }

  int received = 0;
  sigwait(&stop_signals, &received);
  stopping = true;
  if (console_thread.joinable()) console_thread.join();
  host.Stop();
  return 0;
}
