/*
 * An all-sessions row built from the same template as the chat rows, with false keeping the
 * template's own preview text.
 */
#include "main_window/all_chat_list_item_ui.h"

#include "main_window/session_row.h"

namespace ui {

AllChatListItemUI::AllChatListItemUI() { BuildRowTemplate(this, L"res\\contactListItem.xml"); }

void AllChatListItemUI::InitFromSession(SessionInfo session) { FillSessionRow(this, session, false); }

}  // namespace ui
