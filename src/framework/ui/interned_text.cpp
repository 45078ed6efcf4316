#include "framework/ui/interned_text.h"

#include <mutex>
#include <unordered_set>

namespace ui {

namespace {

// Never destroyed: controls may outlive the statics.
struct Pool {
  std::mutex lock;
  std::unordered_set<std::wstring> texts;
};

Pool& ThePool() {
  static auto* pool = new Pool;
  return *pool;
}

const std::wstring& Empty() {
  static const auto* empty = new std::wstring;
  return *empty;
}

}  // namespace

InternedText& InternedText::operator=(const std::wstring& text) {
  if (text.empty()) {
    text_ = nullptr;
    return *this;
  }
  Pool& pool = ThePool();
  // Elements of an unordered set keep their place when it grows.
  std::lock_guard<std::mutex> guard(pool.lock);
  text_ = &*pool.texts.insert(text).first;
  return *this;
}

const std::wstring& InternedText::get() const { return text_ ? *text_ : Empty(); }

}  // namespace ui
