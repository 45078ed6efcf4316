// An assigned customer's waiting messages: the assignment's history stores
// them first, read as it stores every message, and their live copies, which
// the chat link brings a moment later, count them unread wherever the agent
// has not seen them in an open chat. A file or a voice clip, which the
// history stores without its content, takes its live copy's.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "chat_content/bubble_audio.h"
#include "chat_content/bubble_file.h"
#include "chat_content/con_list.h"
#include "connection/receive_queue.h"
#include "core/app_context.h"
#include "core/file_size_limit_test_util.h"
#include "core/json_util.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "main_window/pipeline_test_util.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_state.h"
#include "platform/media_command_fake.h"
#include "platform/media_command_sender.h"

namespace {

namespace fs = std::filesystem;
using Tree = boost::property_tree::ptree;

constexpr std::int64_t kWritten = 1765400000000;

std::string Said(const std::string& members) {
  return std::string(R"({"fromName":"新顾客","imageIconUrl":"")") + members + "}";
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t CountOf(const std::vector<std::string>& ids, const std::string& id) {
  return static_cast<std::size_t>(std::count(ids.begin(), ids.end(), id));
}

class MainWndHistoryFetchTest : public pipeline_test::PipelineTest {
 protected:
  // The service's history of the customer: a message of theirs the agent
  // answered, the answer, then the message waiting since ("wait-" and the
  // customer's id) of the given kind and content.
  void SetHistory(const std::string& customer, int kind, const std::string& content) {
    peer_.state().SetHistory(customer, {{1, customer, "old-" + customer, Said(R"(,"msgString":"你好")"), 34, kWritten},
                                        {2, customer, "reply-" + customer,
                                         R"({"fromName":"客服","imageIconUrl":"","msgString":"您好"})", 34,
                                         kWritten + 1000},
                                        {1, customer, "wait-" + customer, content, kind, kWritten + 2000}});
  }
  static std::string Assigned(const std::string& customer) {
    return peer::CustomerAssignedEnvelope(From(customer, "assign-" + customer + "-" + peer::NewMessageId()), customer,
                                          pipeline_test::kAgent);
  }
  // The record's isRead as the file holds it, through a connection of its
  // own; -1 without the record.
  static int IsReadInFile(const std::string& msg_id) {
    ndb::SQLiteDB db;
    if (!db.Open(AppContext::Instance().userDateDB->dbPath(), ui::ServiceSettings::Instance().user_db_key)) return -1;
    ndb::SQLiteStatement stmt(db, "SELECT isRead FROM record WHERE MsgId = ?");
    stmt.BindText(1, msg_id);
    return stmt.Step() == ndb::kSqliteRow ? stmt.ColumnInt(0) : -1;
  }
  bool BarSaysTheStoreCannotWrite() {
    return driver_->Visible(L"web_loding") && driver_->Text(L"web_loding").find(L"无法保存") != std::wstring::npos;
  }
  std::size_t BubblesOf(const std::string& msg_id) {
    std::size_t bubbles = 0;
    for (ui::Control* item : wnd_->GetChatList()->GetItems()) bubbles += item->GetName() == nbase::UTF8ToUTF16(msg_id);
    return bubbles;
  }
};

// Whatever its kind, and whether the customer is new or known: the badge,
// the store (and so the next sign-in), one client receipt for the live
// copy, the automatic reply a live text gets; the history's older messages
// stay read, and the live copy sent again counts once.
TEST_F(MainWndHistoryFetchTest, AWaitingMessageCountsUnreadWhenItsLiveCopyComesAfterTheHistoryStoredIt) {
  SignInWith(3);
  StoreAutoReply(L"在吗", L"您好，请稍等");
  Publish("/pic/waiting.png", "waiting picture");
  struct Case {
    const char* name;
    const char* customer;
    int kind;
    std::string history_content;
    std::string live;  // the live copy
    bool answered;     // a live text matching the rule
  };
  auto wait = [](const char* customer) { return From(customer, std::string("wait-") + customer); };
  const Case cases[] = {
      {"a new customer's text", "20090", 34, Said(R"(,"msgString":"在吗")"),
       peer::TextEnvelope(wait("20090"), "在吗", "新顾客", ""), true},
      {"a known customer's text", "20003", 34, Said(R"(,"msgString":"还在吗")"),
       peer::TextEnvelope(wait("20003"), "还在吗", "新顾客", ""), true},
      {"a picture", "20091", 3, Said(R"(,"fileUrl":"/pic/waiting.png")"),
       peer::PictureEnvelope(wait("20091"), "/pic/waiting.png", "新顾客", ""), false},
      {"a voice clip", "20092", 16, Said(R"(,"url":"/voice/w.amr","userVoiceTime":"3")"),
       peer::VoiceEnvelope(wait("20092"), "/voice/w.amr", 3, "新顾客", ""), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string customer = c.customer;
    const std::wstring id = nbase::UTF8ToUTF16(customer);
    const std::string waiting = "wait-" + customer;
    SetHistory(customer, c.kind, c.history_content);
    Push({Assigned(customer), c.live});
    EXPECT_EQ(Badge(id), L"1");
    ui::RecordRow row;
    ASSERT_TRUE(Stored(waiting, &row));
    EXPECT_FALSE(row.isRead);
    EXPECT_EQ(IsReadInFile("old-" + customer), 1);
    EXPECT_EQ(IsReadInFile("reply-" + customer), 1);
    EXPECT_EQ(CountOf(ReceiptIds(), waiting), 1u);
    EXPECT_EQ(CountOf(ReadReceiptIds(), waiting), 0u);
    std::size_t answers = 0;
    for (const auto& frame : FramesOf(34)) answers += frame.get<std::string>("destId", "") == customer;
    EXPECT_EQ(answers, c.answered ? 1u : 0u);
    // The service sends the live copy again.
    Push(c.live);
    EXPECT_EQ(Badge(id), L"1");
  }
  // The picture came with the history: its live copy fetches no second one.
  std::size_t pictures = 0;
  for (const auto& entry : fs::directory_iterator(GetUserDataPath() / "Image")) {
    std::ifstream in(entry.path(), std::ios::binary);
    pictures += std::string(std::istreambuf_iterator<char>(in), {}) == "waiting picture";
  }
  EXPECT_EQ(pictures, 1u);

  ASSERT_NO_FATAL_FAILURE(SignInAgain());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Badge(nbase::UTF8ToUTF16(c.customer)), L"1");
  }
  // Assigned again at this sign-in, as the service does: the history's
  // copy, stored already, changes nothing.
  Push(Assigned("20090"));
  EXPECT_EQ(Badge(L"20090"), L"1");
  Open(L"20090");
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Badge(L"20090"), L"");
  EXPECT_EQ(CountOf(ReadReceiptIds(), "wait-20090"), 1u);
  EXPECT_EQ(IsReadInFile("wait-20090"), 1);
}

// Seen in an open chat, a waiting message is read and told read once,
// whether the live copy comes into the open chat, or the agent saw the
// history's copy before it came, on the chat's first page or one above; a
// live message read and sent again stays read.
TEST_F(MainWndHistoryFetchTest, AWaitingMessageTheAgentSawInAnOpenChatIsReadAndReceiptedOnce) {
  SignInWith(3);
  {
    SCOPED_TRACE("the live copy comes into the open chat");
    Open(L"20001");
    SetHistory("20001", 34, Said(R"(,"msgString":"在吗")"));
    Push({Assigned("20001"), peer::TextEnvelope(From("20001", "wait-20001"), "在吗", "新顾客", "")});
    EXPECT_EQ(Badge(L"20001"), L"");
    EXPECT_EQ(BubblesOf("wait-20001"), 1u);
    EXPECT_EQ(IsReadInFile("wait-20001"), 1);
    ASSERT_TRUE(WaitForFrames(33, 1));
    EXPECT_EQ(CountOf(ReadReceiptIds(), "wait-20001"), 1u);
    EXPECT_EQ(CountOf(ReceiptIds(), "wait-20001"), 1u);
  }
  {
    SCOPED_TRACE("the history's copy seen before the live copy comes");
    SetHistory("20002", 34, Said(R"(,"msgString":"你好呀")"));
    Push(Assigned("20002"));
    Open(L"20002");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(BubblesOf("wait-20002"), 1u);
    EXPECT_EQ(IsReadInFile("wait-20002"), 1);
    EXPECT_EQ(CountOf(ReadReceiptIds(), "wait-20002"), 1u);
    Open(L"20001");
    Push(peer::TextEnvelope(From("20002", "wait-20002"), "你好呀", "新顾客", ""));
    EXPECT_EQ(Badge(L"20002"), L"");
    EXPECT_EQ(IsReadInFile("wait-20002"), 1);
    EXPECT_EQ(CountOf(ReadReceiptIds(), "wait-20002"), 1u);
  }
  {
    SCOPED_TRACE("more waiting than a page, the older ones seen on the page above");
    std::vector<peer::PeerHistoryMessage> history;
    std::vector<std::string> live, ids;
    for (int n = 0; n < 12; ++n) {
      const std::string id = "wait-20094-" + std::to_string(n);
      const std::string text = "第 " + std::to_string(n) + " 条";
      history.push_back({1, "20094", id, Said(R"(,"msgString":")" + text + R"(")"), 34, kWritten + n * 1000});
      live.push_back(peer::TextEnvelope(From("20094", id), text, "新顾客", ""));
      ids.push_back(id);
    }
    peer_.state().SetHistory("20094", history);
    Push(Assigned("20094"));
    Open(L"20094");
    ui::ConList* list = wnd_->GetChatList();
    ASSERT_EQ(list->GetCount(), 10u);
    wnd_->PaintNow();
    list->SetScrollPos(ui::CSize(0, 0));
    ASSERT_TRUE(driver_->Wheel(L"chat_news_List", 120));
    ASSERT_EQ(list->GetCount(), 12u);
    ASSERT_TRUE(Settle());
    Open(L"20001");
    Push(live);
    EXPECT_EQ(Badge(L"20094"), L"");
    const std::vector<std::string> read = ReadReceiptIds();
    for (const std::string& id : ids) {
      EXPECT_EQ(CountOf(read, id), 1u) << id;
      EXPECT_EQ(IsReadInFile(id), 1) << id;
    }
  }
  {
    SCOPED_TRACE("a live message read, sent again");
    const std::string live = peer::TextEnvelope(From("20003", "live-20003"), "多少钱", "顾客", "");
    Push(live);
    EXPECT_EQ(Badge(L"20003"), L"1");
    Open(L"20003");
    ASSERT_TRUE(Settle());
    Open(L"20001");
    Push(live);
    EXPECT_EQ(Badge(L"20003"), L"");
    EXPECT_EQ(IsReadInFile("live-20003"), 1);
    EXPECT_EQ(CountOf(ReadReceiptIds(), "live-20003"), 1u);
  }
}

// A file or a voice clip the customer sent while waiting: the history
// keeps neither, its live copy names it.
struct WaitingMedia {
  const char* name;
  int kind;  // on the wire
  const char* address;
  const char* bytes;
  const char* history_members;  // what the history's content holds besides the name
  std::string (*live)(const peer::EnvelopeHead& head, const std::string& address);
};

const WaitingMedia kWaitingMedia[] = {
    {"AFile", peer::kKindFile, "/files/receipt.pdf", "%PDF receipt",
     R"(,"fileName":"回执.pdf","fileSize":"12KB","fileUrl":"/files/receipt.pdf")",
     [](const peer::EnvelopeHead& head, const std::string& address) {
       return peer::FileEnvelope(head, "回执.pdf", "12KB", address, "新顾客", "");
     }},
    {"AVoiceClip", peer::kKindVoice, "/voice/waiting.amr", "#!AMR clip",
     R"(,"url":"/voice/waiting.amr","userVoiceTime":"3")",
     [](const peer::EnvelopeHead& head, const std::string& address) {
       return peer::VoiceEnvelope(head, address, 3, "新顾客", "");
     }},
};

void PrintTo(const WaitingMedia& media, std::ostream* out) { *out << media.name; }

// The waiting message, and whether the customer's chat is open when its
// live copy comes.
using WaitingMediaCase = std::tuple<WaitingMedia, bool>;

class MainWndWaitingMediaTest : public MainWndHistoryFetchTest,
                                public ::testing::WithParamInterface<WaitingMediaCase> {
 protected:
  void SetUp() override {
    MainWndHistoryFetchTest::SetUp();
    // The chime's commands, as the media layer sees them; set before the
    // window plays anything.
    auto engine = std::make_unique<platform::FakeMediaEngine>();
    sounds_ = engine.get();
    platform::MediaCommandSender::Instance().SetEngine(std::move(engine));
    chime_ = GetExeDir() / "resources/themes/default/SysFile/Voice/22.mp3";
    fs::create_directories(chime_.parent_path());
    std::ofstream(chime_) << "chime";
  }
  void TearDown() override {
    MainWndHistoryFetchTest::TearDown();
    fs::remove(chime_);
  }
  static const WaitingMedia& Media() { return std::get<0>(GetParam()); }
  static bool ChatOpen() { return std::get<1>(GetParam()); }
  static bool Voice() { return Media().kind == peer::kKindVoice; }
  std::size_t Chimes() const {
    const std::string open = "open \"" + chime_.string() + "\"";
    std::size_t chimes = 0;
    for (const std::string& command : sounds_->Commands()) chimes += command.rfind(open, 0) == 0;
    return chimes;
  }
  // The open chat shows the message once: the file's card with the file
  // at its place, or the voice bubble with its clip fetched to its place.
  void ExpectShownWithItsFile(const std::string& msg_id) {
    EXPECT_EQ(BubblesOf(msg_id), 1u);
    ui::Control* bubble = wnd_->GetChatList()->FindBubble(nbase::UTF8ToUTF16(msg_id));
    if (Voice()) {
      auto* voice = dynamic_cast<ui::BubbleAudio*>(bubble);
      ASSERT_NE(voice, nullptr);
      const fs::path clip = voice->GetClipPath();
      EXPECT_EQ(clip.parent_path(), GetUserDataPath() / "Audio");
      ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return fs::is_regular_file(clip); }, main_wnd_test::kHangGuard));
      EXPECT_EQ(ReadAll(clip), Media().bytes);
      EXPECT_EQ(voice->FindSubControl(L"tip_time")->GetText(), L"3\"");
    } else {
      auto* file = dynamic_cast<ui::BubbleFile*>(bubble);
      ASSERT_NE(file, nullptr);
      ui::Control* progress = file->FindSubControl(L"progress_vertlayout");
      ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return !progress->IsVisible(); }, main_wnd_test::kHangGuard))
          << "the card shows the file at its place";
      EXPECT_EQ(ReadAll(fs::u8path(file->GetFilePath())), Media().bytes);
    }
  }

  platform::FakeMediaEngine* sounds_ = nullptr;
  fs::path chime_;
};

// Its live copy fills the history's record with what it names: the file
// is fetched to its place as any received file is, the clip's bubble has
// its clip; the badge and the chime come once, also when the service sends
// the copy again, and the next sign-in shows the same.
TEST_P(MainWndWaitingMediaTest, ItsLiveCopyFillsTheHistorysRecordAndItsFileIsFetchedAndShown) {
  const WaitingMedia& media = Media();
  SignInWith(3);
  const std::string customer = "20002";
  const std::wstring id = nbase::UTF8ToUTF16(customer);
  const std::string waiting = "wait-" + customer;
  Publish(media.address, media.bytes);
  SetHistory(customer, media.kind, Said(media.history_members));
  if (ChatOpen()) Open(id);
  const std::string live = media.live(From(customer, waiting), media.address);
  Push({Assigned(customer), live});
  const std::wstring badge = ChatOpen() ? L"" : L"1";
  EXPECT_EQ(Badge(id), badge);
  EXPECT_EQ(Chimes(), 1u);
  EXPECT_EQ(CountOf(ReceiptIds(), waiting), 1u);
  ui::RecordRow row;
  ASSERT_TRUE(Stored(waiting, &row));
  Tree content;
  ASSERT_TRUE(ParseJson(row.content, &content)) << row.content;
  if (Voice()) {
    EXPECT_EQ(row.msgType, 3);
    EXPECT_EQ(content.get<std::string>("url", ""), media.address);
    EXPECT_EQ(content.get<std::string>("time", ""), "3");
  } else {
    EXPECT_EQ(row.msgType, 5);
    EXPECT_EQ(content.get<std::string>("fileName", ""), "回执.pdf");
    EXPECT_EQ(content.get<std::string>("fileSize", ""), "12KB");
    EXPECT_NE(content.get<std::string>("fileUrl", "").find(media.address), std::string::npos);
    const fs::path place = fs::u8path(content.get<std::string>("filePath", ""));
    EXPECT_EQ(place.parent_path(), GetUserDataPath() / "File");
    EXPECT_EQ(ReadAll(place), media.bytes);
  }
  if (ChatOpen()) {
    ASSERT_NO_FATAL_FAILURE(ExpectShownWithItsFile(waiting));
  }
  // The service sends the live copy again.
  Push(live);
  EXPECT_EQ(Badge(id), badge);
  EXPECT_EQ(Chimes(), 1u);

  Open(id);
  ASSERT_TRUE(Settle());
  ASSERT_NO_FATAL_FAILURE(ExpectShownWithItsFile(waiting));
  ASSERT_NO_FATAL_FAILURE(SignInAgain());
  Open(id);
  ASSERT_TRUE(Settle());
  ASSERT_NO_FATAL_FAILURE(ExpectShownWithItsFile(waiting));
  EXPECT_EQ(Chimes(), 1u);
  EXPECT_EQ(peer_.state().CountRequests("/lumora" + std::string(media.address)), 1u) << "fetched once";
}

INSTANTIATE_TEST_SUITE_P(FileAndVoice, MainWndWaitingMediaTest,
                         ::testing::Combine(::testing::ValuesIn(kWaitingMedia), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<WaitingMediaCase>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "IntoTheOpenChat" : "IntoAClosedChat");
                         });

// A live copy whose content the store cannot write into the history's
// record (a full disk) is not taken: no receipt vouches for it, so the
// service keeps it, and the agent is told; sent again once the store
// writes, it fills the record, fetches its file and counts once.
TEST_F(MainWndHistoryFetchTest, AWaitingFilesLiveCopyTheStoreCannotKeepIsTakenWhenSentAgain) {
  SignInWith(3);
  const std::string waiting = "wait-20096";
  Publish("/files/full.pdf", "%PDF full");
  SetHistory("20096", peer::kKindFile, Said(R"(,"fileName":"full.pdf","fileSize":"9","fileUrl":"/files/full.pdf")"));
  Push(Assigned("20096"));
  const std::string live = peer::FileEnvelope(From("20096", waiting), "full.pdf", "9", "/files/full.pdf", "新顾客", "");
  {
    orv_test::FileSizeLimit full(1);
    ASSERT_TRUE(full.active());
    const bool pushed = peer_.chat_socket().Push(live) == 1 && Settle();
    full.Release();
    ASSERT_TRUE(pushed);
  }
  EXPECT_EQ(CountOf(ReceiptIds(), waiting), 0u);
  EXPECT_EQ(wnd_->StoreFaultNotices(), 1);
  EXPECT_TRUE(BarSaysTheStoreCannotWrite());
  EXPECT_EQ(Badge(L"20096"), L"");
  EXPECT_EQ(IsReadInFile(waiting), 2) << "it still awaits its live copy";

  Push(live);
  EXPECT_EQ(CountOf(ReceiptIds(), waiting), 1u);
  EXPECT_EQ(Badge(L"20096"), L"1");
  EXPECT_FALSE(BarSaysTheStoreCannotWrite());
  ui::RecordRow row;
  ASSERT_TRUE(Stored(waiting, &row));
  EXPECT_EQ(row.msgType, 5);
  Tree content;
  ASSERT_TRUE(ParseJson(row.content, &content));
  EXPECT_EQ(ReadAll(fs::u8path(content.get<std::string>("filePath", ""))), "%PDF full");
}

// Seen in its chat before its live copy came, a waiting file is read: the
// copy counts nothing, and fills the record all the same, so that its card
// fetches the file with 重新下载, pressed at its place.
TEST_F(MainWndHistoryFetchTest, AWaitingFileSeenBeforeItsLiveCopyCameIsFilledAndItsCardFetchesIt) {
  SignInWith(3);
  Publish("/files/seen.pdf", "%PDF seen");
  SetHistory("20003", peer::kKindFile, Said(R"(,"fileName":"seen.pdf","fileSize":"9","fileUrl":"/files/seen.pdf")"));
  Push(Assigned("20003"));
  Open(L"20003");
  ASSERT_TRUE(Settle());
  Open(L"20001");
  Push(peer::FileEnvelope(From("20003", "wait-20003"), "seen.pdf", "9", "/files/seen.pdf", "新顾客", ""));
  EXPECT_EQ(Badge(L"20003"), L"");
  ui::RecordRow row;
  ASSERT_TRUE(Stored("wait-20003", &row));
  EXPECT_EQ(row.msgType, 5);

  Open(L"20003");
  ASSERT_TRUE(Settle());
  auto* file = dynamic_cast<ui::BubbleFile*>(wnd_->GetChatList()->FindBubble(L"wait-20003"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->FindSubControl(L"http_status")->GetText(), L"下载失败");
  wnd_->PaintNow();
  ASSERT_TRUE(driver_->Click(file->FindSubControl(L"file_redl")));
  ASSERT_TRUE(ui::TestDriver::RunUntil([&] { return !file->IsDownloading(); }, main_wnd_test::kHangGuard));
  EXPECT_EQ(ReadAll(fs::u8path(file->GetFilePath())), "%PDF seen");
  EXPECT_EQ(fs::u8path(file->GetFilePath()).parent_path(), GetUserDataPath() / "File");
}

// An assigned customer's waiting message the agent sees in the open chat,
// the history's copy or its live copy, is stored read only once the
// service has acknowledged its read receipt: with a service that has
// stopped reading, an end right after leaves it unread and waiting.
TEST_F(MainWndHistoryFetchTest, AWaitingMessageSeenWhileTheServiceReadsNothingStaysUnreadAtTheEnd) {
  SignInWith(3);
  SetHistory("20002", 34, Said(R"(,"msgString":"你好呀")"));
  Push(Assigned("20002"));
  Open(L"20001");
  SetHistory("20001", 34, Said(R"(,"msgString":"在吗")"));
  ASSERT_TRUE(Settle());
  peer_.chat_socket().SetReadPace(0);
  // The history's copy, seen as its chat opens; the live copy of the other,
  // coming into the open chat.
  Open(L"20002");
  Push({Assigned("20001")});
  Open(L"20001");
  ASSERT_EQ(peer_.chat_socket().Push(peer::TextEnvelope(From("20001", "wait-20001"), "在吗", "新顾客", "")), 1);
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return ui::ReceiveQueue::Instance().Size() == 0; },
                                       main_wnd_test::kHangGuard));
  ui::TestDriver::Pump();
  const Ended ended = EndClient(pipeline_test::EndWay::kQuitCommand);
  // The history's copies of what came before the agent's last message are
  // stored read, unreceipted; the waiting ones are not.
  const std::set<std::string> read = ReadInFile(ended.file);
  EXPECT_EQ(read.count("wait-20001"), 0u);
  EXPECT_EQ(read.count("wait-20002"), 0u);
}

}  // namespace
