#pragma once
// The client's process-wide slots and the service addresses. All of it is
// touched on the user-interface thread only, except where the owning class
// says otherwise (the user database serialises its own statements).

#include <functional>
#include <string>

#include "core/app_info.h"
#include "core/user_info.h"

namespace ui {
class LoginForm;
class MainWnd;
class WebsocketClient;
class UserDateDB;
}  // namespace ui
class PinyinTable;

struct AppContext {
  // Every slot starts empty; each is written by the code that owns it.
  ui::LoginForm* loginForm = nullptr;
  // Sequence number of the next session row; the session list takes the
  // value and adds one.
  int sessionItemCounter = 0;
  ui::MainWnd* mainWnd = nullptr;
  ui::WebsocketClient* websocketClient = nullptr;
  AppInfo* appInfo = nullptr;
  UserInfo* userInfo = nullptr;
  ui::UserDateDB* userDateDB = nullptr;
  PinyinTable* pinyinTable = nullptr;
  // Opens the signed-in agent's main window; set by the program, which
  // knows the window (the sign-in must not depend on it). Empty: no window.
  std::function<ui::MainWnd*()> openMainWnd;

  static AppContext& Instance();
};

// Host name of the service: the REST calls, the chat websocket and media.
// Holds a default until the login window calls SetServerHost.
extern std::string serviceHost;
// Prefix of relative media addresses: "https://" + host + [":" + media
// port] + "/lumora".
extern std::string baseUrl;

// Sets serviceHost and rebuilds baseUrl, with the media port of the
// service settings when one is set. Called before any request is made.
void SetServerHost(const std::string& host);
