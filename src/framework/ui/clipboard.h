#pragma once
// Data handed between programs by the clipboard (and by drag and drop):
// one piece of data per format, several formats at once. Formats are named;
// the kit knows three and offers them in the display's own ways, any other
// name travels as bytes under that name.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ui {

// UTF-8 text.
extern const char kClipboardText[];
// A list of files (EncodeFileList).
extern const char kClipboardFiles[];
// A picture as PNG bytes.
extern const char kClipboardImage[];

// What a copy offers or a paste reads. Reading from the display may run
// the main loop until the other program answers.
class DataObject {
 public:
  virtual ~DataObject() = default;
  // Each format once, in the order it was first offered.
  virtual std::vector<std::string> GetFormats() const = 0;
  virtual bool GetData(const std::string& format, std::string* bytes) const = 0;
  bool HasFormat(const std::string& format) const;
};

// Data held in the process: an ordered list of (format, bytes). A format
// given twice keeps both; readers get the first.
class ClipboardData : public DataObject {
 public:
  void Add(const std::string& format, std::string bytes) { items_.emplace_back(format, std::move(bytes)); }
  const std::vector<std::pair<std::string, std::string>>& GetItems() const { return items_; }
  bool IsEmpty() const { return items_.empty(); }
  std::vector<std::string> GetFormats() const override;
  bool GetData(const std::string& format, std::string* bytes) const override;

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// The display's clipboard as a data object; every read asks the host.
class HostClipboardReader : public DataObject {
 public:
  std::vector<std::string> GetFormats() const override;
  bool GetData(const std::string& format, std::string* bytes) const override;
};

// File lists: each path as UTF-8 followed by a NUL (no path holds one).
std::string EncodeFileList(const std::vector<std::filesystem::path>& files);
std::vector<std::filesystem::path> DecodeFileList(const std::string& bytes);

}  // namespace ui
