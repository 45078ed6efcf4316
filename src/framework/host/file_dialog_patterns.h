#pragma once
// File-dialog filters arrive as Windows writes them ("*.bmp;*.jpg"): a
// list separated by ";" whose letters match either case. GTK takes one
// pattern at a time and matches case and all.

#include <string>
#include <vector>

namespace host {

// One GTK pattern per listed one, each letter as "[aA]"; empty pieces are
// dropped.
std::vector<std::string> CaseFreePatterns(const std::string& list);

}  // namespace host
