/*
 * Checks how received messages are placed on disk and turned into stored records. Pictures and
 * files get a path directly under the Image or File subfolder of a scratch folder, plus a fetch
 * address built from the global baseUrl. Contents of each message kind become a stored type and
 * text, and envelope fields give the receive time, the mention flag and a record row. The fixture
 * owns both the folder and baseUrl for each test, so every expected address and path depends on
 * it.
 */
#include "messaging/received_content.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "core/app_context.h"
#include "core/json_util.h"
#include "messaging/message_type.h"
#include "messaging/received_json.h"
#include "platform/local_name.h"

namespace fs = std::filesystem;

namespace {

// A content or envelope as the receiving road reads it.
Json::Value Received(const std::string& text) {
  // The parse is checked, not asserted, so a refused text fails the test but the tree is still
  // handed back to the caller.
  Json::Value tree;
  EXPECT_TRUE(ParseReceivedJson(text, &tree)) << text;
  return tree;
}

class ReceivedContentTest : public ::testing::Test {
 protected:
  // The folder name carries the process id, so concurrent test processes do not share it, and
  // saved_base_ copies baseUrl before the body overwrites it.
  ReceivedContentTest()
      : folder_(fs::temp_directory_path() / ("orv_received_" + std::to_string(getpid()))), saved_base_(baseUrl) {
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    baseUrl = "https://media.test/lumora";
  }
  // baseUrl is put back before the folder goes, so later tests see the address they started with.
  ~ReceivedContentTest() override {
    baseUrl = saved_base_;
    fs::remove_all(folder_);
  }
  // True when path is a direct child of folder_/sub.
  bool DirectlyIn(const fs::path& path, const char* sub) const {
    // parent_path is lexical, so a name of "." or ".." would compare as a child of folder_/sub
    // while naming that folder or the one above; both names are rejected.
    return path.parent_path() == folder_ / sub && path.filename() != ".." && path.filename() != ".";
  }

  fs::path folder_;
  std::string saved_base_;
};

TEST_F(ReceivedContentTest, PicturesAreNamedBySendTimeAndTheirAddress) {
  // Where readable is empty, rfind("", 0) is 0 for any name, so those cases check only the folder,
  // extension and digest. The cases expect the sendTime prefix for digit sendTimes and none for an
  // empty or path-like one, and keep an extension only when it is short with no slash or blank.
  struct Case {
    const char* name;
    std::string send_time, file_url;
    std::string readable;   // what the name starts with
    std::string extension;  // with its dot; "" : none
  } cases[] = {
      {"digits and extension", "1700000000123", "/upload/a.png", "1700000000123_", ".png"},
      {"gif keeps its ending", "17", "/u/x.gif", "17_", ".gif"},
      {"query is not the extension", "18", "/u/x.jpeg?size=2", "18_", ".jpeg"},
      {"sendTime missing", "", "/u/x.png", "", ".png"},
      {"sendTime with a path", "../../x", "/u/x.png", "", ".png"},
      {"extension with a path", "19", "/u/.png/../x", "19_", ""},
      {"extension too long", "20", "/u/photo.jpeg-large", "20_", ""},
      {"extension with a blank", "21", "/u/x.p g", "21_", ""},
      {"content-addressed, no dot", "22", "/pic/cdn/8f3a2b", "22_", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceivedPlace place = PlaceReceivedPicture(folder_, c.send_time, c.file_url);
    EXPECT_EQ(place.url, "https://media.test/lumora" + c.file_url);
    EXPECT_TRUE(DirectlyIn(place.path, "Image")) << place.path;
    const std::string name = place.path.filename().u8string();
    EXPECT_EQ(name.rfind(c.readable, 0), 0u) << name;
    EXPECT_EQ(place.path.extension().u8string(), c.extension);
    // Every picture name must contain the NameDigest of the full fetch address, not of file_url
    // alone.
    EXPECT_NE(name.find(platform::NameDigest(place.url)), std::string::npos) << name;
  }
}

TEST_F(ReceivedContentTest, FilesStayInTheirFolderAndAreOnePerMessage) {
  // Each odd name must still land directly inside File, pass IsSafeLocalName and not start with a
  // dot, and the fetch address comes from the third argument alone.
  struct Case {
    const char* name;
    std::string file_name;
  } cases[] = {
      {"plain", "report.pdf"},      {"up and out", "../../x"},      {"extension then path", ".png/../x"},
      {"backslashes", "..\\..\\x"}, {"absolute", "/etc/passwd"},    {"option-like", "-rf"},
      {"empty", ""},                {"dot dot", ".."},              {"line feed", "a\nb.txt"},
      {"hidden", ".bashrc"},        {"too long", std::string(300, 'n') + ".txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReceivedPlace place = PlaceReceivedFile(folder_, c.file_name, "/f/1.bin", "msg-1");
    EXPECT_TRUE(DirectlyIn(place.path, "File")) << place.path;
    EXPECT_TRUE(platform::IsSafeLocalName(place.path.filename().u8string()));
    EXPECT_NE(place.path.filename().u8string()[0], '.') << "not hidden from the agent";
    EXPECT_EQ(place.url, "https://media.test/lumora/f/1.bin");
  }
  // The customer's name is kept readable, with its extension last.
  const fs::path report = PlaceReceivedFile(folder_, "季度报表.pdf", "/f/1", "m1").path;
  EXPECT_EQ(report.filename().u8string().rfind("季度报表_", 0), 0u) << report;
  EXPECT_EQ(report.extension(), ".pdf");
  EXPECT_EQ(PlaceReceivedFile(folder_, "季度报表.pdf", "/f/1", "m1").path, report) << "the same message finds it";
  // Nothing on disk decides: another message or address is another file,
  // whether the first was fetched or not.
  EXPECT_NE(PlaceReceivedFile(folder_, "季度报表.pdf", "/f/1", "m2").path, report);
  EXPECT_NE(PlaceReceivedFile(folder_, "季度报表.pdf", "/f/2", "m1").path, report);
  // Two pictures sharing a sendTime and the last segment x.png must still get distinct paths when
  // their addresses differ.
  EXPECT_NE(PlaceReceivedPicture(folder_, "77", "/a/x.png").path, PlaceReceivedPicture(folder_, "77", "/b/x.png").path);

  // History pictures are placed before any is fetched: alike last
  // segments differ without a file on disk, and the same address is found
  // again.
  ReceivedPlace history = PlaceHistoryPicture(folder_, "/up/h.png");
  EXPECT_TRUE(DirectlyIn(history.path, "Image"));
  EXPECT_EQ(history.path.extension(), ".png");
  EXPECT_NE(PlaceHistoryPicture(folder_, "/other/h.png").path, history.path);
  EXPECT_EQ(PlaceHistoryPicture(folder_, "/up/h.png").path, history.path);
  // An address ending in ".." must still yield a name directly inside Image.
  EXPECT_TRUE(DirectlyIn(PlaceHistoryPicture(folder_, "/up/..").path, "Image"));
  // An absolute address is fetched as it is.
  EXPECT_EQ(PlaceHistoryPicture(folder_, "https://cdn.test/h.png").url, "https://cdn.test/h.png");
}

TEST_F(ReceivedContentTest, StoredContentsPerKind) {
  // The first member is the fetch address and the second the local path; the cases expect a
  // lower-case gif ending to give kGif while the upper-case one stays kPicture.
  ReceivedPlace place{"https://m/u/a.png", "/data/Image/17.png"};
  ReceivedPlace gif{"https://m/u/a.gif", "/data/Image/17.gif"};
  ReceivedPlace upper_gif{"https://m/u/a.GIF", "/data/Image/17.GIF"};
  ReceivedPlace file{"https://m/f/r.pdf", "/data/File/r (1).pdf"};
  // One content carries the members of every kind, so each case shows what its kind picks up and
  // what it ignores, such as the voice case taking userVoiceTime 7 over time "99".
  Json::Value content = Received(
      R"({"fileName":"r.pdf","fileSize":2048,"url":"/v/1.amr","userVoiceTime":7,"time":"99",)"
      R"("vedioUrl":"/v.mp4","vedioSize":"3000","getVedioBitmapUrl":"/t.jpg","goodTitle":"Tea \"green\"",)"
      R"("orderNo":"N1","goodImg":"/g.png","orderStatus":3,"msgString":"a\r\nb"})");
  // The expected texts use a four-space indent, slashes escaped as \/, every value written as a
  // string (fileSize 2048 becomes "2048"), members in the order the kind adds them and a closing
  // newline; orderAmount, absent from the content, is written empty.
  struct Case {
    const char* name;
    int kind;
    ReceivedPlace place;
    int msg_type;
    std::string text;
  } cases[] = {
      {"text", MessageType::kText, {}, MsgType::kText, "a\n\nb"},
      {"picture", MessageType::kPicture, place, MsgType::kPicture,
       "{\n    \"filePath\": \"\\/data\\/Image\\/17.png\",\n    \"fileUrl\": \"https:\\/\\/m\\/u\\/a.png\"\n}\n"},
      {"gif", MessageType::kPicture, gif, MsgType::kGif,
       "{\n    \"filePath\": \"\\/data\\/Image\\/17.gif\",\n    \"fileUrl\": \"https:\\/\\/m\\/u\\/a.gif\"\n}\n"},
      {"upper-case gif is a still picture", MessageType::kPicture, upper_gif, MsgType::kPicture,
       "{\n    \"filePath\": \"\\/data\\/Image\\/17.GIF\",\n    \"fileUrl\": \"https:\\/\\/m\\/u\\/a.GIF\"\n}\n"},
      {"file keeps the name it came with", MessageType::kFile, file, MsgType::kFile,
       "{\n    \"fileName\": \"r.pdf\",\n    \"fileSize\": \"2048\",\n    \"filePath\": \"\\/data\\/File\\/r (1).pdf\",\n"
       "    \"fileUrl\": \"https:\\/\\/m\\/f\\/r.pdf\"\n}\n"},
      {"voice takes userVoiceTime", MessageType::kVoice, {}, MsgType::kVoice,
       "{\n    \"url\": \"\\/v\\/1.amr\",\n    \"time\": \"7\"\n}\n"},
      {"video", MessageType::kVideo, {}, MsgType::kVideo,
       "{\n    \"vedioUrl\": \"\\/v.mp4\",\n    \"vedioSize\": \"3000\",\n    \"getVedioBitmapUrl\": \"\\/t.jpg\"\n}\n"},
      {"order card", MessageType::kOrderCard, {}, MsgType::kOrderCard,
       "{\n    \"goodTitle\": \"Tea \\\"green\\\"\",\n    \"orderNo\": \"N1\",\n    \"goodImg\": \"\\/g.png\",\n"
       "    \"orderStatus\": \"3\",\n    \"orderAmount\": \"\"\n}\n"},
      {"read receipt has no record", MessageType::kReadReceipt, {}, MsgType::kNone, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text case expects msgString "a\r\nb" to become "a\n\nb", the carriage return turned into
    // a line feed; a read receipt gives MsgType::kNone and no text.
    StoredContent stored = ReceivedStoredContent(c.kind, content, c.place);
    EXPECT_EQ(stored.msgType, c.msg_type);
    EXPECT_EQ(stored.text, c.text);
  }
  EXPECT_EQ(ReceivedPreviewLabel(MessageType::kVoice), L"[语音]");
  EXPECT_EQ(ReceivedPreviewLabel(MessageType::kText), L"");
}

TEST_F(ReceivedContentTest, ReceiveTimeMentionsAndRecordRow) {
  // Receive times are taken as a JSON integer or an all-digit string, 0 included; a fraction, a
  // word or a missing member gives the fallback passed in, here 42.
  struct TimeCase {
    const char* envelope;
    std::int64_t expected;
  } times[] = {
      {R"({"receiveTime":1735500000000})", 1735500000000},
      {R"({"receiveTime":"1735500000000"})", 1735500000000},
      {R"({"receiveTime":0})", 0},
      {R"({"receiveTime":"soon"})", 42},
      {R"({"receiveTime":1.5})", 42},
      {R"({})", 42},
  };
  for (const TimeCase& c : times) {
    SCOPED_TRACE(c.envelope);
    EXPECT_EQ(ReadReceiveTime(Received(c.envelope), 42), c.expected);
  }

  struct MentionCase {
    // A mention needs aiteId to be an object with a member named exactly the agent id, whatever
    // that member holds, even ""; an array, a plain string or a key with a trailing blank does not
    // count.
    const char* content;
    bool mentioned;
  } mentions[] = {
      {R"({"aiteId":{"1001":"x"}})", true},
      {R"({"aiteId":{"7":"1","1001":""}})", true},
      {R"({"aiteId":["1001"]})", false},
      {R"({"aiteId":"1001"})", false},
      {R"({"aiteId":{"1001 ":"x"}})", false},
      {R"({})", false},
  };
  for (const MentionCase& c : mentions) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(MentionsAgent(Received(c.content), "1001"), c.mentioned);
  }

  // Here fromId equals agentId, and the row is expected as sent and unread, named by the remark.
  ReceivedRecordFields fields;
  fields.fromId = "1001";
  fields.destId = "42";
  fields.msgId = "m";
  fields.remark = "VIP";
  fields.agentId = "1001";
  fields.content = {"hi", MsgType::kText};
  // 30 December 2024 at noon, local time, keeps its calendar year.
  std::tm noon{};
  // tm_year counts from 1900 and tm_mon from zero; tm_isdst of -1 leaves daylight saving to
  // mktime, whose seconds are scaled by 1000 because receiveTime is in milliseconds.
  noon.tm_year = 124;
  noon.tm_mon = 11;
  noon.tm_mday = 30;
  noon.tm_hour = 14;
  noon.tm_min = 5;
  noon.tm_isdst = -1;
  fields.receiveTime = static_cast<std::int64_t>(std::mktime(&noon)) * 1000;
  ui::RecordRow row = ReceivedRecordRow(fields);
  EXPECT_EQ(row.fromName, "VIP");
  // The date has a two-digit year, and both fields are in the local time mktime used, so they hold
  // in any time zone.
  EXPECT_EQ(row.Date, "24-12-30");
  EXPECT_EQ(row.Time, "14:05");
  EXPECT_TRUE(row.isSend);
  EXPECT_FALSE(row.isRead);
  EXPECT_EQ(row.timeStamp, fields.receiveTime);
  EXPECT_EQ(row.msgType, MsgType::kText);
}

}  // namespace
