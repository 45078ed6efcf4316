#pragma once
// The size text a sent file carries: megabytes above 1 MiB, else kilobytes,
// two decimals, always with "." whatever the user's locale.

#include <cstdint>
#include <string>

std::string FileSizeText(std::uintmax_t bytes);
