#include "messaging/notice_content.h"

#include "core/json_util.h"
#include "messaging/incoming_envelope.h"

namespace pt = boost::property_tree;

std::vector<std::string> ReadReceiptIds(const std::string& content_text) {
  std::vector<std::string> ids;
  std::string text = content_text;
  for (char& c : text) {
    if (c == '\\') c = '"';
  }
  // The tree reader takes only an object at the top; the array is wrapped.
  pt::ptree tree;
  if (text.empty() || !ParseJson("{\"ids\":" + text + "}", &tree)) return ids;
  auto array = tree.find("ids");
  for (const auto& element : array->second) {
    if (!element.first.empty()) return {};  // an object, not an array
    std::string id = ReadText(element.second, "id");
    if (!id.empty()) ids.push_back(std::move(id));
  }
  return ids;
}

std::string WithdrawnMessageId(const std::string& content_text) {
  pt::ptree content;
  if (!ParseJson(content_text, &content)) return std::string();
  std::string id = ReadText(content, "msgId");
  return id.empty() ? ReadText(content, "msgid") : id;
}
