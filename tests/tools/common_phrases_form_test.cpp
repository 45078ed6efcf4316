// The common-phrases window: a click puts the phrase into the chat's input
// box; phrases are added, edited and deleted in its own file only.

#include <gtest/gtest.h>

#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "tools/common_phrases_form.h"
#include "tools/phrase_file.h"
#include "tools/tool_window.h"
#include "tools/tools_test_util.h"

namespace {

using tools_test::CountWindows;

// Fixture for the common-phrases window. Every test starts with a phrases file and a separate
// automatic-reply file, and the window must never touch the second one.
class CommonPhrasesFormTest : public tools_test::ToolWindowTest {
 protected:
  void SetUp() override {
    ToolWindowTest::SetUp();
    // The file mixes CRLF and bare LF endings and holds one empty line. The three rows expected
    // later show that the empty line is dropped while the line of three spaces is kept.
    WritePhraseFile(PhraseFile::CommonPhrasesPath(), "您好\r\n\r\n稍等\n   \r\n");
    WritePhraseFile(PhraseFile::AutomaticReplyPath(), "quick\r\n");
  }
  // Pumps once after Open so the window is laid out, and builds driver_ only when a window came
  // back. List() dereferences driver_, so it needs a successful OpenWindow first.
  ui::CommonPhrasesForm* OpenWindow() {
    ui::CommonPhrasesForm* wnd = ui::CommonPhrasesForm::Open(host_->GetHWND());
    ui::TestDriver::Pump();
    if (wnd) driver_ = std::make_unique<ui::TestDriver>(wnd);
    return wnd;
  }
  ui::ListBox* List() { return dynamic_cast<ui::ListBox*>(driver_->Find(L"list_phrases")); }
  ui::RichEdit* Input() { return host_->GetChatInputBox(); }
  std::unique_ptr<ui::TestDriver> driver_;
};

TEST_F(CommonPhrasesFormTest, AClickPutsThePhraseIntoTheInputBoxAndCloses) {
  const struct {
    const char* name;
    std::wstring typed;
    int row;
    std::wstring input;
  } cases[] = {
      {"empty box takes the phrase", L"", 0, L"您好"},
      {"typed text gets the phrase right after it", L"亲，", 1, L"亲，稍等"},
      {"a phrase of blanks", L"a", 2, L"a   "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The input box is set before the window opens; the click must add to this text, not replace
    // it.
    Input()->SetText(c.typed);
    ui::CommonPhrasesForm* wnd = OpenWindow();
    ASSERT_NE(wnd, nullptr);
    EXPECT_EQ(wnd->GetWindowText(), L"常用语");
    EXPECT_EQ(wnd->GetStyle(), ui::kToolWindowStyle);
    // While the window is open it disables the host, as a modal window would.
    EXPECT_FALSE(host_->IsWindowEnabled());
    ASSERT_EQ(List()->GetCount(), 3u);
    // Row 1 is 稍等 because the empty line between the two phrases was skipped.
    driver_->Click(List()->GetItemAt(c.row));
    ui::TestDriver::Pump();
    EXPECT_EQ(Input()->GetText(), c.input);
    // One click both fills the input and closes the window, which enables the host again.
    EXPECT_EQ(CountWindows(L"CommonPhrasesWnd"), 0);
    EXPECT_TRUE(host_->IsWindowEnabled());
    EXPECT_TRUE(host_->sent.empty()) << "nothing is sent";
  }
}

TEST_F(CommonPhrasesFormTest, AddEditAndDeleteRewriteOnlyItsOwnFile) {
  ASSERT_NE(OpenWindow(), nullptr);
  auto* edit = dynamic_cast<ui::RichEdit*>(driver_->Find(L"edit_new_phrase"));
  // An empty edit box adds nothing; the file check below shows only 再见 was appended.
  driver_->Click(L"btn_add_phrase");  // nothing typed: nothing added
  edit->SetText(L"再见");
  driver_->Click(L"btn_add_phrase");
  ui::TestDriver::Pump();
  EXPECT_EQ(edit->GetText(), L"");
  EXPECT_EQ(CountWindows(L"CommonPhrasesWnd"), 1) << "adding keeps the window";
  // Saving rewrites the whole file: the empty line from SetUp is gone, every line now ends in
  // CRLF, and the new phrase comes last.
  EXPECT_EQ(ReadFile(PhraseFile::CommonPhrasesPath()), "您好\r\n稍等\r\n   \r\n再见\r\n");

  auto* row = dynamic_cast<ui::Box*>(List()->GetItemAt(0));
  // The row's settings button opens a menu window of its own, found by class name.
  driver_->Click(row->FindSubControl(L"commomn_phrases_set"));
  ui::TestDriver::Pump();
  ui::TestDriver(tools_test::FindWindow(L"MenuWnd")).Click(L"delete");
  ui::TestDriver::Pump();
  EXPECT_EQ(ReadFile(PhraseFile::CommonPhrasesPath()), "稍等\r\n   \r\n再见\r\n");

  // Row 0 is looked up again because the delete moved 稍等 to the top.
  row = dynamic_cast<ui::Box*>(List()->GetItemAt(0));
  driver_->Click(row->FindSubControl(L"commomn_phrases_set"));
  ui::TestDriver::Pump();
  ui::TestDriver(tools_test::FindWindow(L"MenuWnd")).Click(L"edit");
  ui::TestDriver::Pump();
  auto* dialog = tools_test::FindWindow(L"EditPhraseDialog");
  ASSERT_NE(dialog, nullptr);
  // The edit dialog is owned by the phrases window, not by the host.
  EXPECT_EQ(dialog->GetOwner(), driver_->Find(L"list_phrases")->GetWindow()->GetHWND());
  ui::TestDriver edit_driver(dialog);
  dynamic_cast<ui::RichEdit*>(edit_driver.Find(L"edit_phrase"))->SetText(L"请稍等片刻");
  edit_driver.Click(L"btn_ok");
  ui::TestDriver::Pump();
  EXPECT_EQ(ReadFile(PhraseFile::CommonPhrasesPath()), "请稍等片刻\r\n   \r\n再见\r\n");
  EXPECT_EQ(ReadFile(PhraseFile::AutomaticReplyPath()), "quick\r\n") << "the quick phrases are another file";
}

TEST_F(CommonPhrasesFormTest, AMissingFileIsCreatedEmpty) {
  // The file is deleted before opening so the window must create it and show no rows.
  std::filesystem::remove(PhraseFile::CommonPhrasesPath());
  ASSERT_NE(OpenWindow(), nullptr);
  EXPECT_EQ(List()->GetCount(), 0u);
  EXPECT_TRUE(std::filesystem::exists(PhraseFile::CommonPhrasesPath()));
}

}  // namespace
