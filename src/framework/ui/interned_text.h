#pragma once
// A text that thousands of controls repeat (font ids, colour names): one
// copy of each for the whole process, and a pointer to it in each control.
// Interned texts are never freed; they come from skins and code, not from
// what users or the network type.

#include <string>

namespace ui {

class InternedText {
 public:
  InternedText() = default;
  explicit InternedText(const std::wstring& text) { *this = text; }
  InternedText& operator=(const std::wstring& text);

  // The text; empty when none was given.
  const std::wstring& get() const;
  bool empty() const { return text_ == nullptr; }

 private:
  const std::wstring* text_ = nullptr;
};

}  // namespace ui
