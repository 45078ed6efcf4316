#pragma once
// The files of finished screenshots: their names, their exclusive
// creation in the account's Screenshot folder, and pictures encoded by a
// path's extension.

#include <ctime>
#include <filesystem>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace ui {

// "%Y%H%M%S": the year, then hour, minute and second (no month or day).
std::wstring CaptureFileStem(const std::tm& local_time);
// "Screen%04d%02d%02d_%02d%02d%02d", the save dialog's proposal.
std::wstring SaveAsDefaultName(const std::tm& local_time);

// PNG bytes of a picture; empty on failure.
std::string EncodePng(cairo_surface_t* picture);

// Writes png into folder as stem + ".png", or stem + "_2.png" and on when
// a file of that name exists: a file is never replaced, so a screenshot a
// chat record names stays. The folder is made (mode 0700) when missing.
// The path written, or empty (error says why).
std::filesystem::path WriteCaptureFile(const std::filesystem::path& folder, const std::wstring& stem,
                                       const std::string& png, std::wstring* error);

// The picture in the format the path's extension names (.png, .jpg,
// .jpeg, .bmp: the pictures module's), written whole or not at all. False
// with a reason otherwise.
bool SavePictureByExtension(cairo_surface_t* picture, const std::filesystem::path& path, std::wstring* error);

}  // namespace ui
