#include "messaging/message_id.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cstdlib>

#include "framework/base/string_util.h"

std::string NewMessageId() {
  // One generator per thread, seeded once from the system's random source:
  // an id per received message must not cost a system call, and senders on
  // workers make ids without a lock.
  thread_local boost::uuids::random_generator_mt19937 generator;
  return boost::uuids::to_string(generator());
}

std::int64_t ReadId(const std::string& text) {
  return static_cast<std::int64_t>(std::strtoll(text.c_str(), nullptr, 10));
}

std::int64_t ReadId(const std::wstring& text) {
  return ReadId(nbase::UTF16ToUTF8(text));
}

bool IsDecimalId(const std::string& text) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // Equal lengths compare as numbers; a larger one would not fit.
  return text.size() < 19 || text <= "9223372036854775807";
}
