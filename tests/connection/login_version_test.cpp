// The sign-in window's version check against the local service host, the
// reply decision on its own, and the update prompt it opens.

#include <gtest/gtest.h>

#include "connection/login_roads.h"
#include "connection/login_test_util.h"
#include "connection/updata_tip_wnd.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/list_box.h"
#include "peer/peer_state.h"

namespace {

using login_test::CountWindows;
using login_test::LoginWindowTest;

// Class name of the update prompt window; the tests count and find prompts by it.
constexpr const wchar_t* kPrompt = L"CUpdataTipWndUI";

// ParseVersionReply takes the whole raw reply, status line included, and fills record only when it
// decides kUpdate. Empty text and an "ERROR:" line count as a network failure, and a body with no
// brace counts as an invalid reply. Broken JSON, a missing data field, top-level code 0, or an
// inner code that is not a higher number all give kNoUpdate. The " +7x" case shows that leading
// blanks and a sign are read and trailing letters are ignored.
TEST(VersionReplyTest, DecidesOnTheWholeReply) {
  struct Case {
    const char* name;
    std::wstring reply;
    ui::VersionCheckResult expected;
  };
  const std::wstring ok = L"HTTP/1.1 200 OK\r\n\r\n";
  const Case cases[] = {
      {"empty", L"", ui::VersionCheckResult::kNetworkFailure},
      {"refused", L"ERROR:111 - Connection refused", ui::VersionCheckResult::kNetworkFailure},
      {"no brace", ok + L"hello", ui::VersionCheckResult::kInvalidReply},
      {"update", ok + LR"({"code":1,"data":{"info":"{\"code\":\"2\"}"}})", ui::VersionCheckResult::kUpdate},
      {"leading blanks and sign", ok + LR"({"code":1,"data":{"info":"{\"code\":\" +7x\"}"}})",
       ui::VersionCheckResult::kUpdate},
      {"same version", ok + LR"({"code":1,"data":{"info":"{\"code\":\"1\"}"}})", ui::VersionCheckResult::kNoUpdate},
      {"letters", ok + LR"({"code":1,"data":{"info":"{\"code\":\"abc\"}"}})", ui::VersionCheckResult::kNoUpdate},
      {"top-level code 0", ok + LR"({"code":0,"data":{"info":"{\"code\":\"9\"}"}})",
       ui::VersionCheckResult::kNoUpdate},
      {"info not JSON", ok + LR"({"code":1,"data":{"info":"nine"}})", ui::VersionCheckResult::kNoUpdate},
      {"no data", ok + LR"({"code":1})", ui::VersionCheckResult::kNoUpdate},
      {"broken JSON", ok + LR"({"code":1,"data":)", ui::VersionCheckResult::kNoUpdate},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string record;
    EXPECT_EQ(ui::ParseVersionReply(c.reply, &record), c.expected);
    // Ties record to the result in every case: an empty record exactly when the decision is not
    // kUpdate.
    EXPECT_EQ(record.empty(), c.expected != ui::VersionCheckResult::kUpdate);
  }
}

// Adds nothing, so each test gets LoginWindowTest's fresh service host, cleared accounts and
// private data folder.
class LoginVersionTest : public LoginWindowTest {};

TEST_F(LoginVersionTest, PromptOpensOnlyForAHigherVersion) {
  struct Case {
    const char* code;
    int prompts;
  };
  // Only "2", above the "1" named as the same version, opens a prompt. Equal, lower, non-numeric
  // and empty codes open none.
  const Case cases[] = {{"2", 1}, {"1", 0}, {"0", 0}, {"abc", 0}, {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    peer::PeerVersion version;
    version.code = c.code;
    version.versions = "2.0.0";
    version.content = "修复若干问题 提升稳定性";
    peer_.state().SetVersion(version);
    OpenLoginForm();
    EXPECT_EQ(CountWindows(kPrompt), c.prompts);
    // Destroying every window between cases lets the next OpenLoginForm start with no prompt, so
    // each count covers one case only.
    for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
    ui::TestDriver::Pump();
  }
}

TEST_F(LoginVersionTest, TopLevelCodeZeroOpensNothing) {
  peer::ScriptedFault fault;
  fault.fault = peer::ReplyFault::kRaw;
  fault.path_prefix = "/lumora/mall/kefu/verCheck";
  // The reply is sent raw and skips the host's own version reply. The inner code 5 would prompt if
  // the top-level code 0 were not checked first.
  std::string body = R"({"code":0,"data":{"info":"{\"code\":\"5\"}"}})";
  // Content-Length is taken from the body, so the client reads exactly this body.
  fault.raw_reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  peer_.state().AddFault(fault);
  OpenLoginForm();
  EXPECT_EQ(CountWindows(kPrompt), 0);
}

// With the host stopped, the version check shows exactly one message box and leaves the sign-in
// window open with no prompt.
TEST_F(LoginVersionTest, UnreachableServiceSaysSoAndTheWindowStaysUsable) {
  peer_.Stop();
  auto* platform = ui::GetHeadlessPlatform();
  ASSERT_NE(platform, nullptr);
  std::size_t before = platform->GetMessageBoxCalls().size();
  OpenLoginForm();
  ASSERT_EQ(platform->GetMessageBoxCalls().size(), before + 1);
  EXPECT_EQ(platform->GetMessageBoxCalls().back().text, L"网络连接失败!!");
  EXPECT_EQ(platform->GetMessageBoxCalls().back().caption, L"提示");
  EXPECT_EQ(CountWindows(L"LoginForm"), 1);
  EXPECT_EQ(CountWindows(kPrompt), 0);
}

TEST_F(LoginVersionTest, PromptListsTheChangesAndItsCloseLeavesTheClient) {
  peer::PeerVersion version;
  version.code = "3";
  version.versions = "3.1.0";
  // The double blank splits the text into two rows, and the newline stays inside the second row,
  // as checked below.
  version.content = "新增扫码登录  优化消息提醒\n修复崩溃";
  peer_.state().SetVersion(version);
  OpenLoginForm();
  ui::Window* prompt = login_test::FindWindow(kPrompt);
  ASSERT_NE(prompt, nullptr);
  EXPECT_EQ(prompt->GetWindowText(), L"升级提示");
  ui::TestDriver prompt_driver(prompt);
  EXPECT_EQ(prompt_driver.Text(L"version"), L"3.1.0");
  auto* list = dynamic_cast<ui::ListBox*>(prompt->FindControl(L"contant"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetCount(), 2u);
  EXPECT_EQ(list->GetItemAt(0)->FindSubControl(L"up_item")->GetText(), L"新增扫码登录");
  EXPECT_EQ(list->GetItemAt(1)->FindSubControl(L"up_item")->GetText(), L"优化消息提醒\n修复崩溃");
  EXPECT_EQ(list->GetItemAt(0)->GetDataID(), L"updatelist");

  // Closing the prompt removes only the prompt; the sign-in window stays.
  ASSERT_TRUE(prompt_driver.Click(L"close"));
  ui::TestDriver::Pump();
  EXPECT_EQ(CountWindows(kPrompt), 0);
  EXPECT_EQ(CountWindows(L"LoginForm"), 1);
}

// The sign-in window as start-up makes it, without waiting for anything.
ui::LoginForm* OpenWithoutWaiting() {
  // Unlike OpenLoginForm, this neither pumps nor waits, so the version check is still pending when
  // it returns, and no driver is attached.
  auto* form = new ui::LoginForm;
  EXPECT_NE(form->Create(nullptr, L"账号登录", 0xCE0000, 0, true), nullptr);
  form->CenterWindow();
  form->ShowWindow(true, true);
  return form;
}

// Announces version "2" and delays the verCheck reply by delay_ms, so the answer arrives after the
// caller has acted on the window.
void SlowVersionCheck(peer::PeerHost& peer, int delay_ms) {
  peer::PeerVersion version;
  version.code = "2";
  peer.state().SetVersion(version);
  peer::ScriptedFault fault;
  fault.fault = peer::ReplyFault::kSlowReply;
  fault.delay_ms = delay_ms;
  fault.path_prefix = "/lumora/mall/kefu/verCheck";
  peer.state().AddFault(fault);
}

TEST_F(LoginVersionTest, SlowServiceLeavesTheWindowUsableAndTheLateAnswerStillPrompts) {
  // The answer is held back until the typing is done, however long that
  // takes.
  peer::PeerVersion version;
  version.code = "2";
  peer_.state().SetVersion(version);
  // This fault sets only a gate, so the verCheck reply waits until the gate is opened. The typing
  // below therefore runs while the check is still pending.
  peer::ScriptedFault held;
  held.gate = std::make_shared<peer::ReplyGate>();
  held.path_prefix = "/lumora/mall/kefu/verCheck";
  peer_.state().AddFault(held);
  form_ = OpenWithoutWaiting();
  driver_ = std::make_unique<ui::TestDriver>(form_);
  ui::TestDriver::Pump();
  EXPECT_TRUE(form_->IsVersionCheckPending());
  EXPECT_EQ(CountWindows(kPrompt), 0);
  TypeInto(L"username", L"kefu01");
  EXPECT_EQ(Edit(L"username")->GetText(), L"kefu01") << "typing works while the check waits";
  EXPECT_TRUE(form_->IsVersionCheckPending());

  held.gate->Open();
  // The wait is scaled by the sanitizer slowdown factor, because a late answer still has to reach
  // the form and open its prompt.
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return !form_->IsVersionCheckPending(); },
                                       std::chrono::seconds(60 * nbase::kSanitizerSlowdown)));
  EXPECT_EQ(CountWindows(kPrompt), 1);
}

TEST_F(LoginVersionTest, ClosingBeforeTheAnswerOpensNothing) {
  SlowVersionCheck(peer_, 200);
  ui::LoginForm* form = OpenWithoutWaiting();
  // The window goes away while the reply is still delayed. Waiting for the login roads to go idle,
  // then pumping, delivers the late answer before the count is checked.
  form->Destroy();
  ASSERT_TRUE(ui::WaitLoginRoadsIdle(std::chrono::seconds(10 * nbase::kSanitizerSlowdown)));
  ui::TestDriver::Pump();
  EXPECT_EQ(CountWindows(kPrompt), 0);
}

// SplitContent splits at blanks only: runs of blanks give no empty rows, edge blanks are dropped,
// newlines stay inside a row, and empty content gives no rows.
TEST(UpdataTipContentTest, SplitsAtBlanksOnly) {
  struct Case {
    const char* name;
    std::wstring content;
    std::vector<std::wstring> rows;
  };
  const Case cases[] = {
      {"three words", L"a b c", {L"a", L"b", L"c"}},
      {"two blanks", L"a  b", {L"a", L"b"}},
      {"line breaks only", L"a\nb\nc", {L"a\nb\nc"}},
      {"edges", L" a ", {L"a"}},
      {"empty", L"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui::UpdataTipWnd::SplitContent(c.content), c.rows);
  }
}

}  // namespace
