#pragma once
// Picture files over gdk-pixbuf: their kind judged by content (never by
// name), their frame count, decoding upright by the EXIF orientation, and
// writing a picture in the format its file name asks for.

#include <filesystem>
#include <string>

typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// "image/jpeg", "image/png", "image/gif", "image/bmp" by the file's first
// bytes, when gdk-pixbuf can also read it; "" for anything else.
std::string GetImageMimeType(const std::filesystem::path& file);

// The extension with its dot for the picture's content: ".gif", ".jpg",
// ".png", ".bmp"; "" for other content.
std::wstring GetImageExtension(const std::filesystem::path& file);

// Frames of a GIF (its image blocks), 1 for any other picture, 0 when the
// file is no picture.
int GetImageFrameCount(const std::filesystem::path& file);

// The picture decoded and turned upright by its EXIF orientation (2 to 8),
// or null. The caller owns the reference (g_object_unref).
GdkPixbuf* LoadUprightPicture(const std::filesystem::path& file);

// Writes the picture in the format the path's extension names (.png,
// .jpg/.jpeg, .bmp, in any case) through a temporary file renamed into
// place. JPEG takes jpeg_quality (0-100) and loses transparency to white.
// False for another extension or a failed write, which leaves no file.
bool SavePicture(GdkPixbuf* picture, const std::filesystem::path& file, int jpeg_quality = 90);
// The same for a Cairo image surface (ARGB32 or RGB24).
bool SaveSurface(cairo_surface_t* surface, const std::filesystem::path& file, int jpeg_quality = 90);

}  // namespace platform
