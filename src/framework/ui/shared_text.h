#pragma once
// A text that many controls may hold at the same time while it is in use
// (a customer's head picture on each of their rows): equal texts alive at
// once share one copy, which goes with its last holder. Unlike interned
// texts these may come from the network, so none is kept for good.

#include <cstddef>
#include <memory>
#include <string>

namespace ui {

class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(const std::wstring& text) { *this = text; }
  SharedText& operator=(const std::wstring& text);

  // The text; empty when none was given.
  const std::wstring& get() const { return text_ ? *text_ : EmptyText(); }
  bool empty() const { return text_ == nullptr; }
  std::size_t size() const { return text_ ? text_->size() : 0; }

  // Distinct texts held by someone now.
  static std::size_t LiveCount();

  static const std::wstring& EmptyText();

 private:
  std::shared_ptr<const std::wstring> text_;
};

}  // namespace ui
