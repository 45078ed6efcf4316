// The two fetches of the main window: a customer's conversation when the
// service assigns the customer to the agent (stored in one transaction,
// pictures fetched first), and the open customer's orders. Both run on the
// fetch road; what follows comes back to the UI thread.

#include <boost/property_tree/json_parser.hpp>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "connection/http_client.h"
#include "core/app_context.h"
#include "core/digest_util.h"
#include "core/json_util.h"
#include "core/path_util.h"
#include "core/time_util.h"
#include "core/url_download.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/trace.h"
#include "main_window/main_wnd_pipeline.h"
#include "messaging/incoming_envelope.h"
#include "messaging/message_type.h"
#include "platform/app_folders.h"
#include "platform/local_name.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd_history";

using Tree = boost::property_tree::ptree;

// A picture of the conversation to fetch before its record is stored.
struct HistoryPicture {
  std::string address;
  std::filesystem::path path;
};

std::string CompactJsonLine(const Tree& tree) {
  std::ostringstream out;
  try {
    boost::property_tree::write_json(out, tree, false);
  } catch (const std::exception&) {
    return std::string();
  }
  return out.str();
}

}  // namespace

void MainWnd::OnReceiveHistory(const Tree& tree, std::string from_id, std::string dest_id, std::string msg_id) {
  const std::string content_text = ReadText(tree, "content");
  if (content_text.empty()) return;
  Tree content;
  // A malformed assignment is taken as an empty one: nothing is fetched.
  if (!ParseJson(content_text, &content)) return;
  const std::string customer = ReadText(content, "mallUserId");
  const std::string agent_as_known = ReadText(content, "kfUserId");
  auto client = std::make_shared<HttpClient>();
  Pipeline& pipe = Pipe();
  pipe.receive_in_flight = true;
  RunOnRoad<std::wstring>(
      pipe.fetch_road, *this, &pipe.pending,
      [client, customer, agent_as_known] { return client->GetMsgs(customer, agent_as_known); },
      [this, customer, msg_id](std::wstring reply) {
        const std::string body = ReplyJsonText(reply);
        Tree answer;
        // A reply without JSON is an empty one: no receipt.
        if (body.empty() || !ParseJson(body, &answer)) return FinishReceivedText();
        if (ReadWholeNumber(answer, "code", 0) != 1) {
          SendMsgReceipt(msg_id);
          return FinishReceivedText();
        }
        const std::wstring agent = AgentUserId();
        const std::wstring customer_id = nbase::UTF8ToUTF16(customer);
        std::vector<RecordRow> rows;
        std::vector<HistoryPicture> pictures;
        UserDateDB* db = AppContext::Instance().userDateDB;
        auto data = answer.find("data");
        if (data != answer.not_found()) {
          for (const auto& item : data->second) {
            const Tree& element = item.second;
            const std::string element_id = ReadText(element, "msgId");
            const std::string element_content = ReadText(element, "content");
            if (element_id.empty() || element_content.empty()) {
              QLOG_WAR(kLogSource, L"history element without msgId or content skipped");
              continue;
            }
            Tree message;
            ParseJson(element_content, &message);
            const bool by_customer = ReadWholeNumber(element, "direction", 0) == 1;
            const std::string element_customer = ReadText(element, "mallUserId");
            RecordRow row;
            row.fromId = by_customer ? element_customer : nbase::UTF16ToUTF8(agent);
            row.destId = by_customer ? nbase::UTF16ToUTF8(agent) : element_customer;
            row.isSend = !by_customer;
            if (by_customer && !FindSession(customer_id)) {
              SessionInfo session;
              session.Id = customer_id;
              session.nickname = session.remark = nbase::UTF8ToUTF16(ReadText(message, "fromName"));
              session.IsChat = session.IsAllChat = true;
              session.isTwoWay = 1;
              const std::string avatar = ReadText(message, "imageIconUrl");
              if (!avatar.empty()) {
                session.headPath =
                    nbase::UTF8ToUTF16((GetUserDataPath() / "Head" / (Md5HexUpper(customer) + ".jpg")).u8string());
                RefreshSenderAvatar(customer_id, avatar);
              }
              sessions_.push_back(session);
              if (db && db->InsertContactFromHistory(session) != 0) {
                QLOG_WAR(kLogSource, L"contact {0} from history not stored") << customer_id;
              }
            }
            row.MsgId = element_id;
            // The record's own sender: looking up another id would add one
            // copy of this contact per element.
            if (!FindSession(nbase::UTF8ToUTF16(row.fromId))) {
              SessionInfo sender;
              SaveSenderContact(nbase::UTF8ToUTF16(row.fromId), element_content, sender);
            }
            row.fromName = ReadText(message, "fromName");
            switch (ReadWholeNumber(element, "msgType", 0)) {
              case MessageType::kText:
                row.content = ReadText(message, "msgString");
                row.msgType = MsgType::kText;
                break;
              case MessageType::kPicture: {
                const std::string file_url = ReadText(message, "fileUrl");
                const std::filesystem::path folder = GetUserDataPath() / "Image";
                platform::CreateFolderPrivate(folder);
                std::filesystem::path path = folder / platform::LocalNameFromAddress(file_url);
                // A message stored already keeps its file; no second copy.
                if (!(db && db->HasRecord(element_id))) {
                  path = platform::UniqueLocalPath(folder, platform::LocalNameFromAddress(file_url));
                  pictures.push_back({FullMediaUrl(file_url), path});
                }
                nbase::Trace("history picture -> " + path.u8string());
                Tree stored;
                stored.put("filePath", path.u8string());
                row.content = CompactJsonLine(stored);
                row.msgType = MsgType::kPicture;
                break;
              }
              case MessageType::kVideo:
                row.content = element_content;
                row.msgType = MsgType::kVideo;
                break;
              case MessageType::kOrderCard:
                row.content = element_content;
                row.msgType = MsgType::kOrderCard;
                break;
              default:
                row.msgType = MsgType::kNone;
                break;
            }
            const long long created = ReadWholeNumber(element, "createTime", NowMilliseconds());
            FormatDateTime(created, row.Date, row.Time);
            row.timeStamp = created;
            row.isRead = true;
            rows.push_back(std::move(row));
          }
        }
        Pipeline& pipe = Pipe();
        RunOnRoad<bool>(
            pipe.fetch_road, *this, &pipe.pending,
            [pictures] {
              for (const HistoryPicture& picture : pictures) {
                if (!URLDownload(picture.address, nbase::UTF8ToUTF16(picture.path.u8string()))) {
                  QLOG_WAR(kLogSource, L"a history picture was not downloaded");
                }
              }
              return true;
            },
            [this, rows, customer_id, msg_id](bool) {
              if (UserDateDB* db = AppContext::Instance().userDateDB) db->InsertRecords(rows);
              SessionInfo* session = FindSession(customer_id);
              if (!session) return FinishReceivedText();
              if (UserDateDB* db = AppContext::Instance().userDateDB) db->UpdateContact(customer_id, L"isTwoWay", 1);
              session->isTwoWay = 1;
              session->preview = rows.empty() ? std::wstring() : nbase::UTF8ToUTF16(rows.back().content);
              UpdateSessionItems(session);
              SendMsgReceipt(msg_id);
              FinishReceivedText();
            });
      });
}

void MainWnd::RequestUserOrders(const std::wstring& session_id) {
  Pipeline& pipe = Pipe();
  pipe.orders_for = session_id;
  const UserInfo* agent = AppContext::Instance().userInfo;
  auto client = std::make_shared<HttpClient>();
  const std::string customer = nbase::UTF16ToUTF8(session_id);
  const std::string store = agent ? nbase::UTF16ToUTF8(agent->storeId) : std::string();
  RunOnRoad<std::wstring>(
      pipe.fetch_road, *this, &pipe.pending, [client, customer, store] { return client->GetUserOrders(customer, store); },
      [this, session_id](std::wstring reply) {
        // The agent may have opened another chat meanwhile: these orders
        // are not its.
        if (Pipe().orders_for != session_id || GetOpenSessionId() != session_id) return;
        FillOrderPanel(session_id, reply);
      });
}

void MainWnd::FillOrderPanel(const std::wstring& session_id, const std::wstring& reply) {
  // FIXME: the orders become OrderRecords and their rows
  // (OrderListItemUI::SetOrder) in the four lists once the order records
  // exist; until then the panel stays empty.
  QLOG_APP(kLogSource, L"orders of {0} received ({1} characters)") << session_id << reply.size();
}

}  // namespace ui
