/*
 * Reads the two transfer replies. The agent list is accepted only with code 1 and an array in
 * data. The hand-over answer, when refused, yields the service's msg or a fixed text.
 */
#include "tools/transfer_reply.h"

#include <json/json.h>

#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "tools/tools_reply.h"

namespace {

constexpr const char* kLogSource = "transfer_reply";
constexpr const wchar_t* kSwitchFailed = L"转接失败，请稍后再试";

}  // namespace

bool ReadAgentList(const std::wstring& reply, std::vector<ListedAgent>* agents) {
  // Cleared first, so every false return leaves no agents.
  agents->clear();
  Json::Value root;
  if (!ParseToolsReply(reply, true, "agent list", &root)) return false;
  if (!ReplyCodeIsOne(root)) {
    QLOG_WAR(kLogSource, L"agent list: the service answered without code 1");
    return false;
  }
  const Json::Value& data = root["data"];
  if (!data.isArray()) {
    QLOG_WAR(kLogSource, L"agent list: the reply has no list");
    return false;
  }
  for (const Json::Value& item : data) {
    // Entries that are not objects are skipped without failing the list, and missing members
    // become "".
    if (!item.isObject()) continue;
    agents->push_back({MemberText(item, "userId"), MemberText(item, "nickName"), MemberText(item, "avatar")});
  }
  return true;
}

bool ReadSwitchReply(const std::wstring& reply, std::wstring* message) {
  Json::Value root;
  if (ParseToolsReply(reply, true, "transfer", &root) && ReplyCodeIsOne(root)) return true;
  // An empty msg, as when it is absent, selects the fixed text instead.
  std::string text = MemberText(root, "msg");
  *message = text.empty() ? kSwitchFailed : nbase::UTF8ToUTF16(text);
  QLOG_WAR(kLogSource, L"transfer refused: {0}") << *message;
  return false;
}
