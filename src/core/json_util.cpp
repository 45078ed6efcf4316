/*
 * Turns JSON text into a boost property tree after a quick scan of its bracket depth, and cuts a
 * service reply down to its JSON part as UTF-8 text. Every parse failure is logged and reported as
 * false or an empty tree.
 */
#include "core/json_util.h"

#include <boost/property_tree/json_parser.hpp>
#include <sstream>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"

namespace {

// The service nests a few levels; the reader below recurses per level, so a
// text nested without end would take the thread's stack with it.
constexpr int kDepthLimit = 1000;

// Counts brackets only outside string literals, so a "[" inside a value does not count, and a
// backslash skips the character after it, so an escaped quote does not end the string. Example:
// {"a":[1]} reaches depth 2.
bool NestsWithinLimit(const std::string& text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kDepthLimit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

bool ParseJson(const std::string& text, boost::property_tree::ptree* tree) {
  tree->clear();
  // An empty text is a valid empty tree, not an error.
  if (text.empty()) return true;
  if (!NestsWithinLimit(text)) {
    QLOG_WAR("json_util", L"JSON nested deeper than {0} levels ({1} bytes) refused") << kDepthLimit << text.size();
    return false;
  }
  std::istringstream in(text);
  try {
    boost::property_tree::read_json(in, *tree);
    return true;
  } catch (const std::exception& error) {
    // read_json may have filled part of the tree before it threw; clearing it keeps the rule that
    // a failure leaves the tree empty.
    tree->clear();
    QLOG_WAR("json_util", L"not valid JSON ({0} bytes): {1}") << text.size() << error.what();
    return false;
  }
}

boost::property_tree::ptree ParseJson(const std::string& text) {
  boost::property_tree::ptree tree;
  ParseJson(text, &tree);
  return tree;
}

std::string ReplyJsonText(const std::wstring& reply) {
  std::size_t brace = reply.find(L'{');
  // Anything before the first brace is dropped.
  if (brace == std::wstring::npos) return std::string();
  std::wstring json;
  json.reserve(reply.size() - brace);
  for (std::size_t i = brace; i < reply.size(); ++i) {
    // Dropping every CR turns CRLF into LF and removes lone CRs as well.
    if (reply[i] != L'\r') {
      json.push_back(reply[i]);
    }
  }
  return nbase::UTF16ToUTF8(json);
}
