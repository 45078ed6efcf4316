// Drafts coming back into the input box, and the chat rows' previews.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chat_content/emoji_table.h"
#include "chat_content/path_text.h"
#include "chat_content/rich_edit_objects.h"
#include "core/path_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "main_window/main_wnd_test_util.h"
#include "main_window/session_row.h"
#include "platform/video_head_test_util.h"

namespace {

namespace fs = std::filesystem;

void WriteText(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Opening chats asks for the customers' orders: the chat fixture waits for
// them before the service goes.
class MainWndDraftsTest : public main_wnd_test::MainWndChatTest {
 protected:
  void SetUp() override {
    MainWndChatTest::SetUp();
    // Face 3 is a smile, face 12 a heart; both with their characters.
    WriteText(GetExeDir() / "res" / "emoji.xml",
              R"(<r><g><f ID="3" Tag="[微笑]" File="smile.png" code="D83DDE0A"/>)"
              R"(<f ID="12" Tag="[爱心]" File="heart.png" code="2764"/></g></r>)");
    ui::LoadEmojiTable();
    files_ = fs::temp_directory_path() / ("orv_drafts_" + std::to_string(::getpid()));
    fs::create_directories(files_);
    fs::copy_file(fs::path(ORV_SOURCE_DIR) / "resources/themes/default/res/orvanta_48.png", files_ / "shot.png",
                  fs::copy_options::overwrite_existing);
    WriteText(files_ / "offer.txt", "offer");
    WriteText(files_ / "clip.mp4", platform_test::VideoHead());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(files_, ec);
    // Later tests of this program see no faces, as before this one.
    fs::remove(GetExeDir() / "res" / "emoji.xml", ec);
    ui::LoadEmojiTable();
    MainWndChatTest::TearDown();
  }
  std::wstring Path(const char* name) const { return ui::TextFromPath(files_ / name); }
  // The input box after an empty box got the draft.
  std::vector<ui::ContentElement> Restore(const std::wstring& draft) {
    ui::RichEdit* edit = Input();
    edit->SetText(L"");
    wnd_->RestoreDraft(draft);
    return ui::GetRichEditElements(edit);
  }
  ui::RichEdit* Input() { return static_cast<ui::RichEdit*>(driver_->Find(L"input_edit")); }
  // Opens the customer's chat as a click on its row of all sessions does.
  void Open(const std::wstring& customer) {
    auto* list = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
    ui::EventArgs args;
    args.Type = ui::kEventClick;
    args.pSender = list ? list->FindSubControl(customer) : nullptr;
    ASSERT_NE(args.pSender, nullptr);
    wnd_->OnSessionRowClick(&args);
    ui::TestDriver::Pump();
    ASSERT_EQ(wnd_->GetOpenSessionId(), customer);
  }
  std::wstring RowPreview(const std::wstring& customer) {
    auto* list = static_cast<ui::ListBox*>(driver_->Find(L"user_list_item"));
    ui::Control* row = list ? list->FindSubControl(customer) : nullptr;
    ui::Control* label = row ? static_cast<ui::Box*>(row)->FindSubControl(ui::kRowPreview) : nullptr;
    return label ? label->GetText() : L"<none>";
  }

  fs::path files_;
};

struct Element {
  int type;
  std::wstring text;
};

TEST_F(MainWndDraftsTest, DraftsComeBackWithTheirTextFacesAndFilesThatStillExist) {
  ASSERT_NE(SignIn(), nullptr);
  ASSERT_NE(Input(), nullptr);
  const fs::path own_db = GetAllUsersDir() / (std::string("DRAFT") + kUserDatabaseSuffix);
  WriteText(own_db, "SQLite format 3");
  const std::wstring gone = Path("gone.txt");
  struct Case {
    const char* name;
    std::wstring draft;
    std::vector<Element> elements;
  } cases[] = {
      {"plain text keeps its slash", L"a/b and c/", {{0, L"a/b and c/"}}},
      {"carriage returns go", L"one\r\ntwo", {{0, L"one\rtwo"}}},
      {"text, face, text", L"你好/f[003]/再见", {{0, L"你好f[003]再见"}}},
      {"unknown face vanishes", L"x/f[099]/y", {{0, L"xy"}}},
      {"picture", L"see /c[" + Path("shot.png") + L"]/ ok", {{0, L"see "}, {2, Path("shot.png")}, {0, L" ok"}}},
      {"file", L"/o[" + Path("offer.txt") + L"]/", {{4, Path("offer.txt")}}},
      {"video", L"/c[" + Path("clip.mp4") + L"]/", {{5, Path("clip.mp4")}}},
      {"file that is gone", L"a/o[" + gone + L"]/b", {{0, L"ab"}}},
      {"picture that is gone", L"/c[" + Path("nothing.png") + L"]/", {}},
      {"the client's own database", L"/o[" + ui::TextFromPath(own_db) + L"]/", {}},
      {"typed marker text without its close", L"x/f[003 y", {{0, L"x/f[003 y"}}},
      {"typed escape text stays", L"a*&*b", {{0, L"a*&*b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ui::ContentElement> got = Restore(c.draft);
    EXPECT_EQ(got.size(), c.elements.size());
    if (got.size() != c.elements.size()) continue;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].type, c.elements[i].type) << i;
      EXPECT_EQ(got[i].text, c.elements[i].text) << i;
    }
  }
}

TEST_F(MainWndDraftsTest, ADraftReplacesTheSelectionAndAnEmptyDraftOnlyClearsIt) {
  ASSERT_NE(SignIn(), nullptr);
  ui::RichEdit* edit = Input();
  ASSERT_NE(edit, nullptr);
  edit->SetText(L"keep this");
  edit->SetSel(5, 9);
  wnd_->RestoreDraft(L"");
  EXPECT_EQ(edit->GetText(), L"keep ");
  edit->SetSel(0, 4);
  wnd_->RestoreDraft(L"hold/f[012]/");
  std::vector<ui::ContentElement> got = ui::GetRichEditElements(edit);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].text, L"holdf[012] ");
}

TEST_F(MainWndDraftsTest, LeavingAChatAndComingBackKeepsEveryElementOfTheBoxInOrder) {
  StoreContacts(2);
  ASSERT_NE(SignIn(), nullptr);
  Open(L"20001");
  ui::RichEdit* edit = Input();
  ASSERT_EQ(ui::InsertTextWithEmoji(edit, L"报价f[003]见"), 1);
  ASSERT_TRUE(ui::InsertImage(edit, Path("shot.png")));
  edit->ReplaceSel(L"和\r\n", true);
  ASSERT_TRUE(ui::InsertFile(edit, Path("offer.txt")));
  ASSERT_TRUE(ui::InsertVideo(edit, Path("clip.mp4")));
  ASSERT_EQ(ui::InsertTextWithEmoji(edit, L"f[012]"), 1);
  const std::vector<ui::ContentElement> typed = ui::GetRichEditElements(edit);
  const std::size_t objects = edit->GetDocument().GetObjectCount();
  ASSERT_EQ(typed.size(), 6u);
  ASSERT_EQ(objects, 5u);

  Open(L"20002");
  EXPECT_TRUE(ui::GetRichEditElements(edit).empty());
  // The row says what waits there, pictures and files included.
  EXPECT_EQ(RowPreview(L"20001"), L"[草稿] 报价[微笑]见[图片]和...");

  Open(L"20001");
  const std::vector<ui::ContentElement> back = ui::GetRichEditElements(edit);
  ASSERT_EQ(back.size(), typed.size());
  for (std::size_t i = 0; i < typed.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i].type, typed[i].type);
    EXPECT_EQ(back[i].text, typed[i].text);
    EXPECT_EQ(back[i].path, typed[i].path);
  }
  EXPECT_EQ(edit->GetDocument().GetObjectCount(), objects);
  // The draft is used up: one more round trip brings it back once.
  EXPECT_EQ(wnd_->FindDraft(L"20001"), nullptr);
}

// Text that only looks like an attachment frame came back from the draft
// as an attachment of that local file, which the next send uploaded.
TEST_F(MainWndDraftsTest, TextTypedLikeAnAttachmentComesBackAsTheTextItIs) {
  StoreContacts(2);
  ASSERT_NE(SignIn(), nullptr);
  Open(L"20001");
  ui::RichEdit* edit = Input();
  const std::wstring typed = L"/o[" + Path("offer.txt") + L"]/ and /c[" + Path("shot.png") + L"]/ and /f[003]/";
  edit->ReplaceSel(typed, true);
  ASSERT_EQ(edit->GetDocument().GetObjectCount(), 0u);
  Open(L"20002");
  Open(L"20001");
  EXPECT_EQ(edit->GetDocument().GetObjectCount(), 0u);
  const std::vector<ui::ContentElement> back = ui::GetRichEditElements(edit);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].type, 0);
  EXPECT_EQ(back[0].text, typed);
}

TEST_F(MainWndDraftsTest, PreviewsShowFacesByTheirTags) {
  StoreContacts(2);
  ASSERT_NE(SignIn(), nullptr);
  auto* chats = static_cast<ui::ListBox*>(driver_->Find(L"tourist_list_item"));
  ASSERT_NE(chats, nullptr);
  // A message makes a chat row for a chatting session.
  ui::SessionInfo* chatting = wnd_->FindSession(L"20001");
  ASSERT_NE(chatting, nullptr);
  chatting->IsChat = true;
  wnd_->UpdateSessionItems(chatting);
  ASSERT_NE(chats->FindSubControl(L"20001"), nullptr);
  ui::SessionInfo session = *chatting;
  struct Case {
    const char* name;
    std::wstring preview;
    std::wstring shown;
  } cases[] = {
      {"face code", L"好的f[003]", L"好的[微笑]"},
      {"emoji character", L"谢谢\U0001F60A\u2764", L"谢谢[微笑][爱心]"},
      {"code and character", L"f[012]\u2764f[012]", L"[爱心][爱心][爱心]"},
      {"unknown code stays", L"f[099]", L"f[099]"},
      {"empty", L"", L""},
  };
  ui::Control* label = chats->FindSubControl(L"20001")->FindSubControl(L"strDes");
  ASSERT_NE(label, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    label->SetText(L"stale");
    session.preview = c.preview;
    wnd_->UpdateSessionPreview(session);
    EXPECT_EQ(label->GetText(), c.shown);
  }
  // A session without a chat row is passed over.
  ui::SessionInfo stranger;
  stranger.Id = L"no-such-session";
  stranger.preview = L"x";
  wnd_->UpdateSessionPreview(stranger);
}

}  // namespace
