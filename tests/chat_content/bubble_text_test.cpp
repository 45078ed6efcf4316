// Text, tip and notice bubbles: sizes, what they hide, and how a text is
// measured.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "chat_content/bubble_notice.h"
#include "chat_content/chat_content_test_util.h"
#include "chat_content/emoji_table.h"
#include "chat_content/bubble_text.h"
#include "chat_content/bubble_tip.h"
#include "chat_content/rich_edit_format.h"
#include "framework/ui/window_host.h"
#include "chat_content/bubble_test_util.h"
#include "framework/ui/dpi_manager.h"
#include "framework/ui/font_table.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/surface_test_util.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/text_measure_cache.h"
#include "platform/app_folders.h"

namespace {

using bubble_test::ChatListTest;
using bubble_test::Message;

using BubbleTextTest = ChatListTest;

TEST_F(BubbleTextTest, EmptyTextsKeepTheirSmallBoxes) {
  auto* text = dynamic_cast<ui::BubbleText*>(Show(Message(0, true, L"t", L"")));
  auto* tip = dynamic_cast<ui::BubbleTip*>(Show(Message(102, false, L"p", L"")));
  ASSERT_NE(text, nullptr);
  ASSERT_NE(tip, nullptr);
  Layout();
  struct Case {
    const char* name;
    ui::RichEdit* edit;
    int width, height;
  };
  const Case cases[] = {{"text", text->GetTextEdit(), 20, 20}, {"tip", tip->GetTextEdit(), 10, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(c.edit, nullptr);
    EXPECT_EQ(c.edit->GetFixedWidth(), c.width);
    EXPECT_EQ(c.edit->GetFixedHeight(), c.height);
    EXPECT_EQ(c.edit->GetPos().GetWidth(), c.width);
    EXPECT_EQ(c.edit->GetPos().GetHeight(), c.height);
  }
}

TEST_F(BubbleTextTest, TipsAndNoticesShowNeitherHeadNorNameOnEitherSide) {
  for (int kind : {101, 102}) {
    for (bool own : {true, false}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << (own ? " own" : " customer's"));
      ui::BubbleItem* bubble = Show(Message(kind, own, L"m" + std::to_wstring(kind) + (own ? L"o" : L"c"), L"已转接"));
      ASSERT_NE(bubble, nullptr);
      EXPECT_FALSE(bubble->msg_header_button()->IsVisible());
      EXPECT_FALSE(bubble->sender_name()->IsVisible());
    }
  }
  Layout();
  auto* notice = dynamic_cast<ui::BubbleNotice*>(window_->list->FindBubble(L"m101o"));
  ASSERT_NE(notice, nullptr);
  EXPECT_EQ(notice->GetNoticeLabel()->GetText(), L"已转接");
  auto* tip = dynamic_cast<ui::BubbleTip*>(window_->list->FindBubble(L"m102c"));
  ASSERT_NE(tip, nullptr);
  EXPECT_EQ(tip->GetTextEdit()->GetText(), L"已转接");
  EXPECT_TRUE(tip->GetTextEdit()->IsReadOnly());
}

TEST_F(BubbleTextTest, TextIsMeasuredWithSpacesAsMarksAndKeepsItsSpaces) {
  const std::wstring content = L"a b c dd eee ffff ggggg";
  auto* text = dynamic_cast<ui::BubbleText*>(Show(Message(0, false, L"t", content)));
  ASSERT_NE(text, nullptr);
  ui::RichEdit* edit = text->GetTextEdit();
  ASSERT_NE(edit, nullptr);
  int changes = 0;
  edit->AttachTextChange([&changes](ui::EventArgs*) {
    ++changes;
    return true;
  });
  Layout();
  for (int width : {40, 90, 400}) {
    SCOPED_TRACE(width);
    ui::CSize natural = edit->GetNaturalSize(width);
    ui::CSize marks = edit->MeasureText(L"a!b!c!dd!eee!ffff!ggggg", width);
    EXPECT_EQ(natural, marks);
  }
  // Measuring never touches the shown text.
  EXPECT_EQ(edit->GetText(), content);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(edit->GetDataID(), L"textNews");
  EXPECT_TRUE(edit->IsReadOnly());
}

// A chat shows thousands of texts, each measured once at its row's width;
// the row keeps the size, so the kit's shared cache of sizes is left to the
// names and times that rows repeat.
TEST_F(BubbleTextTest, AShownTextsSizeStaysWithItsRowAndOutOfTheSharedCache) {
  ui::FontInfo info;
  info.name = L"微软雅黑";
  info.size = 14;
  // A new font empties the shared cache at its next use.
  ui::FontTable::Instance().AddFont(L"bubble_text_measure", info, false);
  ui::RichEdit edit;
  edit.SetFont(L"bubble_text_measure");
  edit.SetMultiLine(true);
  edit.MeasureText(L"x", 100);
  ui::TextMeasureCache& shared = ui::TextMeasureCache::Shared();
  const std::size_t before = shared.Size();
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const std::wstring text = L"只说一次的话 " + std::to_wstring(i) + L" 到此为止";
    edit.SetText(text);
    std::wstring marks = text;
    std::replace(marks.begin(), marks.end(), L' ', L'!');
    ui::CSize size;
    ASSERT_TRUE(ui::MeasureShownText(&edit, 120, &size));
    EXPECT_EQ(size, edit.MeasureText(marks, 120, false));
  }
  EXPECT_EQ(shared.Size(), before);
}

TEST_F(BubbleTextTest, LongTextWrapsWithinTheRowLessTheMargin) {
  std::wstring content;
  for (int i = 0; i < 40; ++i) content += L"很长的一段话 ";
  auto* text = dynamic_cast<ui::BubbleText*>(Show(Message(0, true, L"t", content)));
  auto* short_text = dynamic_cast<ui::BubbleText*>(Show(Message(0, false, L"s", L"好的")));
  ASSERT_NE(text, nullptr);
  ASSERT_NE(short_text, nullptr);
  Layout();
  const int row = window_->list->GetPos().GetWidth() - 32;  // the list's padding
  ui::RichEdit* edit = text->GetTextEdit();
  EXPECT_LE(edit->GetPos().GetWidth(), row - ui::BubbleText::kWrapMargin + 1);
  EXPECT_GT(edit->GetPos().GetHeight(), 3 * short_text->GetTextEdit()->GetPos().GetHeight());
  // A short text takes the width it needs, no more.
  EXPECT_LT(short_text->GetTextEdit()->GetPos().GetWidth(), 60);
  // The bubble of the agent's text stands on the right, the customer's on the left.
  EXPECT_GT(text->bubble_box()->GetPos().left, short_text->bubble_box()->GetPos().right);
}

TEST_F(BubbleTextTest, FacesShowAsPicturesAndTheBoxMeasuresThemItself) {
  // An installation with an emoji table of its own, for this test only.
  auto install = std::make_unique<chat_test::InstallFolder>();
  ui::LoadEmojiTable();
  auto* plain = dynamic_cast<ui::BubbleText*>(Show(Message(0, false, L"plain", L"好的 谢谢")));
  auto* faces = dynamic_cast<ui::BubbleText*>(Show(Message(0, false, L"faces", L"好的f[001]谢谢f[002]")));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(faces, nullptr);
  EXPECT_FALSE(plain->HasFaces());
  EXPECT_TRUE(faces->HasFaces());
  EXPECT_EQ(faces->GetTextEdit()->GetDocument().GetObjectCount(), 2u);
  ui::CSize size;
  EXPECT_TRUE(plain->MeasureNaturalSize(300, &size));
  EXPECT_FALSE(faces->MeasureNaturalSize(300, &size));
  // The box measures the faces as the pictures they are.
  Layout();
  EXPECT_GE(faces->GetTextEdit()->GetPos().GetWidth(), faces->GetTextEdit()->MeasureText(L"好的谢谢", 400).cx + 2 * 20);

  // Shown again (as a chat does once its faces are known): the same text,
  // faces as pictures, nothing doubled.
  faces->ShowContent(L"再见f[003]");
  EXPECT_EQ(faces->GetTextEdit()->GetDocument().GetObjectCount(), 1u);
  EXPECT_EQ(faces->GetTextEdit()->GetText().substr(0, 2), L"再见");
  faces->ShowContent(L"");
  EXPECT_EQ(faces->GetTextEdit()->GetDocument().GetObjectCount(), 1u);

  // A copy out of the bubble keeps the face: the private document comes
  // beside the plain text.
  faces->GetTextEdit()->SetSel(0, -1);
  faces->GetTextEdit()->Copy();
  const std::vector<std::string> formats = ui::GetHostPlatform()->GetClipboardFormats();
  EXPECT_NE(std::find(formats.begin(), formats.end(), std::string(ui::kRichEditFormat)), formats.end());
  install.reset();
  platform::OverrideExecutableFolder(bubble_test::InstallFolder());
  ui::LoadEmojiTable();
}

// A run longer than the bubble's line (one letter over and over, as a web
// address can be) wraps inside the bubble, and each line ends with the
// run's own last character on it: a hyphen that is not in the text was
// drawn after it (orv_text_bubble_long_run.png for review).
TEST_F(BubbleTextTest, ALongRunWrapsWithNothingDrawnAfterTheLastCharacterOfALine) {
  const std::wstring run(200, L'a');
  auto* text = dynamic_cast<ui::BubbleText*>(Show(Message(0, false, L"run", run)));
  ASSERT_NE(text, nullptr);
  Layout();
  ui::RichEdit* edit = text->GetTextEdit();
  // Where each position's caret stands: the lines, and where each line's
  // last letter ends.
  auto caret_at = [edit](long pos) {
    edit->SetSel(pos, pos);
    return edit->GetCaretRect();
  };
  const int advance = caret_at(1).left - caret_at(0).left;
  ASSERT_GT(advance, 0);
  std::vector<ui::UiRect> line_ends;  // a line's band, from its last letter's right edge on
  for (long pos = 0; pos < static_cast<long>(run.size()); ++pos) {
    const ui::UiRect caret = caret_at(pos);
    const ui::UiRect next = caret_at(pos + 1);
    if (next.top == caret.top) continue;
    line_ends.emplace_back(caret.left + advance, caret.top, edit->GetPos().right, caret.bottom);
  }
  edit->SetSel(0, 0);
  ASSERT_GE(line_ends.size(), 3u) << "the run wraps onto several lines";
  window_->PaintNow();
  ui::TestDriver driver(window_);
  ASSERT_TRUE(driver.SavePng(std::filesystem::temp_directory_path() / "orv_text_bubble_long_run.png"));
  for (std::size_t i = 0; i < line_ends.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "line " << i + 1);
    // A pixel's slack for the letter's own edge.
    ui::UiRect after = line_ends[i];
    after.left += 2;
    EXPECT_GT(ui_test::DarkestIn(window_, after), 200) << "something drawn after the line's last letter";
  }
}

TEST_F(BubbleTextTest, WrapMarginFollowsTheDisplayScale) {
  std::wstring content;
  for (int i = 0; i < 40; ++i) content += L"很长的一段话 ";
  for (int scale : {100, 150}) {
    SCOPED_TRACE(scale);
    const int saved = ui::DpiManager::GetInstance()->GetScale();
    ui::DpiManager::GetInstance()->SetScale(scale);
    ui::FontTable::Instance().Clear();
    auto* text = dynamic_cast<ui::BubbleText*>(Show(Message(0, true, L"s" + std::to_wstring(scale), content)));
    ASSERT_NE(text, nullptr);
    Layout();
    const ui::UiRect& padding = window_->list->GetPadding();
    const int row = window_->list->GetPos().GetWidth() - padding.left - padding.right;
    const int margin = 200 * scale / 100;
    const int width = text->GetTextEdit()->GetPos().GetWidth();
    EXPECT_LE(width, row - margin + 1);
    // Wrapped lines fill most of what the margin leaves.
    EXPECT_GT(width, row - margin - 40 * scale / 100);
    window_->list->RemoveAll();
    ui::DpiManager::GetInstance()->SetScale(saved);
    ui::FontTable::Instance().Clear();
  }
}

}  // namespace
