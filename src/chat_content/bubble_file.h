#pragma once
// A file message: the type icon, the name shortened to fit, the size, and
// the actions (save as, open, open folder, cancel, download again). A click
// on the card opens the file, but only a plain document: a program, script
// or launcher is never started from the chat, its folder is shown instead.

#include <atomic>
#include <boost/property_tree/ptree_fwd.hpp>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "chat_content/bubble_item.h"

class DownloadClaim;

namespace ui {

class Progress;

// Width in pixels the name label may take; longer names are shortened.
constexpr int kFileNameWidthLimit = 235;

// The type icon (a path under res/icons) for a file name: by its extension,
// compared without case; an extension with a separator, of more than five
// characters with its dot, or none at all gets the default icon.
std::wstring FileBubbleIconPath(const std::wstring& name);

// The name as it fits in limit by measure: whole when it fits, else the
// longest prefix that fits followed by ".." and the extension (with its
// dot), or by "..." when the name has no extension. When not even the
// suffix alone fits, the suffix alone.
std::wstring FitFileName(const std::wstring& name, int limit, const std::function<int(const std::wstring&)>& measure);

// The file card itself, shared with the file item of the chat history: its
// controls in a content box, what a content shows in them, opening the
// file on a click of the card and the actions of its buttons.
class FileCardContent : public nbase::SupportWeakCallback {
 public:
  ~FileCardContent() override;

  // Finds the card's controls in content and binds the card's and the
  // buttons' clicks; content's window owns the dialogs and boxes.
  void Bind(ButtonBox* content);
  void Fill(const boost::property_tree::ptree& content);
  // Narrows the card to room when the skin's width does not fit, and its
  // name with it; gives both back when room grows again.
  void FitWidth(int room);

  // The path the buttons act on: "filePath", then what save-as wrote.
  const std::string& GetLocalPath() const { return local_path_; }
  // "filePath": where a received file is kept.
  const std::string& GetFilePath() const { return file_path_; }
  bool IsDownloading() const { return cancel_ != nullptr; }
  // A received file is fetched from its address to its place again, with
  // its progress on the card (what 重新下载 does). A download of it that
  // runs already is waited for instead.
  void FetchAgain();

 private:
  // A received file: kept at "filePath", fetched from "fileUrl". The agent's
  // own file has no address to fetch it from.
  bool HasPlaceToFetchTo() const { return !file_path_.empty() && !file_url_.empty(); }
  // While a download of place runs (the received message's own, another
  // card's): the card says so until it ends. False when none runs.
  bool WaitForDownload(const std::filesystem::path& place);
  // The file is not at its place: 下载失败, with 重新下载 beside it.
  void ShowNotThere();
  // The name in the label, shortened to the label's limit.
  void ShowName();
  bool OnOpenClick(EventArgs* args);
  bool OnButtonClick(EventArgs* args);
  // Opens a plain file; shows the folder of anything that would run. What
  // cannot be opened is told.
  void OpenFile(const std::string& path);
  // The desktop opens the file (or its folder) on the shell road; a failure
  // comes back to be told.
  void OpenWithDesktop(const std::filesystem::path& file, bool folder);
  void ShowSaveDialog();
  void OnSavePathChosen(const std::wstring& target);
  // Into target; under claim when target is the file's own place.
  void StartDownload(const std::filesystem::path& target, std::shared_ptr<DownloadClaim> claim);
  void ShowProgress(int percent);
  void DownloadEnded(const std::filesystem::path& target, bool ok, bool cancelled);
  // A received file still downloading: the progress row says so until its
  // download ends.
  void ShowReceiving();
  void ReceivingEnded(bool ok);
  void ShowSaveFailure();
  HWND OwnerWindow() const;

  std::string local_path_;
  std::string file_name_;
  std::string file_size_;
  std::string file_path_;
  std::string file_url_;
  // The card box takes the skin root's width; the name's limit shrinks as
  // the card does.
  ButtonBox* content_ = nullptr;
  int card_width_ = -1;
  int name_limit_ = kFileNameWidthLimit;
  Control* file_image_ = nullptr;
  Label* file_info_name_ = nullptr;
  Label* file_info_size_ = nullptr;
  Control* progress_vertlayout_ = nullptr;
  Progress* http_progress_ = nullptr;
  Label* http_status_ = nullptr;
  Button* file_saveas_ = nullptr;
  Button* file_open_ = nullptr;
  Button* file_opendocu_ = nullptr;
  Button* file_cancel_ = nullptr;
  Button* file_redl_ = nullptr;
  Button* file_reup_ = nullptr;
  // Set while a download runs; the worker holds it too.
  std::shared_ptr<std::atomic<bool>> cancel_;
  // Set while the card waits for a download it did not start.
  bool waiting_ = false;
};

class BubbleFile : public BubbleItem {
 public:
  void BuildControls(bool right) override;
  void FillFromMessage(MessageInfo& message) override;

  // The path the buttons act on: "filePath", then what save-as wrote.
  const std::string& GetLocalPath() const { return file_.GetLocalPath(); }
  bool IsDownloading() const { return file_.IsDownloading(); }
  const std::string& GetFilePath() const { return file_.GetFilePath(); }
  void FetchAgain() { file_.FetchAgain(); }

 protected:
  CSize MeasureRow(CSize available) override;

 private:
  FileCardContent file_;
};

}  // namespace ui
