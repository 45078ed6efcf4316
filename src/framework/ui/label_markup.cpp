/*
 * Converts the labels' <c ...>...</c> colour markup into Pango markup, strips it back to plain
 * text, and builds markup that shows any text literally or with one coloured range.
 * LabelMarkupToPango and StripLabelMarkup scan alike: an opening tag counts only when a '>'
 * follows it, and "</c>" closes only while a run is open; otherwise both stay as text.
 * EscapeLabelText and HighlightLabelText write text for that scanner.
 */
#include "framework/ui/label_markup.h"

#include "framework/base/string_util.h"

namespace ui {

namespace {

// Escapes after converting to UTF-8; the bytes of multibyte characters are all 0x80 or above, so
// only the five ASCII specials change.
void AppendEscaped(std::string& out, const std::wstring& text) {
  for (char c : nbase::UTF16ToUTF8(text)) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '\'': out += "&apos;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
}

// "#0000FF" or "#FF0000FF" from a style attribute; empty when absent or
// not a colour (so nothing from the text reaches the markup unchecked).
std::string ColorOf(const std::wstring& tag) {
  // Takes up to eight hex digits after "color:" and "#"; "#FF0000FF" becomes "#0000FFFF", while
  // five or seven digits give an empty result.
  std::size_t p = tag.find(L"color:");
  if (p == std::wstring::npos) return {};
  p += 6;
  while (p < tag.size() && tag[p] == L' ') ++p;
  if (p >= tag.size() || tag[p] != L'#') return {};
  std::string hex;
  for (std::size_t i = p + 1; i < tag.size() && hex.size() < 8; ++i) {
    wchar_t c = tag[i];
    bool is_hex = (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
    if (!is_hex) break;
    hex += static_cast<char>(c);
  }
  if (hex.size() == 8) hex = hex.substr(2) + hex.substr(0, 2);  // ARGB -> RGBA
  if (hex.size() != 6 && hex.size() != 8) return {};
  return "#" + hex;
}

bool StartsWith(const std::wstring& s, std::size_t at, const wchar_t* prefix) {
  return s.compare(at, std::char_traits<wchar_t>::length(prefix), prefix) == 0;
}

}  // namespace

bool HasLabelMarkup(const std::wstring& text) {
  return text.find(L"<c ") != std::wstring::npos || text.find(L"<c>") != std::wstring::npos;
}

std::string LabelMarkupToPango(const std::wstring& text) {
  std::string out;
  int open = 0;
  std::size_t i = 0;
  std::wstring plain;
  auto flush = [&]() {
    AppendEscaped(out, plain);
    plain.clear();
  };
  while (i < text.size()) {
    if (StartsWith(text, i, L"<c ") || StartsWith(text, i, L"<c>")) {
      std::size_t end = text.find(L'>', i);
      if (end != std::wstring::npos) {
        flush();
        std::string color = ColorOf(text.substr(i, end - i));
        // A tag with no usable colour still opens a plain span, so its </c> has one to close.
        out += color.empty() ? "<span>" : "<span foreground=\"" + color + "\">";
        ++open;
        i = end + 1;
        continue;
      }
    }
    // A "</c>" with no open run stays text and is escaped.
    if (StartsWith(text, i, L"</c>") && open > 0) {
      flush();
      out += "</span>";
      --open;
      i += 4;
      continue;
    }
    plain += text[i++];
  }
  flush();
  while (open-- > 0) out += "</span>";
  return out;
}

std::wstring StripLabelMarkup(const std::wstring& text) {
  std::wstring out;
  std::size_t i = 0;
  int open = 0;
  while (i < text.size()) {
    if (StartsWith(text, i, L"<c ") || StartsWith(text, i, L"<c>")) {
      std::size_t end = text.find(L'>', i);
      if (end != std::wstring::npos) {
        ++open;
        i = end + 1;
        continue;
      }
    }
    if (StartsWith(text, i, L"</c>") && open > 0) {
      --open;
      i += 4;
      continue;
    }
    out += text[i++];
  }
  return out;
}

std::wstring EscapeLabelText(const std::wstring& text) {
  // The markup knows no entities, but a "<" alone inside a colourless run
  // is shown as it is and can no longer begin a tag.
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c == L'<') {
      // Each "<" becomes its own colourless run, which both converters show as a literal "<".
      out += L"<c><</c>";
    } else {
      out += c;
    }
  }
  return out;
}

std::wstring HighlightLabelText(const std::wstring& text, int start, int length) {
  const int size = static_cast<int>(text.size());
  if (text.empty() || start < 0 || length <= 0 || start >= size) return EscapeLabelText(text);
  // A range running past the end is cut to it: "abcdef" with start 4 and length 10 colours "ef".
  if (length > size - start) length = size - start;
  return EscapeLabelText(text.substr(0, start)) + L"<c style=\"color:#0000FF;\">" +
         EscapeLabelText(text.substr(start, length)) + L"</c>" + EscapeLabelText(text.substr(start + length));
}

}  // namespace ui
