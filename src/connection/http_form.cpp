/*
 * Percent-encodes keys and values for query strings and form bodies. It checks text for bytes that
 * would end a request line, and HttpForm joins the encoded pairs with '&'.
 */
#include "connection/http_form.h"

namespace net {

std::string PercentEncode(std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    unsigned char b = static_cast<unsigned char>(c);
    bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                      b == '.' || b == '_' || b == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      // The high nibble is written first, in upper-case hex: a space (0x20) becomes "%20". A
      // multi-byte UTF-8 character is encoded byte by byte.
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

bool IsSafeRequestText(std::string_view text) {
  // The explicit length of 3 keeps the NUL in the set; a plain literal would stop before it.
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

HttpForm& HttpForm::Add(std::string_view key, std::string_view value) {
  // The separator goes only between pairs, so the first Add gives "k=v" with no leading '&'.
  if (!text_.empty()) text_.push_back('&');
  text_.append(PercentEncode(key));
  text_.push_back('=');
  text_.append(PercentEncode(value));
  return *this;
}

}  // namespace net
