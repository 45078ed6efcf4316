// An assigned customer's waiting messages: the assignment's history stores
// them first, read as it stores every message, and their live copies, which
// the chat link brings a moment later, count them unread wherever the agent
// has not seen them in an open chat.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "chat_content/con_list.h"
#include "core/app_context.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "framework/base/string_util.h"
#include "main_window/pipeline_test_util.h"
#include "connection/receive_queue.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_state.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kWritten = 1765400000000;

std::string Said(const std::string& members) {
  return std::string(R"({"fromName":"新顾客","imageIconUrl":"")") + members + "}";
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
