/*
 * Caches measured text sizes in a least-recently-used list: Get moves hits to the front, Put adds
 * misses and drops the oldest past capacity, and a new font-table generation clears everything.
 */
#include "framework/ui/text_measure_cache.h"

#include "framework/ui/font_table.h"

namespace ui {

namespace {

// Enough for the rows of a long chat and its session lists.
constexpr std::size_t kSharedEntries = 4096;
// Keeps fields apart: without it font "x" with flags 12 and font "x1" with flags 2 both give
// "x12".
constexpr wchar_t kSeparator = L'\x1f';

}  // namespace

std::wstring TextMeasureCache::Key(const std::wstring& font_id, unsigned flags, int width, const std::wstring& text) {
  std::wstring key;
  key.reserve(font_id.size() + text.size() + 24);
  key += font_id;
  key += kSeparator;
  key += std::to_wstring(flags);
  key += kSeparator;
  key += std::to_wstring(width);
  key += kSeparator;
  key += text;
  return key;
}

void TextMeasureCache::Put(const std::wstring& key, CSize size) {
  // Another thread may have stored the key while measure ran unlocked, so an existing entry is
  // updated, not duplicated.
  std::lock_guard<std::mutex> guard(lock_);
  auto found = index_.find(key);
  if (found != index_.end()) {
    found->second->second = size;
    return;
  }
  entries_.emplace_front(key, size);
  index_.emplace(key, entries_.begin());
  if (entries_.size() > capacity_) {
    index_.erase(entries_.back().first);
    entries_.pop_back();
  }
}

void TextMeasureCache::ForgetIfFontsChanged() {
  // The caller must hold lock_.
  const unsigned long long fonts = FontTable::Instance().Generation();
  if (fonts == fonts_seen_) return;
  fonts_seen_ = fonts;
  entries_.clear();
  index_.clear();
}

std::size_t TextMeasureCache::Size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return entries_.size();
}

TextMeasureCache& TextMeasureCache::Shared() {
  // Leaked on purpose: labels may still measure during static destruction.
  static TextMeasureCache* cache = new TextMeasureCache(kSharedEntries);
  return *cache;
}

}  // namespace ui
