// The small editors of the agent tools (to-do items, automatic-reply rules,
// phrases) behave as one family: Esc closes each, and a hint a box holds
// in place of input is drawn grey, as the search boxes draw theirs.

#include <gtest/gtest.h>

#include <functional>

#include "framework/base/string_util.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/surface_test_util.h"
#include "tools/automatic_reply.h"
#include "tools/edit_phrase_dialog.h"
#include "tools/edit_reply_dialog.h"
#include "tools/phrase_file.h"
#include "tools/phrases_wnd.h"
#include "tools/reply_wnd.h"
#include "tools/to_do_wnd.h"
#include "tools/tools_test_util.h"

namespace {

using tools_test::CountWindows;

struct Editor {
  const char* name;
  const wchar_t* class_name;
  // Opens the editor over the test's windows.
  std::function<ui::WindowImplBase*(HWND host, HWND auto_reply)> open;
  // Boxes that hold their hint when the editor opens; empty for editors
  // opened on an existing text.
  std::vector<const wchar_t*> hinted_boxes;
};

const std::vector<Editor>& Editors() {
  static const std::vector<Editor> editors = {
      {"new to-do item", L"ToDoWnd", [](HWND host, HWND) { return ui::ToDoWnd::OpenNew(host, L"c1"); },
       {L"edit_new_todo"}},
      {"changed to-do item", L"ToDoWnd",
       [](HWND host, HWND) { return ui::ToDoWnd::OpenEdit(host, L"c1", 1, L"回电话"); }, {}},
      {"new rule", L"ReplyWnd", [](HWND, HWND auto_reply) { return ui::ReplyWnd::Open(auto_reply); },
       {L"edit_keywords", L"edit_new_reply"}},
      {"changed rule", L"EditReplyDialog",
       [](HWND, HWND auto_reply) { return ui::EditReplyDialog::Open(auto_reply, 1, L"下班", L"十点"); }, {}},
      {"new phrase", L"PhrasesWnd",
       [](HWND host, HWND auto_reply) { return ui::PhrasesWnd::Open(auto_reply, host); }, {L"edit_new_phrases"}},
      {"changed phrase", L"EditPhraseDialog",
       [](HWND, HWND auto_reply) { return ui::EditPhraseDialog::Open(auto_reply, L"您好"); }, {}},
  };
  return editors;
}

class ToolEditorsTest : public tools_test::ToolWindowTest {
 protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    WritePhraseFile(PhraseFile::AutomaticReplyPath(), "您好\r\n");
    auto_reply_ = ui::AutomaticReply::Open(host_->GetHWND(), host_->GetHWND());
    ui::TestDriver::Pump();
    ASSERT_NE(auto_reply_, nullptr);
  }
  ui::WindowImplBase* Open(const Editor& editor) {
    ui::WindowImplBase* wnd = editor.open(host_->GetHWND(), auto_reply_->GetHWND());
    ui::TestDriver::Pump();
    return wnd;
  }

  ui::AutomaticReply* auto_reply_ = nullptr;
};

TEST_F(ToolEditorsTest, EscClosesEveryEditorAndLeavesItsOwner) {
  for (const Editor& editor : Editors()) {
    SCOPED_TRACE(editor.name);
    ui::WindowImplBase* wnd = Open(editor);
    ASSERT_NE(wnd, nullptr);
    ASSERT_EQ(CountWindows(editor.class_name), 1);
    ui::TestDriver driver(wnd);
    driver.Key(VK_ESCAPE);
    ui::TestDriver::Pump();
    EXPECT_EQ(CountWindows(editor.class_name), 0);
    EXPECT_EQ(CountWindows(L"AutomaticReply"), 1);
  }
}

// Hint grey (the prompt colour #999999), typed text in the text colour.
TEST_F(ToolEditorsTest, AHintIsDrawnGreyAndTypedTextDark) {
  for (const Editor& editor : Editors()) {
    for (const wchar_t* box_name : editor.hinted_boxes) {
      SCOPED_TRACE(std::string(editor.name) + " " + nbase::UTF16ToUTF8(box_name));
      ui::WindowImplBase* wnd = Open(editor);
      ASSERT_NE(wnd, nullptr);
      ui::TestDriver driver(wnd);
      auto* box = dynamic_cast<ui::RichEdit*>(driver.Find(box_name));
      ASSERT_NE(box, nullptr);
      ASSERT_FALSE(box->GetText().empty()) << "the box opens with its hint";
      wnd->PaintNow();
      EXPECT_GE(ui_test::DarkestIn(wnd, box->GetPos()), 0x90);
      TypeInto(driver, box_name, L"回电话");
      wnd->PaintNow();
      EXPECT_LE(ui_test::DarkestIn(wnd, box->GetPos()), 0x60);
      driver.Key(VK_ESCAPE);
      ui::TestDriver::Pump();
    }
  }
}

}  // namespace
