#pragma once
// What the session rows of every list share: their templates, the head
// picture with its fallback, and the name label's width.

#include <filesystem>
#include <string>

#include "core/session_info.h"

namespace ui {

class Box;
class ListContainerElement;

// Names of the template's sub-controls, as the skins spell them.
constexpr const wchar_t* kRowPreview = L"strDes";
constexpr const wchar_t* kRowPicture = L"strPic";
constexpr const wchar_t* kRowName = L"strNiceName";
constexpr const wchar_t* kRowTime = L"strTime";
constexpr const wchar_t* kRowBadge = L"numTip";

// The width of a session row's name label before the display scale.
constexpr int kRowNameWidth = 125;

// Installation folder + the theme's default head picture.
std::filesystem::path DefaultHeadImagePath();
// head_path when that file is there, else the default picture.
std::wstring RowHeadImage(const std::wstring& head_path);

// Builds a row template ("res\\contactListItem.xml") into the row; false
// with a log line when the template is unusable.
bool BuildRowTemplate(Box* row, const std::wstring& skin_file);

// Fills a session row: its name is the session's id, then the picture, the
// name (remark before nickname), the time of the last message and, when
// with_preview, the preview. Sub-controls the template lacks stay unfilled.
void FillSessionRow(ListContainerElement* row, const SessionInfo& session, bool with_preview);

}  // namespace ui
