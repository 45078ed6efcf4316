/*
 * A chat-sessions row built from the shared contact row template, with true filling in the preview
 * as well.
 */
#include "main_window/contact_list_item_ui.h"

#include "main_window/session_row.h"

namespace ui {

ContactListItemUI::ContactListItemUI() { BuildRowTemplate(this, L"res\\contactListItem.xml"); }

void ContactListItemUI::InitFromSession(SessionInfo session) { FillSessionRow(this, session, true); }

}  // namespace ui
