#pragma once
// What the agent tools' windows share: how an opener shows them, the
// phrase lists' scroll bar, and the notice of a failure.

#include <initializer_list>
#include <string>

#include "framework/ui/event_args.h"
#include "framework/ui/win_defs.h"

namespace ui {

class Control;
class ListContainerElement;
class ScrollableBox;
class WindowImplBase;

// Window styles the openers give.
// A visible overlapped window: caption, system menu, sizing frame,
// minimise and maximise boxes.
constexpr DWORD kToolWindowStyle = 0x10CF0000;
// A raised edge.
constexpr DWORD kToolWindowExStyle = 0x100;
// A visible pop-up dialog with caption and system menu, clipping its
// siblings and children.
constexpr DWORD kEditDialogStyle = 0x96C80000;
constexpr DWORD kEditDialogExStyle = 0;

// Creates the window owned by owner, centres it on the owner and shows it;
// fake_modal disables the owner until the window closes. False (the kit
// frees the window) when it could not be made.
bool OpenToolWindow(WindowImplBase* wnd, HWND owner, const std::wstring& title, DWORD style, DWORD ex_style,
                    bool fake_modal);

// The thin bar of the phrase lists: Thumb2 thumbs, at least 32 pixels of
// thumb on a bar 5 wide, both scaled with the display.
void StylePhraseScrollBar(ScrollableBox* list);

// The nearest list row that holds the control (the control itself counts).
ListContainerElement* RowOf(Control* control);

// A pop-up menu from the menu skin at the mouse pointer; on_item gets the
// clicks of the named items, which are made visible.
void ShowItemMenu(HWND owner, const std::wstring& skin_file, std::initializer_list<const wchar_t*> items,
                  const EventCallback& on_item);

// A notice over the window that something was not done.
void ShowToolNotice(HWND owner, const std::wstring& text);

// Click, focus and step traces of the tools: "\nname:<name>   ID:<data id>".
void TraceClick(const Control* control);

}  // namespace ui
