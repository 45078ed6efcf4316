// The picture, file and video choosers as the agent meets them: modal to
// the main window, and what they answer goes to the chat they were opened
// for, or nowhere once that chat was handed over. The chooser waits for the
// test, as a real one waits for the agent, while the window goes on.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "chat_content/content_element.h"
#include "chat_content/path_text.h"
#include "chat_content/rich_edit_objects.h"
#include "core/config_ini.h"
#include "core/path_util.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/nested_loop_host_test_util.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_window_test_util.h"
#include "main_window/pipeline_test_util.h"
#include "tools/tools_road.h"

namespace {

namespace fs = std::filesystem;

class MainWndPickersTest : public pipeline_test::PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    files_ = fs::temp_directory_path() / ("orv_pickers_" + std::to_string(::getpid()));
    fs::create_directories(files_);
  }
  void TearDown() override {
    PipelineTest::TearDown();
    std::error_code error;
    fs::remove_all(files_, error);
  }
  ui::RichEdit* Input() { return dynamic_cast<ui::RichEdit*>(wnd_->FindControl(L"input_edit")); }
  // A small picture of its own name.
  std::wstring Picture(const std::string& name) {
    const fs::path file = files_ / name;
    EXPECT_TRUE(main_window_test::WriteHeadPicture(file, 0x3366CC, "P"));
    return ui::TextFromPath(file);
  }
  // The pictures and files the input box holds, by path.
  std::vector<std::wstring> InBox() {
    std::vector<std::wstring> paths;
    for (const ui::ContentElement& element : ui::GetRichEditElements(Input())) {
      if (element.type == 2) paths.push_back(element.path);
      if (element.type == 4 || element.type == 5) paths.push_back(element.text);
    }
    return paths;
  }
  // The same for a chat's draft while it is not open.
  std::vector<std::wstring> InDraft(const std::wstring& customer) {
    std::vector<std::wstring> paths;
    if (const ui::DraftEntry* draft = wnd_->FindDraft(customer)) {
      for (const ui::DraftElement& element : draft->draft) {
        if (element.type >= 2) paths.push_back(element.text);
      }
    }
    return paths;
  }
  ui::Control* Row(const std::wstring& customer) {
    auto* all = dynamic_cast<ui::ListBox*>(wnd_->FindControl(L"user_list_item"));
    return all ? all->FindSubControl(customer) : nullptr;
  }
  // Lines the client wrote that carry the text.
  std::size_t LinesWith(const std::string& text) {
    std::size_t count = 0;
    for (const boost::property_tree::ptree& frame : Frames()) {
      count += pipeline_test::ContentOf(frame).get<std::string>("msgString", "").find(text) != std::string::npos;
    }
    return count;
  }
  fs::path files_;
};

// The chooser was not modal: a click on another customer's row opened
// that chat under it, keys typed meanwhile went into the input box, and
// Return sent a typed path as a text.
TEST_F(MainWndPickersTest, WhileAChooserIsUpTheWindowTakesNoClicksOrKeys) {
  SignInWith(3);
  Open(L"20001");
  kit_test::NestedLoopHost::Installed host;
  Input()->SetText(L"");
  ASSERT_TRUE(driver_->Click(L"btn_image"));
  ASSERT_EQ(host->HeldFileDialogs().size(), 1u);
  EXPECT_EQ(host->HeldFileDialogs()[0].owner, wnd_->GetHWND());
  EXPECT_FALSE(wnd_->IsWindowEnabled());

  ASSERT_NE(Row(L"20002"), nullptr);
  driver_->Click(Row(L"20002"));
  driver_->Type(L"/tmp/typed.png");
  driver_->Key(VK_RETURN);
  ui::TestDriver::Pump();
  EXPECT_EQ(wnd_->GetOpenSessionId(), L"20001");
  EXPECT_EQ(Input()->GetText(), L"");

  const std::wstring picture = Picture("chosen.png");
  host->AnswerFileDialog(picture);
  ui::TestDriver::Pump();
  EXPECT_TRUE(wnd_->IsWindowEnabled());
  EXPECT_EQ(InBox(), std::vector<std::wstring>{picture});
  ASSERT_TRUE(Settle());
  EXPECT_EQ(LinesWith("typed"), 0u);
}

// The answer went into whatever chat was open when it came, and Return
// sent it there.
TEST_F(MainWndPickersTest, WhatAChooserAnswersGoesToTheChatItWasOpenedForOrNowhere) {
  SignInWith(3);
  kit_test::NestedLoopHost::Installed host;
  // The pickers as plain functions (GCC 12's vptr check miscompiles a call
  // through a member function pointer). The picture picker does nothing
  // while the box is disabled, as it is once the open chat was handed over;
  // the file picker has no such test.
  using Picker = void (*)(ui::MainWnd&);
  const Picker picture = [](ui::MainWnd& wnd) { wnd.PickPicture(); };
  const Picker file = [](ui::MainWnd& wnd) { wnd.PickFile(); };
  // The steps follow one another: each starts where the one before left the
  // window.
  struct Step {
    const char* name;
    Picker pick;
    const wchar_t* open;  // the chat open when the chooser is asked for; null: none
    std::function<void()> before;  // before the chooser opens
    std::function<void()> during;  // while it is up
    const wchar_t* box_of;  // the chat whose box holds the choice after it
    const wchar_t* draft_of;  // the chat whose draft holds it; null: none
  };
  const Step steps[] = {
      {"nothing happens meanwhile", picture, L"20001", nullptr, nullptr, L"20001", nullptr},
      {"the window opens another chat (a double click's notice)", picture, L"20001", nullptr,
       [this] { ASSERT_EQ(wnd_->OpenChat(wnd_->FindSession(L"20002")), 1); }, nullptr, L"20001"},
      {"the chat is handed over", picture, L"20002", [this] { StartHandOver(L"10002"); },
       [] {
         ASSERT_TRUE(ui::TestDriver::RunUntil([] { return !ToolsRoadsBusy(); }, main_wnd_test::kHangGuard));
         ui::TestDriver::Pump();
       },
       nullptr, nullptr},
      {"asked without a chat, one opened since", file, nullptr, nullptr,
       [this] { ASSERT_EQ(wnd_->OpenChat(wnd_->FindSession(L"20003")), 1); }, nullptr, nullptr},
  };
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.open) Open(step.open);
    ASSERT_EQ(wnd_->GetOpenSessionId(), step.open ? step.open : L"");
    const std::vector<std::wstring> box_before = InBox();
    if (step.before) step.before();
    step.pick(*wnd_);
    ASSERT_EQ(host->HeldFileDialogs().size(), static_cast<std::size_t>(++n));
    if (step.during) step.during();
    const std::wstring opened_now = wnd_->GetOpenSessionId();
    const std::vector<std::wstring> other_box = InBox();
    const std::wstring picture = Picture("pick" + std::to_string(n) + ".png");
    host->AnswerFileDialog(picture);
    ui::TestDriver::Pump();

    const bool in_box = step.box_of && opened_now == step.box_of;
    std::vector<std::wstring> box = step.box_of ? box_before : other_box;
    if (in_box) box.push_back(picture);
    EXPECT_EQ(InBox(), box) << "the box of " << opened_now;
    for (const wchar_t* customer : {L"20001", L"20002", L"20003"}) {
      if (customer == opened_now) continue;
      const std::vector<std::wstring> draft = InDraft(customer);
      const bool held = std::find(draft.begin(), draft.end(), picture) != draft.end();
      EXPECT_EQ(held, step.draft_of && std::wstring(step.draft_of) == customer) << "the draft of " << customer;
    }
  }
  // The chat it went to shows it when the agent comes back, after what the
  // box held when the chat was left.
  Open(L"20001");
  EXPECT_EQ(InBox(), (std::vector<std::wstring>{ui::TextFromPath(files_ / "pick1.png"),
                                                 ui::TextFromPath(files_ / "pick2.png")}));
}

// A file over the limit is refused in a box over the window, which takes no
// input until the agent has answered it.
TEST_F(MainWndPickersTest, ARefusalIsToldInABoxThatHoldsTheWindow) {
  SignInWith(3);
  Open(L"20001");
  kit_test::NestedLoopHost::Installed host;
  const fs::path over = files_ / "over.bin";
  { std::ofstream(over, std::ios::binary); }
  fs::resize_file(over, 52428801);
  const std::size_t boxes = host->GetMessageBoxCalls().size();
  wnd_->PickFile();
  host->AnswerFileDialog(ui::TextFromPath(over));
  ASSERT_EQ(host->GetMessageBoxCalls().size(), boxes + 1);
  EXPECT_EQ(host->GetMessageBoxCalls().back().text, L"文件过大!最大支持50MB文件传输!");
  EXPECT_EQ(host->GetMessageBoxCalls().back().owner, wnd_->GetHWND());
  EXPECT_FALSE(wnd_->IsWindowEnabled());
  ui::TestDriver::Pump();
  EXPECT_TRUE(wnd_->IsWindowEnabled());
  EXPECT_TRUE(InBox().empty());
}

// One of the client's own files chosen: its refusal was a box that ran the
// loop inside the insert, and the chooser's answer went on with the input
// box of a window that had ended meanwhile.
TEST_F(MainWndPickersTest, AWindowThatEndsWhileItsRefusalIsUpIsTouchedNoMore) {
  SignInWith(3);
  Open(L"20001");
  kit_test::NestedLoopHost::Installed host;
  ASSERT_TRUE(fs::is_regular_file(GetConfigIniPath()));
  ui::MainWnd* wnd = wnd_;
  std::weak_ptr<nbase::WeakFlag> flag = wnd->GetWeakFlag();
  host->during_message_box = [wnd] { kit_test::NestedLoopHost::EndWindow(wnd); };
  const std::size_t boxes = host->GetMessageBoxCalls().size();
  wnd->PickFile();
  host->AnswerFileDialog(ui::TextFromPath(GetConfigIniPath()));
  ui::TestDriver::RunUntil([&flag] { return flag.expired(); }, main_wnd_test::kHangGuard);
  EXPECT_TRUE(flag.expired());
  EXPECT_EQ(host->GetMessageBoxCalls().size(), boxes + 1);
  driver_.reset();
  wnd_ = nullptr;
}

}  // namespace
