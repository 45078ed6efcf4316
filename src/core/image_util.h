#pragma once
// Picture facts read from file headers, without decoding the picture.

#include <string>

// Width and height in pixels by the path's last three characters (case
// matters): "png" reads the IHDR fields, "gif" the screen size, anything
// else scans JPEG markers, where only a baseline frame gives a size. A size
// that cannot be read, is 0 or is above 65535 gives 800 x 800.
void GetImageSize(const char* path, int& width, int& height);

// 1 JPEG, 2 BMP, 3 PNG, 0 any other content, -1 GIF or a file that cannot
// be read, judged by the first bytes.
int GetImageType(const std::string& path);

// The picture encoder for an extension with its leading point (".png",
// ".JPG"): the name of the gdk-pixbuf saver that writes it ("png", "jpeg",
// "bmp"...), or the empty text when none does.
std::string GetEncoderClsid(const std::wstring& extension);
