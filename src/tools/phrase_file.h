#pragma once
// A phrase file of the installation folder: one phrase per line, UTF-8
// without a byte-order mark, each line written with CR LF. An LF ends a
// phrase and one CR right before it is dropped; a CR elsewhere is part of
// the phrase (the format's break inside a phrase). Empty lines are skipped
// and nothing is trimmed: a byte-order mark at the start of a file stays in
// the first phrase.
//
// Files from elsewhere are read as well as they can be: one that is not
// valid UTF-8 is read as GB18030 (what Chinese editors save as "ANSI") when
// it decodes as that throughout, else its bad sequences become U+FFFD; NUL
// becomes U+FFFD too. A file over kMaxBytes is neither read nor replaced.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class PhraseFile {
 public:
  static constexpr std::uintmax_t kMaxBytes = 1024 * 1024;

  // The installation's two files.
  static std::filesystem::path CommonPhrasesPath();
  static std::filesystem::path AutomaticReplyPath();

  enum class Status { kRead, kMissing, kUnreadable, kTooLarge };
  struct Contents {
    std::vector<std::wstring> phrases;
    Status status = Status::kMissing;
  };

  explicit PhraseFile(std::filesystem::path path) : path_(std::move(path)) {}
  const std::filesystem::path& path() const { return path_; }

  // Creates an empty file when nothing is at the path (the folder is not
  // created). False when it could not be created.
  bool EnsureExists() const;
  Contents Load() const;
  // Replaces the file whole through a temporary file in its folder: on any
  // failure the old file stays as it was. A file over kMaxBytes is kept.
  // False, with a log line, when the phrases were not saved.
  bool Save(const std::vector<std::wstring>& phrases) const;

  // How a file's bytes were read.
  enum class Encoding { kUtf8, kGb18030, kReplaced };
  // The phrases of a file's bytes.
  static std::vector<std::wstring> Parse(const std::string& bytes, Encoding* read_as = nullptr);
  // The bytes of a file holding the phrases.
  static std::string Serialize(const std::vector<std::wstring>& phrases);
  // A phrase as the agent typed or edited it: line breaks become the
  // format's in-phrase CR, so that it stays one phrase.
  static std::wstring FromTyped(std::wstring text);

 private:
  std::filesystem::path path_;
};
