/*
 * Turns the picture description texts of skins and windows into an ImageAttribute, and keeps an
 * Image's description and decoded state together. ParseRect and ParseSize build on ReadInt, and
 * ParseImageAttribute reads key='value' pairs, using ParseRect for dest, source and corner. Set
 * and Clear replace the description and drop the decoded picture, the failure mark and the frame
 * at once.
 */
#include "framework/ui/image.h"

#include <algorithm>
#include <cwchar>

namespace ui {

namespace {

// Skips blanks and an optional sign, then reads digits from i on, leaving i at the first character
// it did not use. The result is clamped to plus or minus kMaxNumber: "-12abc" gives -12 with i at
// 'a', and text with no digits gives 0.
int ReadInt(const std::wstring& s, std::size_t& i) {
  while (i < s.size() && (s[i] == L' ' || s[i] == L'\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) {
    neg = s[i] == L'-';
    ++i;
  }
  // Skin numbers are sizes, margins, counts and limits: a million is past
  // any of them, and keeps sums of many sizes inside an int.
  constexpr long kMaxNumber = 1000000;
  long v = 0;
  while (i < s.size() && s[i] >= L'0' && s[i] <= L'9') {
    if (v <= kMaxNumber) v = v * 10 + (s[i] - L'0');
    ++i;
  }
  v = std::min(v, kMaxNumber);
  return static_cast<int>(neg ? -v : v);
}

bool IsTrue(const std::wstring& v) { return v == L"true" || v == L"1"; }

}  // namespace

UiRect ParseRect(const std::wstring& text) {
  int v[4] = {0, 0, 0, 0};
  std::size_t i = 0;
  // Reads up to four numbers, each ended by a comma. Text after a number up to the next comma is
  // skipped, so "1, 2px,3" gives 1,2,3,0.
  for (int k = 0; k < 4 && i <= text.size(); ++k) {
    v[k] = ReadInt(text, i);
    while (i < text.size() && text[i] != L',') ++i;
    if (i < text.size()) ++i; else break;
  }
  return UiRect(v[0], v[1], v[2], v[3]);
}

CSize ParseSize(const std::wstring& text) {
  UiRect r = ParseRect(text);
  return CSize(r.left, r.top);
}

ImageAttribute ParseImageAttribute(const std::wstring& text) {
  ImageAttribute attr;
  if (text.find(L'\'') == std::wstring::npos) {
    // A bare file name or path.
    attr.file = text;
    return attr;
  }
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    std::size_t eq = text.find(L'=', i);
    if (eq == std::wstring::npos) break;
    std::wstring key = text.substr(i, eq - i);
    while (!key.empty() && key.back() == L' ') key.pop_back();
    std::size_t q1 = text.find(L'\'', eq);
    if (q1 == std::wstring::npos) break;
    std::size_t q2 = text.find(L'\'', q1 + 1);
    // An unclosed quote makes the rest of the text the value, and the scan ends after it.
    if (q2 == std::wstring::npos) q2 = text.size();
    std::wstring value = text.substr(q1 + 1, q2 - q1 - 1);
    i = q2 + 1;
    if (key == L"file" || key == L"res") {
      attr.file = value;
    } else if (key == L"dest") {
      attr.has_dest = true;
      attr.dest = ParseRect(value);
    } else if (key == L"source") {
      attr.has_source = true;
      attr.source = ParseRect(value);
    } else if (key == L"corner") {
      attr.corner = ParseRect(value);
    } else if (key == L"fade") {
      std::size_t k = 0;
      attr.fade = ReadInt(value, k);
      if (attr.fade < 0) attr.fade = 0;
      if (attr.fade > 255) attr.fade = 255;
    } else if (key == L"xtiled") {
      attr.xtiled = IsTrue(value);
    } else if (key == L"ytiled") {
      attr.ytiled = IsTrue(value);
    }
  }
  return attr;
}

void Image::Set(const std::wstring& text) {
  // Setting the same name again reads the file again: windows rewrite
  // pictures in place (the QR picture) and set them anew.
  source = text;
  attr = ParseImageAttribute(text);
  data.reset();
  load_failed = false;
  current_frame = 0;
}

void Image::Clear() {
  source = std::wstring();
  attr = ImageAttribute();
  data.reset();
  load_failed = false;
  current_frame = 0;
}

}  // namespace ui
