/*
 * Fills each pointer field of MainWndControls by looking its control up by name in the given
 * window and checking that it has the field's type. Every lookup runs, even after a miss, so the
 * returned list names every control that could not be used. A name the window lacks and a name
 * held by a different kind of control end the same way: the field stays null and the name is
 * listed.
 */
#include "main_window/main_wnd_controls.h"

#include "framework/ui/window.h"

namespace ui {

namespace {

// T comes from the field's declared pointer type, so the dynamic_cast checks the field's kind;
// e.g. a Label found under "btn_face" fails the cast to Option and counts as missing.
template <typename T>
void Find(Window& window, const wchar_t* name, T*& out, std::vector<std::wstring>& missing) {
  // out is overwritten on every call, so calling FindAll again resets each field, to null for
  // names no longer found.
  out = dynamic_cast<T*>(window.FindControl(name));
  if (!out) missing.push_back(name);
}

}  // namespace

// Names are returned in the order of the lookups below; an empty vector means every field was set.
std::vector<std::wstring> MainWndControls::FindAll(Window& window) {
  std::vector<std::wstring> missing;
  Find(window, L"customer_info", customer_info, missing);
  Find(window, L"trading_order", trading_order, missing);
  Find(window, L"commodity_info", commodity_info, missing);
  Find(window, L"customer_list", customer_list, missing);
  Find(window, L"trading_list", trading_list, missing);
  Find(window, L"commodity_list", commodity_list, missing);
  Find(window, L"info_list_tabbox", info_list_tabbox, missing);
  Find(window, L"user_list_tabbox", user_list_tabbox, missing);
  Find(window, L"order_list_tabbox", order_list_tabbox, missing);
  Find(window, L"portrait", portrait, missing);
  Find(window, L"head_image_mask", head_image_mask, missing);
  Find(window, L"groupNotice", groupNotice, missing);

  Find(window, L"web_loding", web_loding, missing);
  Find(window, L"btn_name", btn_name, missing);

  Find(window, L"btn_face", btn_face, missing);
  Find(window, L"btn_switch", btn_switch, missing);
  Find(window, L"btn_image", btn_image, missing);
  Find(window, L"btn_capture", btn_capture, missing);
  Find(window, L"btn_video", btn_video, missing);
  Find(window, L"btn_automatic_reply", btn_automatic_reply, missing);
  Find(window, L"input_edit", input_edit, missing);

  Find(window, L"switch_list_item", switch_list_item, missing);
  Find(window, L"user_list_item", user_list_item, missing);
  Find(window, L"tourist_list_item", tourist_list_item, missing);
  Find(window, L"connect_list", connect_list, missing);
  Find(window, L"chat_news_List", chat_news_List, missing);
  Find(window, L"editLabel", editLabel, missing);
  Find(window, L"chatLabel", chatLabel, missing);
  Find(window, L"chat_label", chat_label, missing);
  Find(window, L"bk_label", bk_label, missing);
  Find(window, L"user_list", user_list, missing);
  Find(window, L"tourist_list", tourist_list, missing);

  Find(window, L"user_search_clean", user_search_clean, missing);
  Find(window, L"user_search_list", user_search_list, missing);
  Find(window, L"searchList", searchList, missing);
  Find(window, L"order_search_list", order_search_list, missing);
  Find(window, L"order_search_in", order_search_in, missing);
  Find(window, L"order_search_clean", order_search_clean, missing);
  Find(window, L"all_good_search_in", all_good_search_in, missing);
  Find(window, L"all_good_search_clean", all_good_search_clean, missing);

  Find(window, L"list_all_order", list_all_order, missing);
  Find(window, L"list_unpid_order", list_unpid_order, missing);
  Find(window, L"list_unshipped_order", list_unshipped_order, missing);
  Find(window, L"list_refund_order", list_refund_order, missing);
  Find(window, L"all_order_list", all_order_list, missing);
  Find(window, L"unpid_order_list", unpid_order_list, missing);
  Find(window, L"unshipped_order_list", unshipped_order_list, missing);
  Find(window, L"refund_order_list", refund_order_list, missing);
  Find(window, L"all_good_search_list", all_good_search_list, missing);
  Find(window, L"all_good_list", all_good_list, missing);
  Find(window, L"to_do_list", to_do_list, missing);
  Find(window, L"to_do_tip", to_do_tip, missing);
  // The caller chooses what to do with a non-empty list; nothing here aborts early or logs.
  return missing;
}

}  // namespace ui
