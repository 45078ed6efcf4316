/*
 * Helpers for the goods and order tool tests, which run against the local service host.
 * PeerAgentTest starts the kit in a private home, starts the host, points the service settings and
 * server host at it, signs kefu01 in through HttpClient and then empties the account's Order
 * folder, so each test begins with no cached pictures. WaitForTools runs the UI loop until
 * ToolsRoadsBusy() is false. TearDown calls it before stopping the host, so that late replies
 * still reach this test's service. ScopedCommaDecimalLocale compiles a German locale once per
 * process and switches LC_NUMERIC for a scope.
 */
#include "tools/goods_test_util.h"

#include <clocale>
#include <cstdlib>
#include <system_error>

#include "connection/http_client.h"
#include "core/app_context.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "framework/ui/private_kit_test_util.h"
#include "framework/ui/test_driver.h"
#include "platform/process.h"
#include "tools/tools_road.h"

namespace goods_test {

// Returns RunUntil's result, so false means the limit ran out while a road was still busy.
bool WaitForTools(std::chrono::milliseconds limit) {
  return ui::TestDriver::RunUntil([] { return !ToolsRoadsBusy(); }, limit);
}

std::size_t CountMediaRequests(peer::PeerHost& peer, const std::string& suffix) {
  std::size_t count = 0;
  for (const auto& request : peer.state().Requests()) {
    // Non-media requests are skipped, and so are paths shorter than the suffix. That keeps the
    // start position passed to compare from wrapping around: a 6-byte path against the 9-byte
    // "/g1_1.png" is skipped.
    if (!request.media || request.path.size() < suffix.size()) continue;
    if (request.path.compare(request.path.size() - suffix.size(), suffix.size(), suffix) == 0) ++count;
  }
  return count;
}

RowsWindow::RowsWindow(int width, int height) {
  Create(nullptr, L"rows", 0, 0, true, ui::UiRect(0, 0, width, height));
  // The controls are created with new and handed to the root. The window deletes itself in
  // OnFinalMessage, so it must itself be made with new.
  auto* root = new ui::VBox;
  root->SetBkColor(L"bk_panel");
  root->SetPadding(ui::UiRect(12, 12, 12, 12));
  list = new ui::ListBox;
  list->SetName(L"rows");
  root->Add(list);
  AttachRoot(root);
  ShowWindow(true, false);
}

namespace {

// The folder holding the compiled locale; empty when it could not be made.
const std::string& CommaLocaleFolder() {
  // A static local, so localedef runs at most once per process. mkdtemp fills in the X characters
  // in place; when it fails, every later scope is inactive.
  static const std::string folder = [] {
    std::string templ = "/tmp/orv_locale_XXXXXX";
    if (!mkdtemp(templ.data())) return std::string();
    platform::ProcessResult made = platform::RunProcess(
        {"localedef", "-i", "de_DE", "-f", "UTF-8", templ + "/de_DE.UTF-8"}, std::chrono::seconds(60));
    // Only a started, timely process with exit code 0 keeps the folder.
    return made.started && !made.timed_out && made.exit_code == 0 ? templ : std::string();
  }();
  return folder;
}

}  // namespace

ScopedCommaDecimalLocale::ScopedCommaDecimalLocale() {
  const std::string& folder = CommaLocaleFolder();
  if (folder.empty()) return;
  // LOCPATH lets setlocale find the locale compiled into the temporary folder. It stays set after
  // the scope ends.
  setenv("LOCPATH", folder.c_str(), 1);
  // The name is copied into a string because the pointer setlocale returns may be overwritten by
  // the next setlocale call.
  saved_ = std::setlocale(LC_NUMERIC, nullptr);
  active_ = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
}

ScopedCommaDecimalLocale::~ScopedCommaDecimalLocale() {
  // Nothing is restored when the locale was never compiled, since saved_ then stays empty.
  if (!saved_.empty()) std::setlocale(LC_NUMERIC, saved_.c_str());
}

void PeerAgentTest::SetUp() {
  kit_test::StartKitInPrivateHome("orv_tools_test");
  ASSERT_TRUE(peer_.Start(peer::PeerOptions{}));
  peer_.ApplyTo(&ui::ServiceSettings::Instance());
  SetServerHost("127.0.0.1");
  AppContext::Instance().userInfo = &agent_;
  HttpClient client;
  // The test requires Login to return 1 before going on.
  ASSERT_EQ(client.Login("kefu01", "123456"), 1);
  std::error_code error;
  // The error_code overload keeps an absent folder from throwing.
  std::filesystem::remove_all(OrderFolder(), error);
}

void PeerAgentTest::TearDown() {
  // Downloads still on their road finish against this test's service.
  EXPECT_TRUE(WaitForTools());
  peer_.Stop();
  AppContext::Instance().userInfo = nullptr;
}

std::filesystem::path PeerAgentTest::OrderFolder() { return GetUserDataPath() / "Order"; }

}  // namespace goods_test
