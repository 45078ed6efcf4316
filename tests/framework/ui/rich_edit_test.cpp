/*
 * Tests the rich edit in two layers. The first tests drive the document model alone: a limit
 * counted in UTF-16 units, objects that fill one position each, random edits that must keep the
 * objects and the selection inside the text, and the finding of web addresses. The rest open
 * skins/edit.xml through the fixture, find each box by name and act on it through a TestDriver or
 * through its own calls, covering typing, keys, undo, the clipboard, events, layout, painting and
 * the capped set of shaped layouts. One test swaps in a host whose clipboard read runs the loop,
 * and puts the plain headless host back before it ends.
 */
#include "framework/ui/rich_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "framework/ui/box.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/rich_edit_document.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/render.h"
#include "framework/ui/window_host.h"
#include "surface_test_util.h"
#include "ui_test_util.h"

namespace {

using ui_test::KitTest;

// Each test gets a fresh window and a driver bound to it; KitTest::SetUp runs first so the kit is
// started before the skin is opened.
class RichEditTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    window_ = ui_test::OpenSkin("skins/edit.xml");
    driver_ = std::make_unique<ui::TestDriver>(window_);
  }
  // The cast does no check, so the name must belong to a RichEdit in edit.xml.
  ui::RichEdit* Edit(const wchar_t* name) { return static_cast<ui::RichEdit*>(driver_->Find(name)); }
  ui::Window* window_ = nullptr;
  std::unique_ptr<ui::TestDriver> driver_;
};

// Worked cases: with limit 3, "a😀b" keeps a (1 unit) and the emoji (2 units) and cuts b, 1 unit;
// with limit 2, one unit is left after a, so the whole emoji goes and 2 units are cut; a limit of
// 0 keeps everything.
TEST(RichEditDocumentTest, LimitCountsUtf16UnitsAndNeverSplitsACharacter) {
  struct Case {
    const char* name;
    std::size_t limit;
    std::wstring typed;
    std::wstring kept;
    std::size_t cut;  // units
  } cases[] = {
      {"plain", 5, L"abcdefg", L"abcde", 2},
      {"emoji takes two units", 3, L"a\U0001F600b", L"a\U0001F600", 1},
      {"emoji does not fit in the last unit", 2, L"a\U0001F600", L"a", 2},
      {"chinese is one unit", 2, L"中文字", L"中文", 1},
      {"no limit", 0, L"abc", L"abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::RichEditDocument doc;
    doc.SetLimit(c.limit);
    doc.Replace(0, 0, c.typed);
    EXPECT_EQ(doc.GetText(), c.kept);
    // TakeCutUnits hands over the count and resets it, so the second call reads 0.
    EXPECT_EQ(doc.TakeCutUnits(), c.cut);
    EXPECT_EQ(doc.TakeCutUnits(), 0u) << "taken once";
  }
}

// The object sits between a and b, so the length goes from 2 to 3, and GetTextWithObjects puts
// each object's own text in its place.
TEST(RichEditDocumentTest, ObjectsTakeOnePositionAndGoWithTheirRange) {
  class Face : public ui::RichEditObject {
   public:
    ui::CSize GetSize() const override { return ui::CSize(24, 24); }
    std::wstring GetText() const override { return L"[微笑]"; }
  };
  ui::RichEditDocument doc;
  doc.Replace(0, 0, L"ab");
  ASSERT_TRUE(doc.InsertObject(1, std::make_shared<Face>()));
  EXPECT_EQ(doc.GetLength(), 3u);
  EXPECT_NE(doc.GetObjectAt(1), nullptr);
  EXPECT_EQ(doc.GetTextWithObjects(0, 3), L"a[微笑]b");
  // Typed text cannot smuggle an object marker in.
  doc.Replace(3, 3, std::wstring(1, ui::RichEditDocument::kObjectChar) + L"c");
  // The typed marker did not become a second object, and the text read back shows no stray marker
  // either.
  EXPECT_EQ(doc.GetObjectCount(), 1u);
  EXPECT_EQ(doc.GetTextWithObjects(0, doc.GetLength()), L"a[微笑]bc");
  // Removing positions 0 and 1 takes away a together with the object at 1, so no object is left.
  doc.Replace(0, 2, L"");
  EXPECT_EQ(doc.GetObjectCount(), 0u);
}

// The fixed seed 7 makes every run replay the same 500 rounds of 30 steps; positions up to 23
// often lie past the text, so every call must clamp. The alphabet holds CR, LF, an emoji and the
// object marker itself.
TEST(RichEditDocumentTest, RandomEditsKeepObjectsAndSelectionInsideTheText) {
  class Face : public ui::RichEditObject {
   public:
    ui::CSize GetSize() const override { return ui::CSize(24, 24); }
    std::wstring GetText() const override { return L"[f]"; }
  };
  std::mt19937 random(7);
  // Every call passes a nonzero n, so the modulo never divides by zero.
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const std::wstring alphabet = std::wstring(L"ab \r\n.:/w\U0001F600") + ui::RichEditDocument::kObjectChar;
  auto text = [&]() {
    std::wstring s;
    for (std::size_t n = pick(6); n > 0; --n) s += alphabet[pick(alphabet.size())];
    return s;
  };
  for (int round = 0; round < 500; ++round) {
    ui::RichEditDocument doc;
    // Rounds alternate between multi-line and single-line; every third round starts with a limit
    // from 0 to 11, where 0 means none.
    doc.SetMultiLine(round % 2 == 0);
    doc.SetLimit(round % 3 == 0 ? pick(12) : 0);
    for (int step = 0; step < 30; ++step) {
      std::size_t a = pick(24), b = pick(24);
      switch (pick(7)) {
        case 0: doc.Replace(a, b, text()); break;
        case 1: doc.InsertObject(a, std::make_shared<Face>()); break;
        // Subtracting 2 lets negative ends such as -1 and -2 reach the UTF-16 selection setter.
        case 2: doc.SetSelectionUtf16(static_cast<long>(a) - 2, static_cast<long>(b) - 2); break;
        case 3: doc.PushUndo(a % 2 == 0); doc.ReplaceSelection(text()); break;
        case 4: doc.Undo(); break;
        case 5: doc.SetSelection(a, b); break;
        default: doc.SetLimit(pick(10)); break;
      }
      const std::wstring& t = doc.GetText();
      // After each step the object count must equal the number of marker characters and the
      // selection must end inside the text; the GetTextWithObjects call only has to go through,
      // and its result is dropped.
      ASSERT_EQ(doc.GetObjectCount(),
                static_cast<std::size_t>(std::count(t.begin(), t.end(), ui::RichEditDocument::kObjectChar)));
      ASSERT_LE(doc.SelEnd(), doc.GetLength()) << "round " << round << " step " << step;
      doc.GetTextWithObjects(doc.SelStart(), doc.SelEnd());
    }
  }
}

TEST(RichEditDocumentTest, FindsWebAddresses) {
  ui::RichEditDocument doc;
  doc.SetMultiLine(true);
  doc.Replace(0, 0, L"看 https://example.com/a?b=1, 和 www.test.cn。以及 nohttp://x");
  auto urls = doc.FindUrls();
  ASSERT_EQ(urls.size(), 2u);
  EXPECT_EQ(doc.GetText().substr(urls[0].first, urls[0].second - urls[0].first), L"https://example.com/a?b=1");
  EXPECT_EQ(doc.GetText().substr(urls[1].first, urls[1].second - urls[1].first), L"www.test.cn");
}

// With a limit of 4 units, a, b and the emoji (2 units) fill it, so c and d are dropped; the end
// of the whole selection then reads 4, not the 3 positions.
TEST_F(RichEditTest, TypingRespectsTheLimitAndSelectAllReplaces) {
  ui::RichEdit* name = Edit(L"username");
  name->SetLimitText(4);
  name->SetFocus();
  driver_->Type(L"ab\U0001F600cd");
  EXPECT_EQ(name->GetText(), L"ab\U0001F600");
  long s = 0, e = 0;
  name->SetSel(0, -1);
  name->GetSel(s, e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 4);  // UTF-16 units
  driver_->Type(L"x");
  EXPECT_EQ(name->GetText(), L"x");
}

// Trace: after "hello" the caret is at 5, two Lefts bring it to 3, and Backspace deletes the l at
// 2, leaving "helo" with the caret at 2. Shift+Home selects "he" and Delete leaves "lo". Each
// Ctrl+Z then takes back one step: the delete, the backspace, and finally all the typing.
TEST_F(RichEditTest, KeyboardEditingAndUndo) {
  ui::RichEdit* name = Edit(L"username");
  name->SetFocus();
  driver_->Type(L"hello");
  driver_->Key(VK_LEFT);
  driver_->Key(VK_LEFT);
  driver_->Key(VK_BACK);
  EXPECT_EQ(name->GetText(), L"helo");
  driver_->Key(VK_HOME, false, true);  // select to the start
  EXPECT_EQ(name->GetSelText(), L"he");
  driver_->Key(VK_DELETE);
  EXPECT_EQ(name->GetText(), L"lo");
  driver_->Key('Z', true);
  EXPECT_EQ(name->GetText(), L"helo");
  driver_->Key('Z', true);
  EXPECT_EQ(name->GetText(), L"hello");
  // The whole run of typing is one step.
  driver_->Key('Z', true);
  EXPECT_EQ(name->GetText(), L"");
}

// The skin's password box starts masked, as the first Copy shows by leaving "before" on the
// clipboard; GetText still returns the real text, and once unmasked the same Copy puts it there.
TEST_F(RichEditTest, PasswordModeMasksAndKeepsTheTextOffTheClipboard) {
  ui::RichEdit* pass = Edit(L"password");
  ui::GetHostPlatform()->SetClipboardData("text", "before");
  pass->SetText(L"secret");
  pass->SetSel(0, -1);
  pass->Copy();
  std::string clip;
  ASSERT_TRUE(ui::GetHostPlatform()->GetClipboardData("text", &clip));
  EXPECT_EQ(clip, "before");
  EXPECT_EQ(pass->GetText(), L"secret");
  pass->SetPassword(false);
  pass->Copy();
  ui::GetHostPlatform()->GetClipboardData("text", &clip);
  EXPECT_EQ(clip, "secret");
}

// The handler keeps only printable ASCII. Typing 'a' raises one change and the handler sets "a";
// typing '中' raises a second, and the handler sets "a" again without raising a third.
TEST_F(RichEditTest, SetTextFromItsOwnChangeHandlerDoesNotReenter) {
  ui::RichEdit* pass = Edit(L"password");
  int calls = 0;
  pass->AttachTextChange([&](ui::EventArgs*) {
    ++calls;
    std::wstring kept;
    for (wchar_t c : pass->GetText()) {
      if (c >= 0x20 && c <= 0x7E) kept += c;
    }
    pass->SetText(kept);
    return true;
  });
  pass->SetFocus();
  driver_->Type(L"a中");
  EXPECT_EQ(pass->GetText(), L"a");
  EXPECT_EQ(calls, 2);  // one per typed character, none from the handler's own set
  long s = 0, e = 0;
  pass->GetSel(s, e);
  EXPECT_EQ(s, 1);  // the caret stands at the end
}

// The bubbled handler on root records each Tab and Return event by the name of the box that sent
// it.
TEST_F(RichEditTest, TabAndReturnReachTheRootsEveryEventHandler) {
  std::vector<std::pair<std::wstring, int>> seen;
  static_cast<ui::Box*>(driver_->Find(L"root"))->AttachBubbledEvent(ui::kEventAll, [&](ui::EventArgs* a) {
    if (a->Type == ui::kEventTab || a->Type == ui::kEventReturn) seen.push_back({a->pSender->GetName(), a->Type});
    return true;
  });
  Edit(L"username")->SetFocus();
  driver_->Key(VK_TAB);
  EXPECT_TRUE(driver_->Focused(L"username"));  // the window decides where focus goes
  // In the single-line box, Return raises an event and adds nothing to the text.
  driver_->Key(VK_RETURN);
  Edit(L"multi")->SetFocus();
  driver_->Type(L"x");
  driver_->Key(VK_RETURN, true);  // Ctrl+Return breaks the line
  driver_->Key(VK_RETURN, false, true);  // and so does Shift+Return
  driver_->Key(VK_RETURN);
  // Ctrl+Return and Shift+Return each add one \r; the plain Return that follows raises an event
  // and adds no break.
  EXPECT_EQ(Edit(L"multi")->GetText(), L"x\r\r");
  EXPECT_EQ(seen, (std::vector<std::pair<std::wstring, int>>{
                      {L"username", ui::kEventTab}, {L"username", ui::kEventReturn}, {L"multi", ui::kEventReturn}}));
}

TEST_F(RichEditTest, ClickOnAWebAddressRaisesLinkClickWithItsText) {
  ui::RichEdit* multi = Edit(L"multi");
  multi->SetText(L"https://example.com");
  std::wstring clicked;
  multi->AttachLinkClick([&](ui::EventArgs* a) {
    EXPECT_EQ(a->Type, 47);
    clicked = a->text;
    return true;
  });
  // The layout has to run first so that GetPos gives the box's real place for the clicks.
  window_->UpdateLayout();
  ui::UiRect r = multi->GetPos();
  driver_->ClickAt(ui::CPoint(r.left + 20, r.top + 10));
  EXPECT_EQ(clicked, L"https://example.com");
  clicked.clear();
  // A click in the box but below the text raises no link event, which leaves clicked empty.
  driver_->ClickAt(ui::CPoint(r.left + 20, r.bottom - 10));  // below the text
  EXPECT_EQ(clicked, L"");
}

// Both measures use a width of 200; three lines must come out taller than twice one line. After
// layout the box's height equals the natural height, and a hook that returns true replaces the
// measured size with its own.
TEST_F(RichEditTest, NaturalSizeGrowsWithLinesAndAutoHeightFollows) {
  ui::RichEdit* notes = Edit(L"notes");
  notes->SetText(L"一");
  ui::CSize one = notes->GetNaturalSize(200);
  notes->SetText(L"一\r二\r三");
  ui::CSize three = notes->GetNaturalSize(200);
  EXPECT_GT(three.cy, one.cy * 2);
  window_->UpdateLayout();
  EXPECT_EQ(notes->GetPos().GetHeight(), three.cy);
  notes->SetNaturalSizeHook([](int, ui::CSize* size) {
    *size = ui::CSize(10, 77);
    return true;
  });
  EXPECT_EQ(notes->GetNaturalSize(200).cy, 77);
}

// Typing and Backspace change nothing in the read-only box, yet selecting all still works.
TEST_F(RichEditTest, ReadOnlyRefusesEditsButSelects) {
  ui::RichEdit* name = Edit(L"username");
  name->SetText(L"fixed");
  name->SetReadOnly(true);
  name->SetFocus();
  driver_->Type(L"zz");
  driver_->Key(VK_BACK);
  EXPECT_EQ(name->GetText(), L"fixed");
  name->SetSel(0, -1);
  EXPECT_EQ(name->GetSelText(), L"fixed");
}

// A chat's shown texts are read-only boxes filled once: they keep no undo
// history, and undo never reaches back past a read-only time.
TEST_F(RichEditTest, AReadOnlyBoxKeepsNoUndoHistory) {
  // Going read-only drops the undo history, and edits made while read-only, even those asking to
  // be undoable, add none.
  ui::RichEdit* name = Edit(L"username");
  name->SetFocus();
  driver_->Type(L"ab");
  ASSERT_TRUE(name->CanUndo());
  name->SetReadOnly(true);
  EXPECT_FALSE(name->CanUndo());
  name->ReplaceSel(L"c", true);
  name->AppendText(L"d", true);
  EXPECT_EQ(name->GetText(), L"abcd");
  EXPECT_FALSE(name->CanUndo());
  name->SetReadOnly(false);
  driver_->Key('Z', true);
  // Once editable again, Ctrl+Z has nothing to take back, so the text stays "abcd".
  EXPECT_EQ(name->GetText(), L"abcd");
  name->ReplaceSel(L"e", true);
  driver_->Key('Z', true);
  // The e is recorded as a step of its own, and undo takes back only it, never anything from
  // before the read-only time.
  EXPECT_EQ(name->GetText(), L"abcd");
}

}  // namespace

namespace {

// Twenty lines, each closed with Ctrl+Return, outgrow the box; the caret's rectangle must still
// lie between its top and its bottom.
TEST_F(RichEditTest, CaretStaysInViewWhenTheTextOutgrowsTheBox) {
  ui::RichEdit* multi = Edit(L"multi");
  multi->SetFocus();
  window_->UpdateLayout();
  for (int i = 0; i < 20; ++i) {
    driver_->Type(L"第" + std::to_wstring(i) + L"行");
    driver_->Key(VK_RETURN, true);
  }
  // The box's rectangle is read once; the caret checks after Ctrl+Home are made against the same
  // place.
  ui::UiRect box = multi->GetPos();
  ui::UiRect caret = multi->GetCaretRect();
  EXPECT_GE(caret.top, box.top);
  EXPECT_LE(caret.bottom, box.bottom);
  // Back at the top, the caret is in view again.
  driver_->Key(VK_HOME, true);
  caret = multi->GetCaretRect();
  EXPECT_GE(caret.top, box.top);
  EXPECT_LT(caret.top, box.top + 20);
}

}  // namespace

namespace {

// Positions: a0 b1 c2 \r3 d4 e5 f6 \r7 g8. From 5, Up keeps column 1 and lands on 1; two
// Shift+Downs extend the selection to 5 and then to 9, which selects "bc\rdef\rg".
TEST_F(RichEditTest, UpAndDownMoveBetweenLines) {
  ui::RichEdit* multi = Edit(L"multi");
  multi->SetText(L"abc\rdef\rghi");
  multi->SetFocus();
  window_->UpdateLayout();
  multi->SetSel(5, 5);  // d e|f
  driver_->Key(VK_UP);
  long s = 0, e = 0;
  multi->GetSel(s, e);
  EXPECT_EQ(s, 1);
  driver_->Key(VK_DOWN, false, true);
  driver_->Key(VK_DOWN, false, true);
  EXPECT_EQ(multi->GetSelText(), L"bc\rdef\rg");
}

}  // namespace

namespace {

TEST_F(RichEditTest, DoubleClickSelectsAWord) {
  ui::RichEdit* multi = Edit(L"multi");
  multi->SetText(L"hello world");
  window_->UpdateLayout();
  ui::UiRect r = multi->GetPos();
  ui::CPoint pt(r.left + 10, r.top + 10);
  // Raw messages in the order a double click arrives: down, up, double-click, up, all at a point
  // within "hello".
  window_->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  window_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  window_->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  window_->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  EXPECT_EQ(multi->GetSelText(), L"hello");
}

}  // namespace

namespace {

// The display's clipboard is read by running the main loop until the
// answer comes, so anything queued may run in between.
class LoopingClipboard : public ui::HeadlessPlatform {
 public:
  // Pumping before the answer lets any queued task, such as a window's close, run in the middle of
  // the read, as on a display.
  bool GetClipboardData(const std::string& format, std::string* bytes) override {
    ui::TestDriver::Pump();
    return HeadlessPlatform::GetClipboardData(format, bytes);
  }
};

// The first paste works as usual; the second one starts its clipboard read after Close has been
// queued, so the window ends during the read.
TEST_F(RichEditTest, PasteWhileTheWindowClosesDuringTheClipboardWait) {
  ui::SetHostPlatform(std::make_unique<LoopingClipboard>());
  ui::GetHostPlatform()->SetClipboardData("text", "pasted");
  ui::RichEdit* name = Edit(L"username");
  name->SetFocus();
  driver_->Key('V', true);
  EXPECT_EQ(name->GetText(), L"pasted");
  HWND hwnd = window_->GetHWND();
  window_->Close();  // queued: runs inside the clipboard wait
  driver_->Key('V', true);
  EXPECT_FALSE(ui::IsWindow(hwnd));
  ui::TestDriver::Pump();
  // The plain headless host goes back, so later tests do not pump inside their clipboard reads.
  ui::SetHostPlatform(std::make_unique<ui::HeadlessPlatform>());
}

// The object would take the place of "ef": 6 - 2 + 1 = 5 units, over the limit of 3, so it is
// refused and neither the text nor the selection changes.
TEST_F(RichEditTest, AnObjectThatDoesNotFitLeavesTextAndSelectionAsTheyWere) {
  class Face : public ui::RichEditObject {
   public:
    ui::CSize GetSize() const override { return ui::CSize(24, 24); }
  };
  ui::RichEdit* name = Edit(L"username");
  name->SetText(L"abcdef");
  name->SetLimitText(3);  // a lower limit keeps the text
  name->SetSel(4, 6);
  EXPECT_FALSE(name->InsertObject(std::make_shared<Face>()));
  EXPECT_EQ(name->GetText(), L"abcdef");
  EXPECT_EQ(name->GetSelText(), L"ef");
  name->SetFocus();
  // Home from the caret must land on 0, with no selection left behind by the refused insert.
  driver_->Key(VK_HOME);  // walks the text from the caret
  long s = -1, e = -1;
  name->GetSel(s, e);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(e, 0);
}

// Every pasted line end becomes one \r. With limit 3, "a\r\nbc" keeps a, the break and b, because
// CR LF counts as a single unit.
TEST_F(RichEditTest, PastedLineEndsBecomeOneBreakEach) {
  struct Case {
    const char* name;
    const char* clipboard;
    std::size_t limit;
    std::wstring text;
  } cases[] = {
      {"CR LF", "a\r\nb", 0, L"a\rb"},
      {"lone CR", "a\rb", 0, L"a\rb"},
      {"lone LF", "a\nb", 0, L"a\rb"},
      {"two CR LF make an empty line", "a\r\n\r\nb", 0, L"a\r\rb"},
      {"two LF make an empty line", "a\n\nb", 0, L"a\r\rb"},
      {"CR LF then LF", "a\r\n\nb", 0, L"a\r\rb"},
      {"two CR", "a\r\rb", 0, L"a\r\rb"},
      {"LF CR is two breaks", "a\n\rb", 0, L"a\r\rb"},
      {"CR LF counts one unit against the limit", "a\r\nbc", 3, L"a\rb"},
  };
  ui::RichEdit* multi = Edit(L"multi");
  multi->SetFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    multi->SetText(L"");
    multi->SetLimitText(static_cast<int>(c.limit));
    ui::GetHostPlatform()->SetClipboardData("text", c.clipboard);
    driver_->Key('V', true);
    EXPECT_EQ(multi->GetText(), c.text);
  }
}

// Worked cases: "a😀" is 3 units, so limit 4 leaves room for the object and limit 3 does not; "😀😀"
// is 4 units in 2 positions, so limit 4 leaves none.
TEST_F(RichEditTest, AnObjectIsRefusedOneUnitPastTheLimit) {
  class Face : public ui::RichEditObject {
   public:
    ui::CSize GetSize() const override { return ui::CSize(24, 24); }
  };
  // The emoji is one position but two units: a limit counted in positions
  // would let the object in.
  struct Case {
    const char* name;
    std::wstring text;
    int limit;
    bool fits;
  } cases[] = {
      {"one unit left", L"a\U0001F600", 4, true},
      {"no unit left", L"a\U0001F600", 3, false},
      {"no unit left, fewer positions", L"\U0001F600\U0001F600", 4, false},
      {"no limit", L"abc", 0, true},
  };
  ui::RichEdit* name = Edit(L"username");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The limit is lifted before SetText so that each case's text goes in whole, and only then is
    // the case's limit set.
    name->SetLimitText(0);
    name->SetText(c.text);
    name->SetLimitText(c.limit);
    // (-1, -1) puts the caret at the end, where the object goes.
    name->SetSel(-1, -1);
    EXPECT_EQ(name->InsertObject(std::make_shared<Face>()), c.fits);
    EXPECT_EQ(name->GetText().size(), c.text.size() + (c.fits ? 1 : 0));
  }
}

// Grey for the hint a search box holds at rest, the text colour for anything
// typed: the prompt colour is #999999, the text colour #333333.
TEST_F(RichEditTest, ThePlaceholderIsDrawnInThePromptColourAndAnythingElseInTheTextColour) {
  ui::RichEdit* box = Edit(L"username");
  box->SetPlaceholderText(L"搜索订单");
  // The darkest channel in the box decides the colour: 0x90 or more means only the grey #999999
  // was drawn, and 0x60 or less means the text colour #333333 appears. A text equal to the hint is
  // drawn grey, while one that only holds or begins with the hint is not.
  const struct {
    const char* name;
    std::wstring text;
    bool grey;
  } cases[] = {
      {"at rest", L"搜索订单", true},
      {"typed", L"2024", false},
      {"typed after the hint", L"搜索订单2", false},
      {"part of the hint", L"搜索", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    box->SetText(c.text);
    window_->PaintNow();
    const int darkest = ui_test::DarkestIn(window_, box->GetPos());
    if (c.grey) {
      EXPECT_GE(darkest, 0x90);
    } else {
      EXPECT_LE(darkest, 0x60);
    }
  }
}

TEST_F(RichEditTest, ARunInItsOwnColourGoesWithTheTextAndAnEllipsisHidesTheObjectsItCuts) {
  // A square of one colour, found again in the picture.
  class Square : public ui::RichEditObject {
   public:
    explicit Square(DWORD argb) : argb_(argb) {}
    ui::CSize GetSize() const override { return ui::CSize(16, 16); }
    void Paint(ui::Render* render, const ui::UiRect& rect) override { render->FillRect(rect, argb_); }

   private:
    DWORD argb_;
  };
  ui::RichEdit* box = Edit(L"username");
  // A fixed width of 200 with read-only and the end ellipsis: the twelve squares and the tail
  // cannot all fit on the line.
  box->SetFixedWidth(200);
  box->SetReadOnly(true);
  box->SetEndEllipsis(true);
  box->SetText(L"ab找到的字");
  box->SetSel(-1, -1);
  for (int i = 0; i < 12; ++i) box->InsertObject(std::make_shared<Square>(0xFFC000C0));
  box->ReplaceSel(L" and a tail", false);
  // Positions 2 to 6 are the four Chinese characters, painted in the blue 0x0000FF.
  box->SetRunColor(2, 6, L"#FF0000FF");
  window_->PaintNow();
  EXPECT_GT(ui_test::CountColourIn(window_, box->GetPos(), 0x0000FF), 10);
  // The squares run into the cut: those shown stop left of the ellipsis's
  // dots, the rightmost text there is.
  const int last_square =
      ui_test::RightmostIn(window_, box->GetPos(), [](int r, int g, int b) { return r > 0xA0 && g < 0x40 && b > 0xA0; });
  // Pixels with low red and green are taken as the dark dots of the ellipsis, the rightmost text
  // drawn.
  const int ellipsis = ui_test::RightmostIn(window_, box->GetPos(), [](int r, int g, int b) { return r < 0x80 && g < 0x80; });
  EXPECT_GT(last_square, 0);
  EXPECT_LT(last_square, ellipsis);
  // Without the ellipsis the line is clipped, and the run goes with a new text.
  box->SetEndEllipsis(false);
  box->SetText(L"找到的字");
  window_->PaintNow();
  // Once SetText has replaced the text, no blue is left, and the text is drawn in the text colour.
  EXPECT_EQ(ui_test::CountColourIn(window_, box->GetPos(), 0x0000FF), 0);
  EXPECT_LE(ui_test::DarkestIn(window_, box->GetPos()), 0x60);
}

// Whatever the limit cuts off, the box says how many units it dropped, once
// per edit, after its text change; an edit that fits says nothing.
TEST_F(RichEditTest, WhatTheLimitCutsIsReportedInUnits) {
  // Trace with limit 5: typing a to e raises five changes, and f and g each raise only "cut 1".
  // Replacing x of "abcdx" by the emoji needs 2 units where 1 is free, so the whole emoji is cut
  // while the removal of x still counts as a change. The full "01234" refuses the object with a
  // cut and no change.
  class Face : public ui::RichEditObject {
   public:
    ui::CSize GetSize() const override { return ui::CSize(24, 24); }
  };
  ui::RichEdit* name = Edit(L"username");
  std::vector<std::string> seen;
  name->AttachTextChange([&](ui::EventArgs*) {
    seen.push_back("change");
    return true;
  });
  name->AttachEvent(ui::kEventTextLimit, [&](ui::EventArgs* args) {
    seen.push_back("cut " + std::to_string(args->wParam));
    return true;
  });
  struct Case {
    const char* name;
    std::function<void()> edit;
    std::vector<std::string> seen;
  } cases[] = {
      {"typed past the limit", [&] { driver_->Type(L"abcdefg"); },
       {"change", "change", "change", "change", "change", "cut 1", "cut 1"}},
      {"a replaced selection", [&] { name->SetSel(4, 5); name->ReplaceSel(L"xyz"); }, {"change", "cut 2"}},
      {"an emoji needs two units", [&] { name->SetSel(4, 5); name->ReplaceSel(L"\U0001F600"); }, {"change", "cut 2"}},
      {"set text", [&] { name->SetText(L"0123456789"); }, {"change", "cut 5"}},
      {"appended", [&] { name->SetText(L"0123"); name->AppendText(L"45"); }, {"change", "change", "cut 1"}},
      {"an object that does not fit", [&] { name->InsertObject(std::make_shared<Face>()); }, {"cut 1"}},
      {"room left", [&] { name->SetText(L"ab"); name->ReplaceSel(L"c"); }, {"change", "change"}},
  };
  name->SetLimitText(5);
  name->SetFocus();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    seen.clear();
    c.edit();
    EXPECT_EQ(seen, c.seen);
  }
}

}  // namespace

namespace {

// What the window painted inside a rectangle, pixel by pixel.
std::vector<std::uint32_t> PaintedIn(ui::Window* window, const ui::UiRect& r) {
  // Each pixel is packed as 0xRRGGBB in the order visited, so two calls over the same rectangle
  // compare pixel for pixel.
  std::vector<std::uint32_t> pixels;
  ui_test::ForEachPixelIn(window, r, [&](int, int red, int green, int blue) {
    pixels.push_back(static_cast<std::uint32_t>(red << 16 | green << 8 | blue));
  });
  return pixels;
}

}  // namespace

// Only the edits drawn or measured last keep their shaped text; one that
// gave it up shapes it again when wanted, and draws and measures as before.
TEST_F(RichEditTest, OnlyTheLastDrawnEditsKeepTheirShapedText) {
  // The shown box is painted first so that it holds its layout; its caret and pixels are kept to
  // compare with later.
  ui::RichEdit* shown = Edit(L"multi");
  shown->SetText(L"第一行 https://example.com/a 的文字\n第二行");
  window_->PaintNow();
  ASSERT_TRUE(shown->HoldsLayout());
  const ui::UiRect shown_caret = shown->GetCaretRect();
  const std::vector<std::uint32_t> painted = PaintedIn(window_, shown->GetPos());

  // More edits than are kept, each measured in turn (out of view: a box
  // that is not drawn still measures its caret).
  auto* root = static_cast<ui::Box*>(driver_->Find(L"root"));
  std::vector<ui::RichEdit*> others;
  std::vector<ui::UiRect> carets;
  // kHeldLayouts + 10 new boxes, each measured in turn through GetCaretRect: the shown box and the
  // first 10 fall out, and the last kHeldLayouts keep theirs.
  for (std::size_t i = 0; i < ui::RichEdit::kHeldLayouts + 10; ++i) {
    auto* edit = new ui::RichEdit;
    edit->SetFixedHeight(30);
    ASSERT_TRUE(root->Add(edit));
    edit->SetText(L"文字 " + std::to_wstring(i));
    others.push_back(edit);
  }
  for (ui::RichEdit* edit : others) carets.push_back(edit->GetCaretRect());
  EXPECT_LE(ui::RichEdit::HeldLayoutCount(), ui::RichEdit::kHeldLayouts);
  EXPECT_FALSE(shown->HoldsLayout());
  for (std::size_t i = 0; i < others.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(others[i]->HoldsLayout(), i >= 10);
  }

  // Wanted again: the same caret, the same pixels, and still no more kept.
  EXPECT_EQ(others[0]->GetCaretRect(), carets[0]);
  EXPECT_TRUE(others[0]->HoldsLayout());
  EXPECT_FALSE(others[10]->HoldsLayout());
  EXPECT_EQ(shown->GetCaretRect(), shown_caret);
  // The shown box is painted again with a layout shaped anew, and must give the very same pixels.
  shown->Invalidate();
  window_->PaintNow();
  EXPECT_EQ(PaintedIn(window_, shown->GetPos()), painted);
  EXPECT_LE(ui::RichEdit::HeldLayoutCount(), ui::RichEdit::kHeldLayouts);

  // An edit that goes takes its place in the count with it.
  const std::size_t held = ui::RichEdit::HeldLayoutCount();
  // others.back() was measured last and is still held, so removing it must lower the count by
  // exactly one.
  ASSERT_TRUE(others.back()->HoldsLayout());
  root->Remove(others.back());
  EXPECT_EQ(ui::RichEdit::HeldLayoutCount(), held - 1);
}
