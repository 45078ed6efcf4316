#pragma once
// The local date and time at the start of every log and trace line.

#include <string>

namespace nbase {

// Now, as "YYYY-MM-DD hh:mm:ss.mmm" in local time.
std::string LocalTimeStamp();

}  // namespace nbase
