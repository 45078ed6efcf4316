#pragma once
// Query strings and form bodies. Values can come from customers' messages
// (an order number on an order card), so each one is percent-encoded and can
// never add a pair, a header or a request line. Ids and numbers are made of
// unreserved characters and go out unchanged.

#include <string>
#include <string_view>

namespace net {

// Keeps A-Z a-z 0-9 - . _ ~ and writes every other byte as %XX.
std::string PercentEncode(std::string_view value);

// False when the text holds CR, LF or NUL: such a text would end a line of
// the request it is put into.
bool IsSafeRequestText(std::string_view text);

class HttpForm {
 public:
  HttpForm& Add(std::string_view key, std::string_view value);
  // "k1=v1&k2=v2"; the empty text when nothing was added.
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace net
