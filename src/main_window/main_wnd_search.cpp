// The three search boxes (sessions, orders, goods), the focus handler that
// puts the boxes of other areas at rest, and the session search.

#include <set>
#include <string>

#include "framework/base/trace.h"
#include "main_window/main_wnd.h"
#include "main_window/search_list_list_item_ui.h"
#include "main_window/session_search.h"
#include "tools/goods_search.h"

namespace ui {

namespace {

// The text each box shows at rest. The resets put it back, and SearchSessions passes the session
// one to IsSearchText along with what was typed.
constexpr wchar_t kSessionPlaceholder[] = L"搜索";
constexpr wchar_t kOrderPlaceholder[] = L"搜索订单编号";
constexpr wchar_t kGoodsPlaceholder[] = L"搜索商品信息";
// Notify treats any control with this data id like the session area in GroupB, whatever its name.
constexpr wchar_t kContactRowDataId[] = L"contactList";

using Names = std::set<std::wstring>;

// Focus here puts all three boxes at rest.
const Names& GroupA() {
  // Control names, matched in Notify against GetName(). The static local is built on the first
  // call and shared after that.
  static const Names names = {
      L"setfocus",    L"btn_name",      L"minbtn",        L"maxbtn",
      L"restorebtn",  L"closebtna",     L"coustom_head",  L"coustom_info_name",
      L"header_panel", L"searchTable",  L"commodity_info", L"trading_order",
      L"customer_info", L"info_list_tabbox", L"msg_text", L"msg_image",
      L"msg_order",   L"msg_time",      L"text",          L"msg_bubble",
      L"msg_line",    L"msg_header_button", L"BubbleBox", L"status_reload",
      L"sender_name", L"msg_setfocus",  L"status",        L"msg_audio",
      L"bubble_file", L"tupian",        L"zel_logo",      L"bk_label",
      L"msg_video",   L"portrait",      L"to_do_ment",    L"to_do_list",
      L"create_to_do_item"};
  return names;
}

// The session area: orders and goods at rest.
const Names& GroupB() {
  static const Names names = {L"user_search_list", L"tourist_list",      L"user_list",
                              L"user_list_item",   L"tourist_list_item", L"all_order_list",
                              L"unpid_order_list", L"unshipped_order_list", L"refund_order_list"};
  return names;
}

// The order area: sessions and goods at rest.
const Names& GroupC() {
  static const Names names = {
      L"order_search_in", L"item",       L"send_order",  L"btn_expand",   L"order_search_table",
      L"order_list_tabbox", L"order_item", L"order_status", L"order_time", L"good_list_container",
      L"expand",          L"o_no",       L"order_no",    L"p_time",       L"payment_time",
      L"p_age",           L"postage",    L"o_amout",     L"order_amount", L"o_a"};
  return names;
}

// The goods area: sessions and orders at rest.
const Names& GroupD() {
  static const Names names = {
      L"all_good_search_in", L"all_good_list", L"g_focus",      L"publish_date",  L"goods",
      L"good_name",          L"carousel",      L"indicator_box", L"send_goods",   L"m_price",
      L"market_price",       L"s_price",       L"supply_price", L"g_type",        L"good_type",
      L"i_manager",          L"inventory_manager", L"si_price", L"single_price",  L"o_price",
      L"offical_price",      L"s_sta",         L"i_amout",      L"inventory_amount"};
  return names;
}

// The input tools: everything at rest and the typing goes on in the input box.
const Names& GroupE() {
  static const Names names = {L"btn_face",  L"btn_image",           L"btn_capture", L"btn_video",
                              L"btn_msg_record", L"btn_automatic_reply", L"btn_switch", L"input_edit",
                              L"enter",     L"entera",              L"enterb",      L"editLabel",
                              L"btn_send"};
  return names;
}

// A null control is skipped, so every reset below still runs when a control is missing from the
// layout.
void Show(Control* control, bool visible) {
  if (control) control->SetVisible(visible);
}

void SetBoxText(RichEdit* box, const std::wstring& text) {
  if (box) box->SetText(text);
}

// The session area shows the search results in place of the session lists
// and their tabs, or the lists.
void ShowSessionResults(const MainWndControls& controls, bool results) {
  // A single flag drives both sides: true shows searchList and hides the tabs and connect_list,
  // and false does the reverse. The two views can therefore never be visible together.
  Show(controls.searchList, results);
  Show(controls.user_list_tabbox, !results);
  Show(controls.connect_list, !results);
}

}  // namespace

// Only the session box reacts to typing. The order and goods boxes react only to focus, and each
// clear button resets its own area. Each handler is wrapped through ToWeakCallback rather than
// bound directly.
void MainWnd::BindSearchBoxes() {
  auto weak = [this](bool (MainWnd::*handler)(EventArgs*)) {
    return ToWeakCallback([this, handler](EventArgs* args) { return (this->*handler)(args); });
  };
  if (controls_.user_search_list) {
    controls_.user_search_list->AttachTextChange(weak(&MainWnd::SearchSessions));
    controls_.user_search_list->AttachSetFocus(weak(&MainWnd::OnSessionSearchFocus));
  }
  if (controls_.order_search_in) controls_.order_search_in->AttachSetFocus(weak(&MainWnd::OnOrderSearchFocus));
  if (controls_.all_good_search_in) {
    controls_.all_good_search_in->AttachSetFocus(weak(&MainWnd::OnGoodsSearchFocus));
  }
  if (controls_.user_search_clean) controls_.user_search_clean->AttachClick(weak(&MainWnd::ResetSessionSearch));
  if (controls_.order_search_clean) controls_.order_search_clean->AttachClick(weak(&MainWnd::ResetOrderSearch));
  if (controls_.all_good_search_clean) {
    controls_.all_good_search_clean->AttachClick(weak(&MainWnd::ResetGoodsSearch));
  }
}

// Also drops the result rows and their focus and restores the box's resting colour. Returns true,
// like every handler here.
bool MainWnd::ResetSessionSearch(EventArgs*) {
  if (controls_.searchList) {
    controls_.searchList->RemoveAll();
    controls_.searchList->SetVisible(false);
    controls_.searchList->SetNoFocus();
  }
  SetBoxText(controls_.user_search_list, kSessionPlaceholder);
  if (controls_.user_search_list) controls_.user_search_list->SetTextColor(L"text_color");
  Show(controls_.user_search_clean, false);
  ShowSessionResults(controls_, false);
  return true;
}

// Only the view changes: the order result list keeps its rows while hidden.
bool MainWnd::ResetOrderSearch(EventArgs*) {
  Show(controls_.order_list_tabbox, true);
  Show(controls_.order_search_list, false);
  SetBoxText(controls_.order_search_in, kOrderPlaceholder);
  Show(controls_.order_search_clean, false);
  return true;
}

bool MainWnd::ResetGoodsSearch(EventArgs*) {
  Show(controls_.all_good_list, true);
  Show(controls_.all_good_search_list, false);
  SetBoxText(controls_.all_good_search_in, kGoodsPlaceholder);
  Show(controls_.all_good_search_clean, false);
  return true;
}

// The reset for GroupE. After all three boxes are reset, the keyboard focus goes back to the input
// box.
bool MainWnd::ResetAllSearches(EventArgs*) {
  // The session box keeps its colour and the result list its focus flag here.
  if (controls_.searchList) {
    controls_.searchList->RemoveAll();
    controls_.searchList->SetVisible(false);
  }
  SetBoxText(controls_.user_search_list, kSessionPlaceholder);
  Show(controls_.user_search_clean, false);
  ShowSessionResults(controls_, false);
  Show(controls_.all_good_list, true);
  Show(controls_.all_good_search_list, false);
  SetBoxText(controls_.all_good_search_in, kGoodsPlaceholder);
  Show(controls_.all_good_search_clean, false);
  Show(controls_.order_list_tabbox, true);
  Show(controls_.order_search_list, false);
  SetBoxText(controls_.order_search_in, kOrderPlaceholder);
  Show(controls_.order_search_clean, false);
  if (controls_.input_edit) SetFocus(controls_.input_edit);
  return true;
}

// The placeholder is cleared so typing starts from an empty box. The order area is put at rest,
// but the goods area keeps its state.
bool MainWnd::OnSessionSearchFocus(EventArgs* args) {
  // The session lists and their tabs stay in view until there is text to
  // search (SearchSessions): an agent who clicked into the box still sees
  // the sessions and what arrives meanwhile.
  SetBoxText(controls_.user_search_list, L"");
  if (controls_.user_search_list) SetFocus(controls_.user_search_list);
  Show(controls_.user_search_clean, true);
  return ResetOrderSearch(args);
}

// The order tabs give way to the result list as soon as the box gets focus. This differs from the
// session box, which waits for text. The session area is then put at rest.
bool MainWnd::OnOrderSearchFocus(EventArgs* args) {
  if (controls_.order_list_tabbox && controls_.order_list_tabbox->IsVisible()) {
    controls_.order_list_tabbox->SetVisible(false);
  }
  Show(controls_.order_search_list, true);
  SetBoxText(controls_.order_search_in, L"");
  if (controls_.order_search_in) SetFocus(controls_.order_search_in);
  Show(controls_.order_search_clean, true);
  return ResetSessionSearch(args);
}

// Same pattern as the order box: the goods list is hidden, the results are shown, and the session
// area is put at rest. The order area keeps its state.
bool MainWnd::OnGoodsSearchFocus(EventArgs* args) {
  if (controls_.all_good_list && controls_.all_good_list->IsVisible()) controls_.all_good_list->SetVisible(false);
  Show(controls_.all_good_search_list, true);
  SetBoxText(controls_.all_good_search_in, L"");
  if (controls_.all_good_search_in) SetFocus(controls_.all_good_search_in);
  Show(controls_.all_good_search_clean, true);
  return ResetSessionSearch(args);
}

// Runs for every notified control, not just the search boxes. The data id is recorded before any
// matching, so a control outside every group still updates it. Example: a click on "order_item"
// (GroupC) resets the session and goods boxes and leaves the order search open.
bool MainWnd::Notify(EventArgs* args) {
  if (!args || !args->pSender) return true;
  Control* control = args->pSender;
  const std::wstring name = control->GetName();
  const std::wstring data_id = control->GetDataID();
  nbase::Trace(L"\nGetName->" + name + L"\nGetDataID->" + data_id);
  last_focused_data_id_ = data_id;
  // GroupA is checked on its own, so its reset runs in addition to the chain below.
  if (GroupA().count(name)) {
    ResetSessionSearch(args);
    ResetOrderSearch(args);
    ResetGoodsSearch(args);
  }
  // Only the first matching branch runs. A control carrying the contact-row data id counts as the
  // session area even when its name is in no set.
  if (GroupB().count(name) || data_id == kContactRowDataId) {
    ResetOrderSearch(args);
    ResetGoodsSearch(args);
  } else if (GroupC().count(name)) {
    ResetSessionSearch(args);
    ResetGoodsSearch(args);
  } else if (GroupD().count(name)) {
    ResetSessionSearch(args);
    ResetOrderSearch(args);
  }
  // GroupE resets everything and moves focus to the input box.
  if (GroupE().count(name)) ResetAllSearches(args);
  return true;
}

// The result list is rebuilt from scratch on every text change. IsSearchText decides whether the
// results or the lists are shown, and a row is added for each hit of SearchSessionIndex.
bool MainWnd::SearchSessions(EventArgs*) {
  ListBox* results = controls_.searchList;
  if (!results || !controls_.user_search_list) return true;
  const std::wstring typed = controls_.user_search_list->GetText();
  results->RemoveAll();
  ShowSessionResults(controls_, IsSearchText(typed, kSessionPlaceholder));
  for (SessionSearchHit& hit : SearchSessionIndex(GetSearchEntries(), typed)) {
    // Each row is created here and handed to results->Add. It is not deleted in this file.
    auto* row = new SearchListListItemUI;
    row->InitFromSearchEntry(std::move(hit.entry), hit.kind);
    results->Add(row);
  }
  return true;
}

}  // namespace ui
