#include "core/json_util.h"

#include <boost/property_tree/json_parser.hpp>
#include <sstream>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"

bool ParseJson(const std::string& text, boost::property_tree::ptree* tree) {
  tree->clear();
  if (text.empty()) return true;
  std::istringstream in(text);
  try {
    boost::property_tree::read_json(in, *tree);
    return true;
  } catch (const std::exception& error) {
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
  if (brace == std::wstring::npos) return std::string();
  std::wstring json;
  json.reserve(reply.size() - brace);
  for (std::size_t i = brace; i < reply.size(); ++i) {
    if (reply[i] != L'\r') {
      json.push_back(reply[i]);
    }
  }
  return nbase::UTF16ToUTF8(json);
}
