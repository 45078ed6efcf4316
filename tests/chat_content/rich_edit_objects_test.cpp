/*
 * Tests the functions that put faces, stickers, pictures, files and videos into a RichEdit as
 * objects, and that read the content back as elements or as text with face tags. Each test works
 * on the fixture's box_ and install folder from ChatContentTest. Describe renders the box position
 * by position, with each object as {kind:face id}, so one string checks both the text and the
 * objects. Res and Plain build paths as the wide text the insert functions take, and Plain also
 * writes its file under the install root's files folder. Several tests check the limits the
 * inserts keep: nine limited objects, one copy of a file, and refusal of the client's own data
 * files.
 */
#include "chat_content/rich_edit_objects.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

#include "chat_content/chat_content_test_util.h"
#include "chat_content/path_text.h"
#include "chat_content/emoji_table.h"
#include "chat_content/image_ole_object.h"
#include "framework/ui/headless_host.h"
#include "framework/ui/rich_edit.h"
#include "platform/video_head_test_util.h"

namespace {

namespace fs = std::filesystem;
using chat_test::ChatContentTest;
using chat_test::InstallFolder;
using ui::ContentElement;

// Gives null both for a position holding plain text and for an object that is not an
// ImageOleObject.
std::shared_ptr<ui::ImageOleObject> ObjectAt(ui::RichEdit* box, std::size_t pos) {
  return std::dynamic_pointer_cast<ui::ImageOleObject>(box->GetDocument().GetObjectAt(pos));
}

// The box's positions as text: objects as {kind:face id}.
std::wstring Describe(ui::RichEdit* box) {
  std::wstring out;
  const std::wstring& text = box->GetDocument().GetText();
  // Each object takes one position of the text, so in "hi f[012] there" the face stands where one
  // character would and shows as {1:12}.
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto object = ObjectAt(box, i);
    if (object) out += L"{" + std::to_wstring(object->GetKind()) + L":" + std::to_wstring(object->GetFaceId()) + L"}";
    else out.push_back(text[i]);
  }
  return out;
}

class RichEditObjectsTest : public ChatContentTest {
 protected:
  // A path under the install's res folder, as wide text.
  std::wstring Res(const std::string& relative) const { return ui::TextFromPath(install_->res() / relative); }
  // A plain file in the test's own folder.
  std::wstring Plain(const std::string& name, const std::string& content = "x") const {
    fs::path file = install_->root() / "files" / name;
    InstallFolder::WriteFile(file, content);
    return ui::TextFromPath(file);
  }
};

TEST_F(RichEditObjectsTest, TextWithFaceCodesBecomesFacesAndKeepsMalformedCodes) {
  struct Case {
    const char* name;
    std::wstring text;
    std::wstring shown;
    // The count InsertTextWithEmoji returns; a code with an unknown id or too many digits is
    // removed and no face is made, so it counts 0 and leaves "a  b" with both spaces.
    int faces;
  } cases[] = {
      {"one face between words", L"hi f[012] there", L"hi {1:12} there", 1},
      {"any number of digits", L"f[5]f[0007]", L"{1:5}{1:7}", 2},
      {"nothing between the brackets", L"a f[] b", L"a f[] b", 0},
      {"letters between the brackets", L"f[ab]f[1a]", L"f[ab]f[1a]", 0},
      {"no closing bracket", L"x f[12 y", L"x f[12 y", 0},
      {"unknown id vanishes", L"a f[099] b", L"a  b", 0},
      {"an id of the second group", L"f[020]", L"{1:20}", 1},
      {"too many digits for any id", L"f[99999999999999999999]!", L"!", 0},
      {"no codes at all", L"plain text", L"plain text", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so that Describe shows only that case's insert.
    box_->SetText(L"");
    EXPECT_EQ(ui::InsertTextWithEmoji(box_.get(), c.text), c.faces);
    EXPECT_EQ(Describe(box_.get()), c.shown);
  }
}

// Where each character of the text went, so that a match found in the
// stored text can be coloured in the box: a code's characters at its face,
// a code that vanished at what follows it; counted from the insert's start.
TEST_F(RichEditObjectsTest, InsertedTextTellsWhereEachCharacterWent) {
  box_->SetText(L"ab");
  std::vector<std::size_t> at;
  EXPECT_EQ(ui::InsertTextWithEmoji(box_.get(), L"x f[012]y f[099]z f[1", &at), 1);
  EXPECT_EQ(Describe(box_.get()), L"abx {1:12}y z f[1");
  // One entry per inserted character plus one for the end: x 0, space 1, the six characters of
  // f[012] all 2, y 3, space 4, the six of the vanished f[099] and the z after it all 5, then
  // space 6, f 7, [ 8, 1 9, and the final 10 is the length the insert added to the box.
  const std::vector<std::size_t> expected = {0, 1, 2, 2, 2, 2, 2, 2, 3, 4, 5, 5, 5, 5, 5, 5, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(at, expected);
}

TEST_F(RichEditObjectsTest, ElementsCarryTextRunsWithFaceCodesAndObjectsApart) {
  box_->SetText(L"a");
  ASSERT_TRUE(ui::InsertEmoji(box_.get(), L"face05.png", 5));
  std::wstring picture = Res("emoji/face01.png");
  ASSERT_TRUE(ui::InsertImage(box_.get(), picture));
  std::vector<ContentElement> elements = ui::GetRichEditElements(box_.get());
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].type, 0);
  // Text and faces share one element, with each face written as a code padded to three digits.
  EXPECT_EQ(elements[0].text, L"af[005]");
  EXPECT_EQ(elements[1].type, 2);
  EXPECT_EQ(elements[1].text, picture);
  // A picture is its own element of type 2, and both its text and its path are the picture's path.
  EXPECT_EQ(elements[1].path, picture);

  // Text after the last object closes the content; a selection reads alone.
  box_->ReplaceSel(L"z\r\nw");
  elements = ui::GetRichEditElements(box_.get());
  ASSERT_EQ(elements.size(), 3u);
  // The \r\n entered reads back as a single \r.
  EXPECT_EQ(elements[2].text, L"z\rw");
  box_->SetSel(0, 2);
  elements = ui::GetRichEditSelectionElements(box_.get());
  ASSERT_EQ(elements.size(), 1u);
  // Positions 0 and 1 hold a and the face, so the selection reads as one text element.
  EXPECT_EQ(elements[0].text, L"af[005]");
  box_->SetSel(1, 1);
  // An empty selection gives no elements.
  EXPECT_TRUE(ui::GetRichEditSelectionElements(box_.get()).empty());
}

// A sticker is a face object of id 0: read as a face code it went out as
// "f[000]" and the sticker was lost.
TEST_F(RichEditObjectsTest, StickerReadsAsThePictureItShows) {
  box_->SetText(L"look ");
  ASSERT_TRUE(ui::InsertSticker(box_.get(), L"lt\\lt001.png", L"lt"));
  std::vector<ContentElement> elements = ui::GetRichEditElements(box_.get());
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].text, L"look ");
  EXPECT_EQ(elements[1].type, 2);
  // The sticker name lt\lt001.png is found under res/stickers, with the part before the backslash
  // becoming a folder.
  EXPECT_EQ(elements[1].path, Res("stickers/lt/lt001.png"));
  EXPECT_EQ(elements[1].text, elements[1].path);
  // A face stays a face code, even with face id 0 outside the stickers.
  box_->SetText(L"");
  ASSERT_TRUE(ui::InsertFaceObject(box_.get(), Res("emoji/face01.png"), ui::kOleKindFace, 0,
                                   ui::OleBoxSize{true, 24, 0}));
  elements = ui::GetRichEditElements(box_.get());
  ASSERT_EQ(elements.size(), 1u);
  // So face id 0 alone does not make an object read as a sticker picture; this face still goes out
  // as f[000].
  EXPECT_EQ(elements[0].text, L"f[000]");
}

// A face put in by its id had no tag, so copies and the text with faces
// lost it.
TEST_F(RichEditObjectsTest, FaceInsertedByIdCarriesItsTag) {
  ASSERT_EQ(ui::InsertTextWithEmoji(box_.get(), L"x f[003]"), 1);
  // Position 2, after x and the space.
  auto face = ObjectAt(box_.get(), 2);
  ASSERT_TRUE(face);
  EXPECT_EQ(face->GetText(), L"[脸3]");
  EXPECT_EQ(ui::GetRichEditTextWithFaces(box_.get()), L"x [脸3]");
  // The table answers both ways.
  EXPECT_EQ(ui::FindEmojiTag(20), L"[二组]");
  EXPECT_EQ(ui::FindEmojiId(L"[脸3]"), 3);
  // An unknown tag gives -1.
  EXPECT_EQ(ui::FindEmojiId(L"[无此]"), -1);
}

// A face that arrives as its tag (the private clipboard format) had id 0
// and went out as "f[000]".
TEST_F(RichEditObjectsTest, FaceInsertedByTagTakesTheTablesId) {
  ASSERT_TRUE(ui::InsertFaceByTag(box_.get(), L"[脸7]"));
  ASSERT_TRUE(ui::InsertFaceByTag(box_.get(), L"[二组]"));
  // Neither an unknown tag nor an empty one puts anything in.
  EXPECT_FALSE(ui::InsertFaceByTag(box_.get(), L"[无此]"));
  EXPECT_FALSE(ui::InsertFaceByTag(box_.get(), L""));
  std::vector<ContentElement> elements = ui::GetRichEditElements(box_.get());
  ASSERT_EQ(elements.size(), 1u);
  // The tags' ids 7 and 20 come out as codes in a single text element, since no other object
  // splits it.
  EXPECT_EQ(elements[0].text, L"f[007]f[020]");
  EXPECT_EQ(ui::GetRichEditTextWithFaces(box_.get()), L"[脸7][二组]");
  // Id 7 picks face07.png under res/emoji.
  EXPECT_EQ(ObjectAt(box_.get(), 0)->GetPicturePath(), Res("emoji/face07.png"));
}

TEST_F(RichEditObjectsTest, TextWithFacesDropsOtherObjectsAndJoinsLineBreaks) {
  box_->SetText(L"a\r\nb");
  ASSERT_TRUE(ui::InsertImage(box_.get(), Res("emoji/face02.png")));
  ASSERT_TRUE(ui::InsertSticker(box_.get(), L"lt\\lt001.png", L"lt"));
  // The picture adds nothing and the sticker adds lt, after a\rb with its \r\n read as \r.
  EXPECT_EQ(ui::GetRichEditTextWithFaces(box_.get()), L"a\rblt");
}

TEST_F(RichEditObjectsTest, NinePicturesFilesAndVideosFillTheBoxButFacesStillGoIn) {
  std::wstring picture = Res("emoji/face01.png");
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(ui::InsertImage(box_.get(), picture)) << i;
  ASSERT_TRUE(ui::InsertFile(box_.get(), Plain("a.txt")));
  ASSERT_TRUE(ui::InsertVideo(box_.get(), Plain("b.mp4", platform_test::VideoHead())));
  // Seven pictures, one file and one video make the nine limited objects.
  EXPECT_EQ(ui::CountLimitedObjects(box_.get()), 9);
  std::size_t length = box_->GetDocument().GetLength();
  EXPECT_FALSE(ui::InsertImage(box_.get(), picture));
  EXPECT_FALSE(ui::InsertFile(box_.get(), Plain("c.txt")));
  EXPECT_FALSE(ui::InsertVideo(box_.get(), Plain("d.mkv", platform_test::VideoHead())));
  EXPECT_FALSE(ui::InsertOleObject(box_.get(), L"", Plain("e.txt"), ui::kOleKindPlaceholder, 0, {false, 150, 150}));
  // None of the refused inserts changed the box.
  EXPECT_EQ(box_->GetDocument().GetLength(), length);
  EXPECT_TRUE(ui::InsertEmoji(box_.get(), L"face01.png", 1));
  EXPECT_TRUE(ui::InsertSticker(box_.get(), L"lt\\lt001.png", L"lt"));
  // Faces, stickers and face codes are not counted against the limit.
  EXPECT_EQ(ui::InsertTextWithEmoji(box_.get(), L"f[002]"), 1);
  // Without the check the caller asked for no limit.
  EXPECT_TRUE(ui::InsertOleObject(box_.get(), picture, picture, ui::kOleKindPicture, 0, {false, 150, 150}, false));
}

TEST_F(RichEditObjectsTest, TheSameFileGoesInOnceUnlessItIsSelected) {
  std::wstring file = Plain("report.docx");
  ASSERT_TRUE(ui::InsertFile(box_.get(), file));
  EXPECT_FALSE(ui::InsertFile(box_.get(), file));
  // The second insert of the same path is refused, so only one object counts.
  EXPECT_EQ(ui::CountLimitedObjects(box_.get()), 1);
  // Replacing the selected object with the same file is allowed.
  box_->SetSel(0, 1);
  // With the object selected, the same file replaces it, so the count stays at 1.
  EXPECT_TRUE(ui::InsertFileObject(box_.get(), file));
  EXPECT_EQ(ui::CountLimitedObjects(box_.get()), 1);
  auto object = ObjectAt(box_.get(), 0);
  ASSERT_TRUE(object);
  EXPECT_EQ(object->GetKind(), ui::kOleKindFile);
  EXPECT_EQ(object->GetText(), file);
  // A .docx file gets file_doc.png.
  EXPECT_EQ(object->GetPicturePath(), Res("icons/file_doc.png"));
}

TEST_F(RichEditObjectsTest, FileIconsFollowTheExactExtension) {
  struct Case {
    const wchar_t* path;
    const char* icon;
  } cases[] = {
      {L"/x/a.doc", "file_doc.png"},    {L"/x/a.docx", "file_doc.png"},   {L"/x/a.pptx", "file_ppt.png"},
      {L"/x/a.xls", "file_excel.png"},  {L"/x/a.mp3", "file_mp3.png"},    {L"/x/a.htm", "file_html.png"},
      {L"/x/a.text", "file_txt.png"},   {L"/x/a.pdf", "file_pdf.png"},    {L"/x/a.PDF", "file_default.png"},
      {L"/x/a.zip", "file_zip.png"},    {L"/x/a.rar", "file_rar.png"},    {L"/x/noext", "file_default.png"},
      {L"/x/a.tar.gz", "file_default.png"}, {L"/x/a.", "file_default.png"},
  };
  // The match is on the exact extension: .PDF, a name without a dot, a.tar.gz and a bare trailing
  // dot all get file_default.png, while .docx, .pptx, .text and .htm find their icons.
  for (const Case& c : cases) {
    // The paths are ASCII, so narrowing each wide character to char keeps the trace readable.
    SCOPED_TRACE(std::string(c.path, c.path + std::wcslen(c.path)));
    EXPECT_EQ(ui::FileIconPath(c.path), Res(std::string("icons/") + c.icon));
  }
}

// Copying a video gave "[IMG]" with the video's path, and a picture of the
// icon came back: a path with a video extension stays a video.
TEST_F(RichEditObjectsTest, VideoKeepsItsPathAndComesBackAsAVideo) {
  std::wstring video = Plain("clip.MP4", platform_test::VideoHead());
  // The upper case .MP4 still counts as a video.
  ASSERT_TRUE(ui::InsertVideo(box_.get(), video));
  std::vector<ContentElement> elements = ui::GetRichEditElements(box_.get());
  ASSERT_EQ(elements.size(), 1u);
  // Type 5 is a video; its text and its path are both the file's path.
  EXPECT_EQ(elements[0].type, 5);
  EXPECT_EQ(elements[0].text, video);
  EXPECT_EQ(elements[0].path, video);
  EXPECT_EQ(ObjectAt(box_.get(), 0)->GetSize(), ui::CSize(200, 150));

  box_->SetText(L"");
  // Put in through InsertImage, a path with a video extension still reads back as type 5.
  ASSERT_TRUE(ui::InsertImage(box_.get(), video));
  elements = ui::GetRichEditElements(box_.get());
  ASSERT_EQ(elements.size(), 1u);
  EXPECT_EQ(elements[0].type, 5);
  EXPECT_EQ(elements[0].text, video);
}

// Paths from outside (clipboard, drops, drafts) named any file, so a send
// could upload the client's own databases or settings; a refusal of those
// is said, and files that only look alike go in.
TEST_F(RichEditObjectsTest, OnlyExistingRegularFilesOutsideTheClientsOwnGoIn) {
  // Builds the client's own data, with databases plus their journal and log files under All Users,
  // a settings file in the theme folder and a link to a database named like a picture, next to
  // received files whose names only look like databases.
  const fs::path all_users = install_->data() / "All Users";
  const fs::path user_db = all_users / ("7F3Aquser_date_db.db");
  InstallFolder::WriteFile(user_db, "SQLite format 3");
  InstallFolder::WriteFile(all_users / "7F3Aquser_date_db.db-journal", "j");
  InstallFolder::WriteFile(all_users / "login_date_db.db", "SQLite format 3");
  InstallFolder::WriteFile(all_users / "login_date_db.db-wal", "w");
  fs::path config = install_->root() / "resources" / "themes" / "default" / "SysFile" / "config.ini";
  InstallFolder::WriteFile(config, "[x]");
  fs::path link = install_->root() / "files" / "innocent.png";
  fs::create_directories(link.parent_path());
  fs::create_symlink(user_db, link);
  fs::path received = install_->data() / "ABC" / "Image" / "photo.png";
  InstallFolder::WritePicture(received, 10, 10);
  const fs::path received_files = install_->data() / "ABC" / "File";
  InstallFolder::WriteFile(received_files / "报表.dbf", "dbase");
  InstallFolder::WriteFile(received_files / "x.db.txt", "text");
  InstallFolder::WriteFile(received_files / "shop.db", "a customer's database");

  struct Case {
    const char* name;
    fs::path path;
    bool accepted;
    bool said;  // the refusal is told to the agent
  } cases[] = {
      {"a picture the client received", received, true, false},
      {"a plain file", Plain("notes.txt"), true, false},
      {"a Chinese name", ui::PathFromText(Plain("报价单.txt")), true, false},
      {"a received dBASE table", received_files / "报表.dbf", true, false},
      {"a received text named .db.", received_files / "x.db.txt", true, false},
      {"a database a customer sent", received_files / "shop.db", true, false},
      {"a user database", user_db, false, true},
      {"a database journal", all_users / "7F3Aquser_date_db.db-journal", false, true},
      {"the login database", all_users / "login_date_db.db", false, true},
      {"its write-ahead log", all_users / "login_date_db.db-wal", false, true},
      {"the settings file", config, false, true},
      {"a link to a database", link, false, true},
      {"a database named by a detour", install_->data() / "ABC" / ".." / "All Users" / "7F3Aquser_date_db.db", false,
       true},
      {"a folder", install_->data(), false, false},
      {"a missing file", install_->root() / "missing.png", false, false},
      {"nothing", fs::path(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Message boxes are counted before each case, so the difference afterwards covers only that
    // case's boxes.
    const std::size_t boxes = ui::GetHeadlessPlatform()->GetMessageBoxCalls().size();
    EXPECT_EQ(ui::IsInsertableFile(ui::TextFromPath(c.path)), c.accepted);
    box_->SetText(L"");
    EXPECT_EQ(ui::InsertImage(box_.get(), ui::TextFromPath(c.path)), c.accepted);
    box_->SetText(L"");
    EXPECT_EQ(ui::InsertFile(box_.get(), ui::TextFromPath(c.path)), c.accepted);
    // Checked after InsertFile, since the box was emptied before it.
    EXPECT_EQ(box_->GetDocument().GetObjectCount(), c.accepted ? 1u : 0u);
    // A refusal that is told shows two boxes over the three checks of a case; a folder, a missing
    // file and an empty path are refused with none.
    EXPECT_EQ(ui::GetHeadlessPlatform()->GetMessageBoxCalls().size() - boxes, c.said ? 2u : 0u);
  }
}

TEST_F(RichEditObjectsTest, OutsideInsertsGoAfterTheSelectionAndNeedABox) {
  box_->SetText(L"abc");
  box_->SetSel(0, 2);
  ASSERT_TRUE(ui::InsertImage(box_.get(), Res("emoji/face01.png")));
  // The picture goes in after the selected ab, not in place of it.
  EXPECT_EQ(Describe(box_.get()), L"ab{2:0}c");
  // A null box is refused, and so are empty paths.
  EXPECT_FALSE(ui::InsertImage(nullptr, Res("emoji/face01.png")));
  EXPECT_FALSE(ui::InsertFile(box_.get(), L""));
  EXPECT_FALSE(ui::InsertVideo(box_.get(), L""));
  // Read-only boxes (bubbles) are filled from code all the same.
  box_->SetReadOnly(true);
  EXPECT_EQ(ui::InsertTextWithEmoji(box_.get(), L"f[001]"), 1);
}

TEST_F(RichEditObjectsTest, BoxSizesAndLogLines) {
  chat_test::LogCapture log(install_->root());
  ASSERT_TRUE(ui::InsertEmoji(box_.get(), L"face01.png", 1));
  ASSERT_TRUE(ui::InsertImage(box_.get(), Res("stickers/lt/lt001.png")));
  ASSERT_TRUE(ui::InsertFile(box_.get(), Plain("a.pdf")));
  // A face is 24 by 24 and sits below the baseline.
  EXPECT_EQ(ObjectAt(box_.get(), 0)->GetSize(), ui::CSize(24, 24));
  EXPECT_EQ(ObjectAt(box_.get(), 1)->GetSize(), ui::CSize(120, 120));  // fits, so not enlarged
  // A file object is 200 by 150, the same size as a video.
  EXPECT_EQ(ObjectAt(box_.get(), 2)->GetSize(), ui::CSize(200, 150));
  EXPECT_TRUE(ObjectAt(box_.get(), 0)->IsBelowBaseline());

  // A sticker missing from its set and an emoji with no box both fail and write the lines looked
  // for below.
  EXPECT_FALSE(ui::InsertSticker(box_.get(), L"lt\\lt099.png", L"lt"));
  EXPECT_FALSE(ui::InsertEmoji(nullptr, L"face01.png", 1));
  std::string text = log.Text();
  // The line names the set and the full path of the missing sticker.
  EXPECT_NE(text.find("emoj lt " + (install_->res() / "stickers" / "lt" / "lt099.png").string() + " miss"),
            std::string::npos)
      << text;
  // With a null box, the line names the face id and its picture path and ends in fail.
  EXPECT_NE(text.find("insert emoj 1 " + (install_->res() / "emoji" / "face01.png").string() + " fail"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("MainUtil"), std::string::npos);
}

}  // namespace
