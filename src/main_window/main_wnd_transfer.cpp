// Handing the open customer to another agent of the shop: the list of the
// shop's online agents under btn_switch, and the hand-over itself, whose
// local steps wait for the service to take it.

#include <memory>

#include "connection/http_client.h"
#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_wnd.h"
#include "main_window/session_list.h"
#include "tools/switch_list_item_ui.h"
#include "tools/tools_road.h"
#include "tools/transfer_reply.h"

namespace ui {

namespace {

constexpr const char* kLogSource = "main_wnd_transfer";
constexpr const wchar_t* kTipCaption = L"提示";

}  // namespace

bool MainWnd::IsHandedOver(const std::wstring& customer_id) {
  UserDateDB* db = AppContext::Instance().userDateDB;
  // A customer without a contact row is still the agent's, as the session
  // switch takes it.
  int two_way = 1;
  if (db) db->GetIsTwoWay(customer_id, two_way);
  return two_way == 0;
}

void MainWnd::LoadTransferAgents() {
  ListBox* list = controls_.switch_list_item;
  if (!list) return;
  list->RemoveAll();
  list->SetVisible(true);
  // Only the answer to the latest click fills the list: each one adds rows.
  const int request = ++agent_list_request_;
  auto client = std::make_shared<HttpClient>();
  client->SetCancel(ToolsRoadsCancel());
  PostToolsWork<std::wstring>(
      ToolsRoad::kService, [client] { return client->GetWithToken(HttpClient::kAgentListTarget); },
      ToWeakCallback([this, request](std::wstring reply) {
        if (request == agent_list_request_) ShowTransferAgents(reply);
      }));
}

void MainWnd::ShowTransferAgents(const std::wstring& reply) {
  ListBox* list = controls_.switch_list_item;
  std::vector<ListedAgent> agents;
  // Another code or an unreadable reply leaves the list shown and empty.
  if (!list || !ReadAgentList(reply, &agents)) return;
  const UserInfo* self = AppContext::Instance().userInfo;
  for (const ListedAgent& listed : agents) {
    TransferAgent agent;
    agent.userId = nbase::UTF8ToUTF16(listed.userId);
    agent.nickName = nbase::UTF8ToUTF16(listed.nickName);
    // The signed-in agent is never offered.
    if (self && agent.userId == self->userId) continue;
    if (!listed.avatar.empty()) {
      // The sessions' head-picture rule: the cached copy when it is there,
      // fetched for the next time when it is not.
      SessionInfo holder;
      holder.Id = agent.userId;
      GetHeadImageFile(listed.avatar, &holder);
      agent.avatarPath = holder.headPath;
    }
    auto* row = new SwitchListItemUI;
    row->SetAgent(agent);
    list->Add(row);
    row->AttachSelect(ToWeakCallback([this](EventArgs* args) { return OnTransferAgentClick(args); }));
  }
}

bool MainWnd::OnTransferAgentClick(EventArgs* args) {
  if (controls_.switch_list_item) controls_.switch_list_item->SetVisible(false);
  // Without an open chat there is nobody to hand over.
  if (!selected_row_ || !args || !args->pSender) return true;
  const std::wstring customer_id = selected_row_->GetName();
  const std::string customer = nbase::UTF16ToUTF8(customer_id);
  const std::string agent = nbase::UTF16ToUTF8(args->pSender->GetName());
  auto client = std::make_shared<HttpClient>();
  client->SetCancel(ToolsRoadsCancel());
  PostToolsWork<std::wstring>(
      ToolsRoad::kService, [client, customer, agent] { return client->KfSwitch(customer, agent); },
      ToWeakCallback([this, customer_id](std::wstring reply) { FinishTransfer(customer_id, reply); }));
  return true;
}

void MainWnd::FinishTransfer(const std::wstring& customer_id, const std::wstring& reply) {
  std::wstring refusal;
  if (!ReadSwitchReply(reply, &refusal)) {
    // The customer stays with this agent, row and flags as they were.
    // The service's reason stays until the agent closes it.
    Tell(refusal.c_str(), kTipCaption, MB_ICONWARNING);
    return;
  }
  QLOG_APP(kLogSource, L"customer {0} handed over") << customer_id;
  // The store first: sends of this customer still queued see the hand-over.
  if (UserDateDB* db = AppContext::Instance().userDateDB) {
    db->UpdateContact(customer_id, L"isTwoWay", 0);
    db->UpdateContact(customer_id, L"IsChat", 0);
  }
  // The answer acts on the customer it was asked for: the agent may have
  // opened another chat meanwhile, which stays as it is.
  const bool open = GetOpenSessionId() == customer_id;
  ListBox* tourists = controls_.tourist_list_item;
  ListContainerElement* row = SessionList::FindRow(tourists, customer_id);
  if (open) {
    if (row && row == selected_row_ && controls_.chat_news_List) controls_.chat_news_List->RemoveAll();
    CloseHandedOverChat();
  }
  if (row) {
    // Nothing may keep pointing at a row that goes.
    if (row == selected_row_) selected_row_ = nullptr;
    if (row == previous_row_) previous_row_ = nullptr;
    if (row == dbl_click_control_) dbl_click_control_ = nullptr;
    tourists->Remove(row);
  }
}

void MainWnd::CloseHandedOverChat() {
  SaveBoxAsDraft(dynamic_cast<ListContainerElement*>(selected_row_));
  if (RichEdit* input = controls_.input_edit) {
    input->SetText(L"");
    input->SetEnabled(false);
  }
  // The open row goes unselected: the box's draft was saved just now.
  if (auto* open = dynamic_cast<ListContainerElement*>(selected_row_)) open->Selected(false, false);
  selected_row_ = nullptr;
  previous_row_ = nullptr;
  if (controls_.chatLabel) controls_.chatLabel->SetVisible(false);
  if (controls_.chat_label) controls_.chat_label->SetVisible(false);
  if (controls_.bk_label) controls_.bk_label->SetVisible(true);
}

}  // namespace ui
