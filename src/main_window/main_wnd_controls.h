#pragma once
// The main window's controls, found by name once when the window starts.

#include <string>
#include <vector>

#include "framework/ui/button.h"
#include "framework/ui/label.h"
#include "framework/ui/list_box.h"
#include "framework/ui/option.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/tab_box.h"

namespace ui {

class Window;

struct MainWndControls {
  // The right panel.
  Button* customer_info = nullptr;
  Button* trading_order = nullptr;
  Button* commodity_info = nullptr;
  Control* customer_list = nullptr;
  Control* trading_list = nullptr;
  Control* commodity_list = nullptr;
  TabBox* info_list_tabbox = nullptr;
  TabBox* user_list_tabbox = nullptr;
  TabBox* order_list_tabbox = nullptr;

  // The agent and the chat's frame.
  Control* portrait = nullptr;
  Control* head_image_mask = nullptr;
  Label* groupNotice = nullptr;
  Label* web_loding = nullptr;
  Button* btn_name = nullptr;

  // The input area's tools.
  Option* btn_face = nullptr;
  Button* btn_switch = nullptr;
  Button* btn_image = nullptr;
  Button* btn_capture = nullptr;
  Button* btn_video = nullptr;
  Button* btn_automatic_reply = nullptr;
  RichEdit* input_edit = nullptr;

  // Session lists and the chat.
  ListBox* switch_list_item = nullptr;
  ListBox* user_list_item = nullptr;     // every session
  ListBox* tourist_list_item = nullptr;  // the sessions being chatted with
  Control* connect_list = nullptr;
  ListBox* chat_news_List = nullptr;
  Control* editLabel = nullptr;
  Control* chatLabel = nullptr;
  Control* chat_label = nullptr;
  Control* bk_label = nullptr;
  Button* user_list = nullptr;
  Button* tourist_list = nullptr;

  // Search boxes and their result lists.
  Button* user_search_clean = nullptr;
  RichEdit* user_search_list = nullptr;
  ListBox* searchList = nullptr;
  ListBox* order_search_list = nullptr;
  RichEdit* order_search_in = nullptr;
  Button* order_search_clean = nullptr;
  RichEdit* all_good_search_in = nullptr;
  Button* all_good_search_clean = nullptr;

  // Orders, goods and to-do items.
  ListBox* list_all_order = nullptr;
  ListBox* list_unpid_order = nullptr;
  ListBox* list_unshipped_order = nullptr;
  ListBox* list_refund_order = nullptr;
  Button* all_order_list = nullptr;
  Button* unpid_order_list = nullptr;
  Button* unshipped_order_list = nullptr;
  Button* refund_order_list = nullptr;
  ListBox* all_good_search_list = nullptr;
  ListBox* all_good_list = nullptr;
  ListBox* to_do_list = nullptr;
  Label* to_do_tip = nullptr;

  // Finds every control in the window; returns the names the skin lacks or
  // holds with another kind of control (their pointers stay empty).
  std::vector<std::wstring> FindAll(Window& window);
};

}  // namespace ui
