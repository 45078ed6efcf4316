#include "framework/ui/shared_text.h"

#include <mutex>
#include <string_view>
#include <unordered_map>

namespace ui {

namespace {

// Keyed by a view of the shared copy itself; the copy's last holder takes
// its entry out before the copy goes. Never destroyed: controls may
// outlive the statics.
struct Pool {
  std::mutex lock;
  std::unordered_map<std::wstring_view, std::weak_ptr<const std::wstring>> texts;
};

Pool& ThePool() {
  static auto* pool = new Pool;
  return *pool;
}

const std::wstring& Empty() {
  static const auto* empty = new std::wstring;
  return *empty;
}

// The shared copy, made in one block with its count; the last holder's
// release takes the pool's entry out before the copy goes.
struct Held {
  explicit Held(const std::wstring& t) : text(t) {}
  ~Held() {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    auto found = pool.texts.find(std::wstring_view(text));
    // An equal text made after this one went out of use has the entry now.
    if (found != pool.texts.end() && found->first.data() == text.data()) pool.texts.erase(found);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  const std::wstring text;
};

std::shared_ptr<const std::wstring> Find(const std::wstring& text) {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> guard(pool.lock);
  auto found = pool.texts.find(std::wstring_view(text));
  if (found != pool.texts.end()) {
    if (auto live = found->second.lock()) return live;
    // Its last holder is letting it go right now.
    pool.texts.erase(found);
  }
  auto held = std::make_shared<const Held>(text);
  std::shared_ptr<const std::wstring> made(held, &held->text);
  pool.texts.emplace(std::wstring_view(*made), made);
  return made;
}

}  // namespace

SharedText& SharedText::operator=(const std::wstring& text) {
  if (text.empty()) {
    text_.reset();
    return *this;
  }
  if (text_ && *text_ == text) return *this;
  // The copy held before goes after the pool is unlocked: its release
  // takes the lock.
  std::shared_ptr<const std::wstring> held = Find(text);
  text_.swap(held);
  return *this;
}

const std::wstring& SharedText::EmptyText() { return Empty(); }

std::size_t SharedText::LiveCount() {
  Pool& pool = ThePool();
  std::lock_guard<std::mutex> guard(pool.lock);
  return pool.texts.size();
}

}  // namespace ui
