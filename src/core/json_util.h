#pragma once
// JSON texts as property trees: objects become children keyed by member
// name, arrays children with empty keys, and every value a text, so a
// number and the same number sent as a string read alike.

#include <boost/property_tree/ptree.hpp>
#include <string>

// The tree of a UTF-8 JSON text; an empty text gives an empty tree. A
// malformed text gives false with one log line, never an exception.
bool ParseJson(const std::string& text, boost::property_tree::ptree* tree);
// As above, with an empty tree for a malformed text.
boost::property_tree::ptree ParseJson(const std::string& text);

// The JSON of a service reply as UTF-8: the text from its first "{" to the
// end, with "\r\n" turned into "\n" and other "\r" removed; empty when the
// reply holds no "{" (failed requests never do).
std::string ReplyJsonText(const std::wstring& reply);
