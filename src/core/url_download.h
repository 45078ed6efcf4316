#pragma once
// Downloads over http and https into a file. The file appears only when the
// whole body of a successful reply has arrived, so an error page, a refused
// certificate or a broken transfer never leaves a picture behind: callers
// find the file missing, as they always have for failures.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/download.h"

// What a download is for; each use has its own size cap in the service
// settings.
enum class DownloadUse {
  kPicture,  // avatars, pictures, goods and order pictures
  kFile,     // files, videos, voice clips
};

// Fetches url (http or https only; certificates verified, with the service
// settings' ca_file trusted besides the system's) into path. Blocks until
// done. True when the file was written; on failure (a body over the use's
// cap included) an existing file at path stays as it was.
// Setting *cancel from another thread ends the transfer within a moment,
// as a failure.
bool URLDownload(const std::string& url, const std::wstring& path, DownloadUse use = DownloadUse::kPicture,
                 const std::atomic<bool>* cancel = nullptr);

// Told (bytes received, bytes expected or 0) on the downloading thread as
// the body arrives.
using DownloadProgress = std::function<void(std::uint64_t received, std::uint64_t total)>;

// The same download, with the whole outcome (a disk short of space told
// apart) and its progress.
platform::DownloadOutcome DownloadMedia(const std::string& url, const std::filesystem::path& path, DownloadUse use,
                                        const std::atomic<bool>* cancel, DownloadProgress progress = nullptr);

// The address to fetch for a media address from the service: an absolute
// http or https address as it is, anything else behind baseUrl.
std::string FullMediaUrl(const std::string& address);
