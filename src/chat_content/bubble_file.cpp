#include "chat_content/bubble_file.h"

#include <algorithm>
#include <boost/property_tree/ptree.hpp>
#include <cwchar>

#include "chat_content/bubble_media_files.h"
#include "chat_content/bubble_media_road.h"
#include "chat_content/path_text.h"
#include "chat_content/rich_edit_objects.h"
#include "chat_content/shell_open_notice.h"
#include "core/download_claim.h"
#include "core/url_download.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/language_table.h"
#include "framework/ui/progress.h"
#include "framework/ui/window.h"
#include "framework/ui/window_host.h"
#include "media/file_copy.h"
#include "platform/app_folders.h"
#include "platform/download.h"
#include "platform/local_name.h"
#include "platform/shell.h"

namespace ui {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogSource = "bubble_file";
constexpr std::size_t kMaxIconExtension = 5;  // with its dot

const struct {
  const wchar_t* button;
  const wchar_t* text_id;
} kButtonTexts[] = {
    {L"file_saveas", L"STRID_SESSION_FILEBUBBLE_SAVEAS"}, {L"file_open", L"STRID_SESSION_FILEBUBBLE_OPEN"},
    {L"file_opendocu", L"STRID_SESSION_FILEBUBBLE_OPENDOCU"}, {L"file_cancel", L"STRID_SESSION_FILEBUBBLE_CANCEL"},
    {L"file_redl", L"STRID_SESSION_FILEBUBBLE_REDL"},     {L"file_reup", L"STRID_SESSION_FILEBUBBLE_REUP"},
};

constexpr const wchar_t* kCaption = L"提示";
constexpr const wchar_t* kRunnableRefused = L"该文件可能是程序或脚本，为了安全不会直接打开，已为你打开所在的文件夹。";
constexpr const wchar_t* kSaveFailed = L"文件保存失败，请换一个位置再试。";
constexpr const wchar_t* kNothingToSave = L"没有可以保存的文件。";
constexpr const wchar_t* kDownloading = L"正在下载 %d%%";
constexpr const wchar_t* kReceiving = L"正在下载";
constexpr const wchar_t* kDownloaded = L"下载完成";
constexpr const wchar_t* kDownloadFailed = L"下载失败";
constexpr const wchar_t* kDownloadCancelled = L"已取消下载";

// The extension of a name with its dot, from the last '.'; empty without.
std::wstring ExtensionOf(const std::wstring& name) {
  std::size_t dot = name.rfind(L'.');
  return dot == std::wstring::npos ? std::wstring() : name.substr(dot);
}

// The received name as a disk takes it: whole when it fits, else cut as a
// received file's own name is, its extension kept.
std::string NameToSaveAs(const std::string& name) {
  const std::string ext = platform::SafeExtensionOf(name);
  if (ext.empty()) return platform::FittedName(name, "");
  return platform::FittedName(name.substr(0, name.size() - ext.size() - 1), "." + ext);
}

std::wstring Format(const wchar_t* pattern, int value) {
  wchar_t text[64];
  std::swprintf(text, 64, pattern, value);
  return text;
}

}  // namespace

std::wstring FileBubbleIconPath(const std::wstring& name) {
  std::wstring ext = ExtensionOf(name);
  if (ext.empty() || ext.size() > kMaxIconExtension || ext.find_first_of(L"/\\") != std::wstring::npos) {
    ext.clear();
  }
  // The embedded objects' table, so a file looks the same in the input
  // box and in the chat.
  return FileIconPath(L"file" + nbase::AsciiLower(ext));
}

std::wstring FitFileName(const std::wstring& name, int limit, const std::function<int(const std::wstring&)>& measure) {
  if (measure(name) <= limit) return name;
  const std::wstring ext = ExtensionOf(name);
  const std::wstring suffix = ext.empty() ? L"..." : L".." + ext;
  // The longest prefix of the whole name (the extension included) that fits
  // with the suffix; the empty prefix when none does. A longer prefix is
  // never narrower, so halving finds the one a shortening round by round
  // would, in a few measurements even for a very long name.
  std::size_t fits = 0;
  std::size_t low = 1;
  std::size_t high = name.size();
  while (low <= high) {
    const std::size_t n = low + (high - low) / 2;
    if (measure(name.substr(0, n) + suffix) <= limit) {
      fits = n;
      low = n + 1;
    } else {
      high = n - 1;
    }
  }
  return name.substr(0, fits) + suffix;
}

FileCardContent::~FileCardContent() {
  // A download nobody will see ends with its card.
  if (cancel_) cancel_->store(true);
}

void BubbleFile::BuildControls(bool right) {
  BubbleItem::BuildControls(right);
  if (auto* content = AddContentBox<ButtonBox>(right ? L"file_right.xml" : L"file_left.xml")) file_.Bind(content);
}

CSize BubbleFile::MeasureRow(CSize available) {
  file_.FitWidth(ContentRoom(available.cx));
  return BubbleItem::MeasureRow(available);
}

void BubbleFile::FillFromMessage(MessageInfo& message) {
  BubbleItem::FillFromMessage(message);
  file_.Fill(ReadBubbleContent(message.content));
}

HWND FileCardContent::OwnerWindow() const {
  Window* window = content_ ? content_->GetWindow() : nullptr;
  return window ? window->GetHWND() : nullptr;
}

void FileCardContent::Bind(ButtonBox* content) {
  content_ = content;
  card_width_ = content_->GetFixedWidth();
  content_->AttachClick(ToWeakCallback([this](EventArgs* args) { return OnOpenClick(args); }));
  file_image_ = content_->FindSubControl(L"file_image");
  file_info_name_ = dynamic_cast<Label*>(content_->FindSubControl(L"file_info_name"));
  file_info_size_ = dynamic_cast<Label*>(content_->FindSubControl(L"file_info_size"));
  progress_vertlayout_ = content_->FindSubControl(L"progress_vertlayout");
  http_progress_ = dynamic_cast<Progress*>(content_->FindSubControl(L"http_progress"));
  http_status_ = dynamic_cast<Label*>(content_->FindSubControl(L"http_status"));
  file_saveas_ = dynamic_cast<Button*>(content_->FindSubControl(L"file_saveas"));
  file_open_ = dynamic_cast<Button*>(content_->FindSubControl(L"file_open"));
  file_opendocu_ = dynamic_cast<Button*>(content_->FindSubControl(L"file_opendocu"));
  file_cancel_ = dynamic_cast<Button*>(content_->FindSubControl(L"file_cancel"));
  file_redl_ = dynamic_cast<Button*>(content_->FindSubControl(L"file_redl"));
  file_reup_ = dynamic_cast<Button*>(content_->FindSubControl(L"file_reup"));
  for (const auto& entry : kButtonTexts) {
    if (Control* button = content_->FindSubControl(entry.button)) {
      button->SetText(LanguageTable::GetInstance()->GetStringViaID(entry.text_id));
      button->AttachClick(ToWeakCallback([this](EventArgs* args) { return OnButtonClick(args); }));
    }
  }
  if (file_image_) file_image_->SetBkImage(FileBubbleIconPath(L""));
  // No menu on files: the right click ends here.
  content_->AttachMenu([](EventArgs*) { return false; });
}

void FileCardContent::Fill(const boost::property_tree::ptree& content) {
  file_name_ = ContentText(content, "fileName");
  file_size_ = ContentText(content, "fileSize");
  file_path_ = ContentText(content, "filePath");
  file_url_ = ContentText(content, "fileUrl");
  local_path_ = file_path_;
  const fs::path path = fs::u8path(file_path_);
  // One look at the disk per card shown: a received file that is not at its
  // place says so, unless it is on its way; one that found no room on the
  // disk last time is fetched again now. One the agent removed stays away
  // until 重新下载.
  if (!file_path_.empty() && !IsRegularFile(path) && !WaitForDownload(path) && HasPlaceToFetchTo()) {
    if (FailedShortOfSpace(path)) {
      FetchAgain();
    } else {
      ShowNotThere();
    }
  }
  if (file_name_.empty()) return;
  if (file_image_) file_image_->SetBkImage(FileBubbleIconPath(nbase::UTF8ToUTF16(file_name_)));
  ShowName();
  if (file_info_size_) file_info_size_->SetText(nbase::UTF8ToUTF16(file_size_));
}

void FileCardContent::FitWidth(int room) {
  if (room <= 0 || card_width_ < 0) return;
  const int width = FitCardWidth(content_, card_width_, room);
  // The name gives up what the card gives up.
  const int limit = kFileNameWidthLimit - std::max(0, card_width_ - width);
  if (limit == name_limit_) return;
  name_limit_ = limit;
  ShowName();
}

void FileCardContent::ShowName() {
  if (!file_info_name_ || file_name_.empty()) return;
  file_info_name_->SetText(FitFileName(nbase::UTF8ToUTF16(file_name_), name_limit_, [this](const std::wstring& shown) {
    file_info_name_->SetText(shown);
    return file_info_name_->EstimateTextWidth();
  }));
}

bool FileCardContent::OnOpenClick(EventArgs* args) {
  // The buttons inside raise their own clicks.
  if (args && args->pSender != content_) return true;
  OpenFile(file_path_);
  return false;
}

bool FileCardContent::OnButtonClick(EventArgs* args) {
  if (!args || !args->pSender) return true;
  const std::wstring& name = args->pSender->GetName();
  if (name == L"file_saveas") {
    ShowSaveDialog();
  } else if (name == L"file_open") {
    OpenFile(local_path_);
  } else if (name == L"file_opendocu") {
    if (!local_path_.empty()) OpenWithDesktop(fs::u8path(local_path_), true);
  } else if (name == L"file_cancel") {
    if (cancel_) cancel_->store(true);
  } else if (name == L"file_redl") {
    if (HasPlaceToFetchTo()) {
      FetchAgain();
    } else if (local_path_.empty()) {
      ShowSaveDialog();
    }
  } else if (name != L"file_reup") {
    return true;
  }
  return false;
}

void FileCardContent::OpenFile(const std::string& text) {
  const fs::path path = fs::u8path(text);
  // Regular files only: a folder or device sent as a file opens nothing.
  if (!IsRegularFile(path)) {
    QLOG_WAR(kLogSource, L"nothing to open at {0}") << text;
    std::error_code error;
    // A file that was kept here and is gone now.
    if (!text.empty() && !fs::exists(fs::symlink_status(path, error))) {
      TellShellOpenFailure(OwnerWindow(), platform::ShellResult::kMissing, path, false);
    }
    return;
  }
  if (platform::IsRunnableFile(path)) {
    // A program, script or launcher is never started from the chat: its
    // folder is shown instead, and the agent is told why.
    PostToBubbleRoad(BubbleRoad::kShell, [path] { platform::ShowInFolder(path); });
    MessageBoxW(OwnerWindow(), kRunnableRefused, kCaption, MB_OK | MB_ICONWARNING);
    return;
  }
  OpenWithDesktop(path, false);
}

void FileCardContent::OpenWithDesktop(const fs::path& file, bool folder) {
  // The opener is watched for a while for its failure: never on the UI thread.
  PostToBubbleRoad(BubbleRoad::kShell, [file, folder, told = ToWeakCallback([this, file, folder](
                                                                               platform::ShellResult result) {
                                          TellShellOpenFailure(OwnerWindow(), result, file, folder);
                                        })] {
    const platform::ShellResult result = platform::ShellOpenPath(folder ? file.parent_path() : file);
    PostToBubbleUi([told, result] { told(result); });
  });
}

void FileCardContent::ShowSaveDialog() {
  FileDialogRequest request;
  request.save = true;
  request.default_name = nbase::UTF8ToUTF16(NameToSaveAs(file_name_));
  std::wstring ext = ExtensionOf(request.default_name);
  if (!ext.empty()) request.default_ext = ext.substr(1);
  request.filters.emplace_back(
      LanguageTable::GetInstance()->GetStringViaID(L"STRID_SESSION_FILE_FORMAT") + L"(*.*)", L"*.*");
  request.owner = OwnerWindow();
  request.folder = platform::GetDownloadFolder();
  GetHostPlatform()->ShowFileDialog(
      request, ToWeakCallback([this](const std::wstring& path) { OnSavePathChosen(path); }));
}

void FileCardContent::OnSavePathChosen(const std::wstring& chosen) {
  if (chosen.empty() || IsDownloading()) return;
  const fs::path target = PathFromText(chosen);
  const fs::path source = fs::u8path(local_path_);
  if (IsRegularFile(source)) {
    PostToBubbleRoad(BubbleRoad::kFile, [source, target, done = ToWeakCallback([this, target](bool ok) {
                                           if (ok) local_path_ = target.u8string();
                                           else ShowSaveFailure();
                                         })] {
      const bool ok = media::CopyFileWhole(source, target);
      PostToBubbleUi([done, ok] { done(ok); });
    });
  } else if (!file_url_.empty()) {
    StartDownload(target, nullptr);
  } else {
    MessageBoxW(OwnerWindow(), kNothingToSave, kCaption, MB_OK | MB_ICONWARNING);
  }
}

void FileCardContent::FetchAgain() {
  if (IsDownloading()) return;
  const fs::path place = fs::u8path(file_path_);
  // One download per file: another card's, or the received message's own,
  // is waited for.
  std::shared_ptr<DownloadClaim> claim = DownloadClaim::Take(place);
  if (!claim) {
    WaitForDownload(place);
    return;
  }
  StartDownload(place, std::move(claim));
}

void FileCardContent::StartDownload(const fs::path& target, std::shared_ptr<DownloadClaim> claim) {
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  if (progress_vertlayout_) progress_vertlayout_->SetVisible(true);
  if (file_cancel_) file_cancel_->SetVisible(true);
  if (file_redl_) file_redl_->SetEnabled(false);
  if (file_saveas_) file_saveas_->SetEnabled(false);
  ShowProgress(0);
  auto progress = ToWeakCallback([this](int percent) { ShowProgress(percent); });
  auto done = ToWeakCallback([this, target](bool ok, bool cancelled) { DownloadEnded(target, ok, cancelled); });
  PostToBubbleRoad(BubbleRoad::kFile, [url = FullMediaUrl(file_url_), target, claim = std::move(claim),
                                       cancel = cancel_, progress, done] {
    auto shown = std::make_shared<int>(0);
    // Only whole percents travel to the UI thread.
    auto told = [shown, progress](std::uint64_t received, std::uint64_t total) {
      if (total == 0) return;
      const int percent = static_cast<int>(std::min<std::uint64_t>(100, received * 100 / total));
      if (percent == *shown) return;
      *shown = percent;
      PostToBubbleUi([progress, percent] { progress(percent); });
    };
    // Into the file's own place under its claim; elsewhere on its own.
    const platform::DownloadOutcome outcome =
        claim ? claim->FetchAgain(url, DownloadUse::kFile, cancel.get(), told)
              : DownloadMedia(url, target, DownloadUse::kFile, cancel.get(), told);
    const bool ok = outcome.ok();
    const bool cancelled = outcome.result == platform::DownloadResult::kCancelled;
    PostToBubbleUi([done, ok, cancelled] { done(ok, cancelled); });
  });
}

void FileCardContent::ShowProgress(int percent) {
  if (http_progress_) http_progress_->SetValue(percent);
  if (http_status_) http_status_->SetText(Format(kDownloading, percent));
}

void FileCardContent::DownloadEnded(const fs::path& target, bool ok, bool cancelled) {
  cancel_.reset();
  if (file_cancel_) file_cancel_->SetVisible(false);
  if (file_redl_) file_redl_->SetEnabled(true);
  if (file_saveas_) file_saveas_->SetEnabled(true);
  if (ok) {
    local_path_ = target.u8string();
    if (http_progress_) http_progress_->SetValue(100);
  }
  if (http_status_) http_status_->SetText(ok ? kDownloaded : (cancelled ? kDownloadCancelled : kDownloadFailed));
}

bool FileCardContent::WaitForDownload(const fs::path& place) {
  if (waiting_) return true;
  auto ended = [done = ToWeakCallback([this](bool ok) { ReceivingEnded(ok); })](bool ok) {
    PostToBubbleUi([done, ok] { done(ok); });
  };
  if (!WhenDownloaded(place, ended)) return false;
  waiting_ = true;
  ShowReceiving();
  return true;
}

void FileCardContent::ShowReceiving() {
  if (progress_vertlayout_) progress_vertlayout_->SetVisible(true);
  if (http_progress_) http_progress_->SetValue(0);
  if (http_status_) http_status_->SetText(kReceiving);
}

void FileCardContent::ShowNotThere() {
  if (progress_vertlayout_) progress_vertlayout_->SetVisible(true);
  if (http_progress_) http_progress_->SetValue(0);
  if (http_status_) http_status_->SetText(kDownloadFailed);
}

void FileCardContent::ReceivingEnded(bool ok) {
  waiting_ = false;
  // A download the agent started meanwhile owns the row.
  if (IsDownloading()) return;
  if (ok) {
    if (progress_vertlayout_) progress_vertlayout_->SetVisible(false);
  } else if (http_status_) {
    http_status_->SetText(kDownloadFailed);
  }
}

void FileCardContent::ShowSaveFailure() {
  MessageBoxW(OwnerWindow(), kSaveFailed, kCaption, MB_OK | MB_ICONERROR);
}

}  // namespace ui
