#include "framework/ui/registered_message.h"

#include <map>
#include <mutex>

#include "framework/base/string_util.h"

namespace ui {

UINT RegisterWindowMessage(const std::wstring& name) {
  if (name.empty()) return 0;
  static std::mutex lock;
  static std::map<std::wstring, UINT> numbers;
  std::lock_guard<std::mutex> guard(lock);
  auto [it, added] = numbers.emplace(nbase::AsciiLower(name), 0);
  // The range below 0xC000 belongs to the fixed messages.
  if (added) it->second = 0xC000 + static_cast<UINT>(numbers.size() - 1);
  return it->second;
}

}  // namespace ui
