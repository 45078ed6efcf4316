#pragma once
// Downloads over http and https into a file. The body goes to a temporary
// file beside the target that is renamed into place only when the whole body
// of a successful reply has arrived, so an error page, a refused certificate
// or a broken transfer never leaves a file behind and an older copy at the
// target stays as it was.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace platform {

enum class DownloadResult {
  kOk,
  kBadUrl,        // not http or https
  kNetworkError,  // no connection, refused certificate, time-out, cut transfer
  kHttpStatus,    // an answer that is not a success
  kTooLarge,      // more than the cap
  kFileError,     // the local file cannot be written
  kCancelled,     // the cancel flag was set while the transfer ran, or the program is ending
};

struct DownloadOptions {
  // A PEM file trusted besides the system's certificates; empty: the
  // system's only. Certificates and host names are always checked.
  std::string ca_file;
  // Largest body accepted; 0: no cap.
  std::uint64_t max_bytes = 0;
  // Setting it from another thread ends the transfer within a moment (a
  // tenth of a second), also while the server sends nothing.
  const std::atomic<bool>* cancel = nullptr;
  // Told (bytes received, bytes expected or 0) on the downloading thread
  // as the body arrives.
  std::function<void(std::uint64_t received, std::uint64_t total)> progress;
  // A transfer slower than 1 byte a second for this long is given up.
  long stall_seconds = 30;
  long max_redirects = 5;
  // True: only 200 counts as success; false: any 2xx.
  bool require_status_200 = false;
};

struct DownloadOutcome {
  DownloadResult result = DownloadResult::kNetworkError;
  long http_status = 0;  // 0 when no reply arrived
  // Why it failed, in words fit for a log line (never the address, which may
  // carry a customer's file name); empty on success.
  std::string reason;
  // A kFileError for want of room: the disk is full, the quota or a file
  // size limit is reached. Worth trying again once the disk takes writes.
  bool short_of_space = false;

  [[nodiscard]] bool ok() const { return result == DownloadResult::kOk; }
};

// Sets the TLS library's global state up, once. A program calls it on its
// main thread before any other thread uses that library: the set-up is not
// safe beside threads already using it (the database's cipher uses it too).
// The client makes it after the sign-in window's first picture, or at a
// sign-in before that, ahead of the window's workers.
void InitTlsLibrary();

// Loads the transfer library and sets it up, once, after the TLS library
// (InitTlsLibrary), whose state it then leaves as it is: threads already
// using the TLS library (the database's cipher) run on undisturbed. A
// program calls it on its main thread before any thread transfers; the
// client waits for the first transfer (a sign-in's avatar):
// the library and the two dozen TLS, directory, ssh and name libraries it
// pulls in would otherwise take a tenth of the sign-in window's memory. A
// download before it does it late, with an error in the log.
void InitTransferLibraries();

// The program's end: transfers under way are cancelled, new ones end
// before they connect, and it waits up to limit for them to stop. True when none runs any more.
// The TLS library tears its state down in the process's exit handlers, so
// a program returning from main with a transfer still running has that
// transfer read freed memory: such a program must end with _Exit instead.
bool EndTransfers(std::chrono::milliseconds limit);
// Lets transfers start again after EndTransfers, for a program that goes
// on (tests).
void ResumeTransfers();

// Fetches url (http or https only, also across redirects) into path. Blocks
// until done.
[[nodiscard]] DownloadOutcome DownloadFile(const std::string& url, const std::filesystem::path& path,
                                           const DownloadOptions& options = DownloadOptions());

const char* DownloadResultName(DownloadResult result);

// True for an address starting with "http://" or "https://", in any case.
bool IsWebAddress(const std::string& url);

}  // namespace platform
