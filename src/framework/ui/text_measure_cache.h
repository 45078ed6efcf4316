#pragma once
// Sizes of texts already measured. Shaping a text is the dearest step of a
// layout, and lists measure the same texts again and again: every row's
// name and time, a message once for its natural width and again at the
// width it gets. The key holds everything the size depends on; a change of
// the font table forgets every size.

#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "framework/ui/ui_types.h"

namespace ui {

class TextMeasureCache {
 public:
  explicit TextMeasureCache(std::size_t capacity) : capacity_(capacity) {}
  TextMeasureCache(const TextMeasureCache&) = delete;
  TextMeasureCache& operator=(const TextMeasureCache&) = delete;

  // What the size of `text` depends on besides the text: the font, the
  // flags and width the measure was asked with, written into one string.
  static std::wstring Key(const std::wstring& font_id, unsigned flags, int width, const std::wstring& text);

  // The size stored under key, or measure() stored and returned. The
  // oldest entry goes once the cache is full.
  template <typename Measure>
  CSize Get(const std::wstring& key, Measure measure) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      ForgetIfFontsChanged();
      auto found = index_.find(key);
      if (found != index_.end()) {
        entries_.splice(entries_.begin(), entries_, found->second);
        return found->second->second;
      }
    }
    const CSize size = measure();
    Put(key, size);
    return size;
  }

  [[nodiscard]] std::size_t Size() const;

  // The cache every text measure of the kit shares.
  static TextMeasureCache& Shared();

 private:
  using Entry = std::pair<std::wstring, CSize>;
  void Put(const std::wstring& key, CSize size);
  void ForgetIfFontsChanged();

  const std::size_t capacity_;
  mutable std::mutex lock_;
  std::list<Entry> entries_;  // newest first
  std::unordered_map<std::wstring, std::list<Entry>::iterator> index_;
  unsigned long long fonts_seen_ = 0;
};

}  // namespace ui
