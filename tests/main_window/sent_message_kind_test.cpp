// The kind of a message the agent sends, read from its marker.

#include <gtest/gtest.h>

#include "main_window/sent_message_kind.h"

namespace {

TEST(SentMessageKindTest, MarkersGiveKindAndShownContent) {
  struct Case {
    const char* name;
    std::wstring content;
    int kind;
    std::wstring shown;
  };
  const Case cases[] = {
      {"picture", LR"(c[{"filePath":"/home/a/Image/x.png"}])", 1, LR"({"filePath":"/home/a/Image/x.png"})"},
      // A picture's extension in capitals is still a picture, not a text
      // bubble of raw JSON.
      {"capital extension", LR"(c[{"filePath":"/home/a/Image/X.PNG"}])", 1, LR"({"filePath":"/home/a/Image/X.PNG"})"},
      {"capital webp", LR"(c[{"filePath":"C:\/pics\/b.WebP"}])", 1, LR"({"filePath":"C:\/pics\/b.WebP"})"},
      {"animated", LR"(c[{"filePath":"/a/dance.GIF"}])", 2, LR"({"filePath":"/a/dance.GIF"})"},
      // Only the file's own extension counts, not a folder's name.
      {"gif in a folder name", LR"(c[{"filePath":"/a/x.gif.d/photo.jpg"}])", 1, LR"({"filePath":"/a/x.gif.d/photo.jpg"})"},
      {"picture word elsewhere", LR"(c[{"filePath":"/a/notes.txt","fileName":"a.png"}])", 0, LR"({"filePath":"/a/notes.txt","fileName":"a.png"})"},
      {"no JSON", L"c[look at a.png]", 0, L"look at a.png"},
      {"marker later in a text", L"see c[x] here", 0, L"see c[x] here"},
      {"file marker alone", L"o[", 5, L""},
      {"file", LR"(o[{"fileName":"a.pdf"}])", 5, LR"({"fileName":"a.pdf"})"},
      {"video", LR"(v[{"vedioUrl":"u"}])", 4, LR"({"vedioUrl":"u"})"},
      {"card", LR"(j[{"id":"1"}])", 10, LR"({"id":"1"})"},
      {"one character", L"c", 0, L"c"},
      {"plain text", L"你好", 0, L"你好"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::wstring shown = L"untouched";
    EXPECT_EQ(ui::SentMessageKind(c.content, &shown), c.kind);
    EXPECT_EQ(shown, c.shown);
  }
}

}  // namespace
