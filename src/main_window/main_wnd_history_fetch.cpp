// The two fetches of the main window: a customer's conversation when the
// service assigns the customer to the agent (stored in one transaction, its
// pictures fetched afterwards on the receive road), and the open
// customer's orders. Both run on the fetch road; what follows comes back to
// the UI thread.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>
#include <string>
#include <utility>
#include <vector>

#include "connection/http_client.h"
#include "core/app_context.h"
#include "core/digest_util.h"
#include "core/download_claim.h"
#include "core/json_util.h"
#include "core/path_util.h"
#include "core/time_util.h"
#include "core/url_download.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/base/trace.h"
#include "main_window/main_wnd_pipeline.h"
#include "main_window/session_list.h"
#include "messaging/history_reply.h"
#include "messaging/incoming_envelope.h"
#include "messaging/received_content.h"
#include "messaging/user_orders_reply.h"
#include "tools/order_list_item_ui.h"
#include "tools/order_record.h"
#include "tools/order_status.h"
#include "messaging/message_type.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd_history";

using Tree = Json::Value;

}  // namespace

void MainWnd::OnReceiveHistory(const Tree& tree, std::string from_id, std::string dest_id, std::string msg_id) {
  // A malformed assignment is taken as an empty one: nothing is fetched.
  const CustomerAssignment assignment = ReadCustomerAssignment(tree);
  if (!assignment.valid()) return;
  Pipeline& pipe = Pipe();
  auto client = ClientOnRoad(pipe.fetch_road);
  pipe.receive_in_flight = true;
  RunOnRoad<HistoryReply>(
      pipe.fetch_road, *this, &pipe.pending,
      [client, assignment] {
        return ReadHistoryReply(client->GetMsgs(assignment.mallUserId, assignment.kfUserId), NowMilliseconds());
      },
      [this, customer = assignment.mallUserId, msg_id](HistoryReply reply) { StoreHistory(customer, msg_id, reply); });
}

void MainWnd::StoreHistory(const std::string& customer, const std::string& msg_id, const HistoryReply& reply) {
  // The assignment's one receipt is sent here, by what became of the
  // history; the dispatcher sends none for it. A reply without JSON is an
  // empty one: nothing is kept, no receipt, and the service assigns the
  // customer again.
  if (reply.verdict == HistoryVerdict::kEmpty) return FinishReceivedText();
  if (reply.verdict == HistoryVerdict::kRefused) {
    SendMsgReceipt(msg_id);
    return FinishReceivedText();
  }
  const std::wstring customer_id = nbase::UTF8ToUTF16(customer);
  const std::string agent = nbase::UTF16ToUTF8(AgentUserId());
  UserDateDB* db = AppContext::Instance().userDateDB;
  std::vector<RecordRow> rows;
  std::vector<ReceivedPlace> pictures;
  for (const HistoryElement& element : reply.elements) {
    if (element.direction == 1 && !FindSession(customer_id)) {
      SessionInfo session;
      session.Id = customer_id;
      session.nickname = session.remark = nbase::UTF8ToUTF16(element.fromName);
      session.IsChat = session.IsAllChat = true;
      session.isTwoWay = 1;
      // The customer's avatar file, fetched off the window; the sign-in
      // window's picture is not the customer's to change.
      if (!element.imageIconUrl.empty()) {
        session.headPath = nbase::UTF8ToUTF16((GetUserDataPath() / "Head" / (Md5HexUpper(customer) + ".jpg")).u8string());
        RefreshSenderAvatar(customer_id, element.imageIconUrl);
      }
      sessions_.push_back(session);
      KeepContact(session);
    }
    std::filesystem::path picture_path;
    if (element.msgType == MessageType::kPicture) {
      // A message stored already keeps its file: no second copy.
      if (!(db && db->HasRecord(element.msgId))) {
        ReceivedPlace place = PlaceHistoryPicture(GetUserDataPath(), element.fileUrl);
        picture_path = place.path;
        nbase::Trace("history picture -> " + picture_path.u8string());
        pictures.push_back(std::move(place));
      }
    }
    RecordRow row = HistoryRecord(element, agent, picture_path);
    // The record's own sender: looking up another id would add one copy of
    // this contact per element.
    if (!FindSession(nbase::UTF8ToUTF16(row.fromId))) {
      SessionInfo sender;
      SaveSenderContact(nbase::UTF8ToUTF16(row.fromId), element.content, sender);
    }
    rows.push_back(std::move(row));
  }
  // The customer's messages since the agent's last are kept read, as every
  // message of a history is, until live copies of them come, which count
  // them unread; a record stored already stays as it is.
  MarkAwaitingLiveCopies(rows);
  // One transaction: the service still holds the conversation if it is
  // lost, and assigns the customer again while no receipt says the history
  // is kept. Stored before its pictures arrive, so that no text behind it
  // waits for them; they download on the receive road.
  const std::vector<RecordInsert> stored =
      db ? db->InsertRecords(rows) : std::vector<RecordInsert>(rows.size(), RecordInsert::kFailed);
  if (std::find(stored.begin(), stored.end(), RecordInsert::kFailed) != stored.end()) {
    RecordNotKept(msg_id);
  } else if (std::find(stored.begin(), stored.end(), RecordInsert::kInserted) != stored.end()) {
    // A task of its own, never inside a burst's batch: the history is kept.
    StoreWrote();
  }
  FetchHistoryPictures(pictures);
  if (SessionInfo* session = FindSession(customer_id)) {
    if (db) db->UpdateContact(customer_id, L"isTwoWay", 1);
    session->isTwoWay = 1;
    // Assigned again while its chat is open: the agent writes at once.
    if (GetOpenSessionId() == customer_id) LockOpenChat(false);
    ShowNewestOfHistory(session, rows);
  }
  // It does not leave when a record of the history was not kept.
  SendMsgReceipt(msg_id);
  FinishReceivedText();
}

void MainWnd::ShowNewestOfHistory(SessionInfo* session, const std::vector<RecordRow>& rows) {
  // Messages that came before the assignment may be newer than the
  // service's last line: the rows show the newest of the history and the
  // store, the later one of a tie.
  const RecordRow* newest = nullptr;
  for (const RecordRow& row : rows) {
    if (!newest || row.timeStamp >= newest->timeStamp) newest = &row;
  }
  RecordRow stored;
  UserDateDB* db = AppContext::Instance().userDateDB;
  if (db && db->SelectLastData(*session, stored) == 0 && !stored.MsgId.empty() &&
      (!newest || stored.timeStamp > newest->timeStamp)) {
    newest = &stored;
  }
  if (!newest) {
    session->preview.clear();
    UpdateSessionItems(session);
  } else if (session->shownTime != 0 && session->shownTime >= newest->timeStamp) {
    // The rows show that message already, as it came.
    UpdateSessionItems(session, session->shownTime);
  } else {
    // The kind names it, as on every other row: never its stored content
    // (a picture's would be its local path).
    session->preview = StoredRecordPreview(newest->msgType, nbase::UTF8ToUTF16(newest->content));
    UpdateSessionItems(session, newest->timeStamp);
  }
  // Faces show as their tags, as in every other preview.
  UpdateSessionPreview(*session);
}

void MainWnd::FetchHistoryPictures(const std::vector<ReceivedPlace>& pictures) {
  Pipeline& pipe = Pipe();
  for (const ReceivedPlace& picture : pictures) {
    std::error_code error;
    if (picture.path.empty() || std::filesystem::is_regular_file(picture.path, error)) continue;
    // None when a download of this address runs already.
    std::shared_ptr<DownloadClaim> claim = DownloadClaim::Take(picture.path);
    if (!claim) continue;
    RunOnRoad<bool>(
        pipe.receive_road, *this, &pipe.pending,
        [claim, url = picture.url, cancel = pipe.receive_road.CancelFlag()] {
          return claim->Fetch(url, DownloadUse::kPicture, cancel);
        },
        [](bool fetched) {
          if (!fetched) QLOG_WAR(kLogSource, L"a history picture was not downloaded");
        });
  }
}

void MainWnd::RequestUserOrders(const std::wstring& session_id) {
  Pipeline& pipe = Pipe();
  pipe.orders_for = session_id;
  SetOpenOrders({});
  const UserInfo* agent = AppContext::Instance().userInfo;
  auto client = ClientOnRoad(pipe.fetch_road);
  const std::string customer = nbase::UTF16ToUTF8(session_id);
  const std::string store = agent ? nbase::UTF16ToUTF8(agent->storeId) : std::string();
  RunOnRoad<std::vector<UserOrder>>(
      pipe.fetch_road, *this, &pipe.pending,
      [client, customer, store] { return ReadUserOrders(client->GetUserOrders(customer, store)); },
      [this, session_id](std::vector<UserOrder> orders) {
        // The agent may have opened another chat meanwhile: these orders
        // are not its.
        if (Pipe().orders_for != session_id || GetOpenSessionId() != session_id) return;
        FillOrderPanel(orders);
      });
}

void MainWnd::FillOrderPanel(const std::vector<UserOrder>& orders) {
  std::vector<OrderRecord> records;
  const std::string nickname = AgentNickname();
  const std::string avatar = AgentAvatar();
  for (const UserOrder& order : orders) {
    OrderRecord record;
    for (const OrderGoodsLine& line : order.goods) {
      GoodsRecord goods;
      goods.images = line.images;
      goods.title = line.title;
      goods.params = line.params;
      goods.marketPrice = line.marketPrice;
      goods.couponAmount = line.couponAmount;
      if (record.goods.empty()) record.firstGoods = goods;
      record.goods.push_back(goods);
    }
    record.orderNo = order.orderNo;
    record.orderAmount = order.orderAmount;
    record.addDate = order.addDate;
    record.payDate = order.payDate;
    record.cardJson = OrderCardJson(order, nickname, avatar);
    record.statusText = OrderStatus(order.orderStatus);
    // A row per list the order belongs to; every order is in the first.
    std::vector<ListBox*> lists = {controls_.list_all_order};
    switch (order.orderStatus) {
      case 1: lists.push_back(controls_.list_unpid_order); break;
      case 3: lists.push_back(controls_.list_unshipped_order); break;
      case 5:
      case 8: lists.push_back(controls_.list_refund_order); break;
      default: break;
    }
    for (ListBox* list : lists) {
      if (!list) continue;
      auto* row = new OrderListItemUI;
      list->Add(row);
      row->SetOrder(record.goods, record);
    }
    records.push_back(std::move(record));
  }
  SetOpenOrders(std::move(records));
}

}  // namespace ui
