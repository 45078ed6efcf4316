#pragma once
// What the agent tools ask of the main window, and nothing more: the tool
// windows never include the main window's header. The main window
// implements it; a tool window keeps the main window's handle and finds the
// host again through it, so a main window that has gone is noticed rather
// than called.

#include <string>

#include "framework/ui/win_defs.h"

namespace ui {

class RichEdit;

class ToolsHost {
 public:
  virtual ~ToolsHost() = default;

  // The live host behind a window handle; null for a stale handle or a
  // window that is no host.
  static ToolsHost* FromHandle(HWND hwnd);

  // Sends the text (UTF-8) as a text message to the open chat; nothing is
  // sent when no chat is open.
  virtual void SendTextToOpenChat(const std::string& utf8) = 0;
  // The chat's input box; null when the window has none.
  virtual RichEdit* GetChatInputBox() = 0;
  // The id of the customer whose chat is open; empty when none is.
  virtual std::wstring GetOpenChatCustomerId() const = 0;
  // Rebuilds the to-do list of the open chat after an item changed.
  virtual void RefreshToDoList() = 0;
  // Shows a picked presence on the window's state button.
  virtual void SetOnlineState(int code) = 0;
};

}  // namespace ui
