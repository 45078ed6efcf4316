#pragma once
// Query and form value coding as the service reads it.

#include <string>

namespace peer {

// "%41" -> "A", "+" -> " "; a malformed escape stays as it is.
std::string PercentDecode(const std::string& text);
// Everything but unreserved characters as "%XX" (upper-case hex).
std::string PercentEncode(const std::string& text);

}  // namespace peer
