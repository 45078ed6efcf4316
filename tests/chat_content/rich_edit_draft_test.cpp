#include "chat_content/rich_edit_draft.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat_content/chat_content_test_util.h"
#include "chat_content/image_ole_object.h"
#include "chat_content/path_text.h"
#include "chat_content/rich_edit_objects.h"
#include "core/path_util.h"
#include "framework/ui/rich_edit.h"
#include "platform/video_head_test_util.h"

namespace {

namespace fs = std::filesystem;
using chat_test::ChatContentTest;
using chat_test::InstallFolder;

// The box's positions as text: objects as {kind:face id:text}.
std::wstring Describe(ui::RichEdit* box) {
  std::wstring out;
  const ui::RichEditDocument& doc = box->GetDocument();
  for (std::size_t i = 0; i < doc.GetText().size(); ++i) {
    auto object = std::dynamic_pointer_cast<ui::ImageOleObject>(doc.GetObjectAt(i));
    if (!object) {
      out.push_back(doc.GetText()[i]);
      continue;
    }
    out += L"{" + std::to_wstring(object->GetKind()) + L":" + std::to_wstring(object->GetFaceId()) + L":" +
           object->GetText() + L":" + object->GetPicturePath() + L"}";
  }
  return out;
}

class RichEditDraftTest : public ChatContentTest {
 protected:
  std::wstring Res(const std::string& relative) const { return ui::TextFromPath(install_->res() / relative); }
  std::wstring Plain(const std::string& name, const std::string& content = "x") const {
    fs::path file = install_->root() / "files" / name;
    InstallFolder::WriteFile(file, content);
    return ui::TextFromPath(file);
  }
  // The box read as a draft, emptied, and the draft put back.
  void RoundTrip() {
    const ui::Draft draft = ui::ReadDraft(box_.get());
    box_->SetText(L"");
    ui::InsertDraft(box_.get(), draft);
  }
};

TEST_F(RichEditDraftTest, EveryElementComesBackInItsPlace) {
  const std::wstring picture = Res("emoji/face02.png");
  const std::wstring file = Plain("报价单.pdf");
  const std::wstring video = Plain("clip.mp4", platform_test::VideoHead());
  box_->SetText(L"a / b\r\nc");
  ASSERT_TRUE(ui::InsertEmoji(box_.get(), L"face05.png", 5));
  ASSERT_TRUE(ui::InsertSticker(box_.get(), L"lt\\lt001.png", L"lt"));
  ASSERT_TRUE(ui::InsertImage(box_.get(), picture));
  box_->ReplaceSel(L"mid", true);
  ASSERT_TRUE(ui::InsertFile(box_.get(), file));
  ASSERT_TRUE(ui::InsertVideo(box_.get(), video));
  ASSERT_EQ(ui::InsertTextWithEmoji(box_.get(), L"f[020]end"), 1);
  const std::wstring before = Describe(box_.get());
  const std::vector<ui::ContentElement> elements = ui::GetRichEditElements(box_.get());

  RoundTrip();
  EXPECT_EQ(Describe(box_.get()), before);
  const std::vector<ui::ContentElement> back = ui::GetRichEditElements(box_.get());
  ASSERT_EQ(back.size(), elements.size());
  for (std::size_t i = 0; i < back.size(); ++i) {
    EXPECT_EQ(back[i].type, elements[i].type) << i;
    EXPECT_EQ(back[i].text, elements[i].text) << i;
  }
  EXPECT_EQ(ui::DraftText(ui::ReadDraft(box_.get())), L"a / b\rc[脸5]lt[图片]mid[文件][图片][二组]end");
}

// Typed text that looks like a marker came back as the object it names: a
// local file the next send would upload.
TEST_F(RichEditDraftTest, TypedTextStaysTextWhateverItLooksLike) {
  const std::wstring typed[] = {
      L"/o[" + Plain("id_rsa") + L"]/",
      L"/c[" + Res("emoji/face01.png") + L"]/",
      L"f[003] and /f[003]/",
      L"o[" + Plain("id_rsa") + L"]",
      L"*&*/*&*",
  };
  for (const std::wstring& text : typed) {
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    box_->SetText(text);
    RoundTrip();
    EXPECT_EQ(box_->GetDocument().GetObjectCount(), 0u);
    EXPECT_EQ(box_->GetText(), text);
  }
}

TEST_F(RichEditDraftTest, FilesThatAreGoneOrMayNotBeSentStayOut) {
  const std::wstring gone = Plain("gone.txt");
  // One of the client's own databases, by its own name in its own folder.
  const fs::path db = GetAllUsersDir() / (std::string("abc") + kUserDatabaseSuffix);
  InstallFolder::WriteFile(db, "SQLite format 3");
  ui::Draft draft(5);
  draft[0].text = L"x";
  draft[1] = ui::DraftElement{ui::kOleKindFile, gone, L"", 0, false};
  draft[2] = ui::DraftElement{ui::kOleKindPicture, ui::TextFromPath(db), ui::TextFromPath(db), 0, false};
  draft[3] = ui::DraftElement{ui::kOleKindVideo, ui::TextFromPath(db), ui::TextFromPath(db), 0, false};
  // A sticker whose picture lies outside the sticker sets.
  draft[4] = ui::DraftElement{ui::kOleKindFace, L"lt", Plain("elsewhere.png"), 0, true};
  fs::remove(ui::PathFromText(gone));
  box_->SetText(L"");
  ui::InsertDraft(box_.get(), draft);
  EXPECT_EQ(Describe(box_.get()), L"x");
}

TEST_F(RichEditDraftTest, TheSendWalkTakesTextRunsWithTheirFacesAndObjectsApart) {
  const std::wstring picture = Res("emoji/face02.png");
  box_->SetText(L"hi ");
  ASSERT_TRUE(ui::InsertEmoji(box_.get(), L"face05.png", 5));
  box_->ReplaceSel(L" there", true);
  ASSERT_TRUE(ui::InsertImage(box_.get(), picture));
  ASSERT_TRUE(ui::InsertSticker(box_.get(), L"lt\\lt001.png", L"lt"));
  const std::vector<ui::DraftMessage> messages = ui::SplitDraftIntoMessages(ui::ReadDraft(box_.get()));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].element.type, 0);
  EXPECT_EQ(messages[0].element.text, L"hi f[005] there");
  ASSERT_EQ(messages[0].parts.size(), 3u);
  EXPECT_EQ(messages[0].parts[1].type, ui::kOleKindFace);
  EXPECT_EQ(messages[0].parts[1].face_id, 5);
  EXPECT_EQ(messages[1].element.type, ui::kOleKindPicture);
  EXPECT_EQ(messages[1].element.path, picture);
  EXPECT_EQ(messages[2].element.type, ui::kOleKindPicture);
  EXPECT_EQ(messages[2].element.path, Res("stickers/lt/lt001.png"));
  ASSERT_EQ(messages[2].parts.size(), 1u);
  EXPECT_TRUE(messages[2].parts[0].sticker);
  // What a message was made of goes back as it was.
  box_->SetText(L"");
  for (const ui::DraftMessage& message : messages) ui::InsertDraft(box_.get(), message.parts);
  const std::vector<ui::ContentElement> back = ui::GetRichEditElements(box_.get());
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].text, L"hi f[005] there");
  EXPECT_EQ(back[2].path, Res("stickers/lt/lt001.png"));
}

}  // namespace
