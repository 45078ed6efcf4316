// The client's program in a process of its own, a chat where many messages
// wait, and a service that reads the chat link slowly or not at all. The
// agent opens the chat, and the client ends at several moments of its
// receipts: with the desktop session (SIGTERM), by its quit command (退出)
// or killed. However it ended, no message is stored read whose read
// receipt the service did not acknowledge (counted at the service, not in
// its socket). How long an orderly end took goes to the test's record.
// The same for a message the agent sees in the open chat as it comes, and
// for an assigned customer's waiting message seen as the chat opens, with
// a service that has stopped reading.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "apps/client_process_test_util.h"
#include "core/digest_util.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "core/session_info.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "core/waiting_texts_test_util.h"
#include "peer/peer_chat_envelope.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_state.h"
#include "platform/app_folders.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Only tells a hang from a busy machine.
constexpr milliseconds kHangGuard{120000};
constexpr int kWaiting = 20000;
constexpr const char* kCustomer = "20001";
constexpr const char* kAgent = "10001";

enum class Way { kEndOfSession, kQuitCommand, kKill };

struct EndMoment {
  const char* name;
  // Frames a second the service reads; 0: it stops once it has read
  // frames_read.
  std::size_t pace;
  // The end comes once the service has read that many frames.
  std::size_t frames_read;
  Way way;
};

void PrintTo(const EndMoment& moment, std::ostream* out) { *out << moment.name; }

class ClientReadMarksBase : public client_test::ClientProcessTest {
 protected:
  // The agent's user database as the client finds it at sign-in: the
  // customer's contact and the messages waiting unread.
  fs::path StoreWaiting() {
    const fs::path folder = DataHome() / "LumoraZel" / "All Users";
    EXPECT_TRUE(platform::CreateFolderPrivate(DataHome()));
    EXPECT_TRUE(platform::CreateFolderPrivate(folder.parent_path()));
    EXPECT_TRUE(platform::CreateFolderPrivate(folder));
    const fs::path file = folder / (Md5HexUpper(kAgent) + kUserDatabaseSuffix);
    ui::UserDateDB db(file, ui::ServiceSettings::Instance().user_db_key);
    db.SetAgentId(L"10001");
    ui::SessionInfo contact;
    contact.Id = L"20001";
    contact.IsAllChat = true;
    contact.isTwoWay = 1;
    EXPECT_TRUE(db.InsertContact(contact));
    const std::vector<ui::RecordRow> rows = orv_test::WaitingTexts(kCustomer, kAgent, kWaiting, "waiting-");
    for (ui::RecordInsert stored : db.InsertRecords(rows)) EXPECT_EQ(stored, ui::RecordInsert::kInserted);
    db.Close();
    return file;
  }

  std::size_t ReadReceiptsSeen() {
    std::size_t seen = 0;
    for (const std::string& text : peer_.chat_socket().ReceivedTexts()) {
      seen += text.find("\"messageType\":33") != std::string::npos;
    }
    return seen;
  }

  static std::set<std::string> ReadInFile(const fs::path& file) {
    ndb::SQLiteDB db;
    std::set<std::string> read;
    EXPECT_TRUE(db.Open(file.string(), ui::ServiceSettings::Instance().user_db_key));
    ndb::SQLiteStatement stmt(db, "SELECT MsgId FROM record WHERE isRead = 1");
    while (stmt.Step() == ndb::kSqliteRow) read.insert(stmt.ColumnText(0));
    return read;
  }
};

class ClientReadMarksTest : public ClientReadMarksBase, public ::testing::WithParamInterface<EndMoment> {};

TEST_P(ClientReadMarksTest, NoMessageIsStoredReadWithoutItsAcknowledgedReceipt) {
  const EndMoment& moment = GetParam();
  const fs::path file = StoreWaiting();
  peer::ChatSocketServer& chat = peer_.chat_socket();
  StartClient();
  ASSERT_TRUE(chat.WaitUntil([&chat] { return chat.OpenConnections() == 1; }, kHangGuard)) << "the client signed in";
  chat.SetReadPace(moment.pace == 0 ? peer::ChatSocketServer::kFullSpeed : moment.pace);
  Command(std::string("open ") + kCustomer);
  ASSERT_TRUE(chat.WaitUntil([&] { return ReadReceiptsSeen() >= std::max<std::size_t>(moment.frames_read, 1); },
                             kHangGuard))
      << "the chat opened";
  if (moment.pace == 0) chat.SetReadPace(0);

  const auto began = std::chrono::steady_clock::now();
  switch (moment.way) {
    case Way::kEndOfSession:
      ASSERT_EQ(::kill(client_.pid(), SIGTERM), 0);
      break;
    case Way::kQuitCommand:
      Command("quit");
      break;
    case Way::kKill:
      client_.Kill();
      break;
  }
  if (moment.way != Way::kKill) {
    EXPECT_EQ(client_.WaitForEnd(std::chrono::duration_cast<std::chrono::seconds>(kHangGuard)), 0);
    const auto took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - began);
    RecordProperty("end_ms", static_cast<int>(took.count()));
  }
  // Nothing the service acknowledges from now on reached the client.
  const std::set<std::string> acknowledged = chat.AcknowledgedReadMarks();
  const std::set<std::string> read = ReadInFile(file);
  std::vector<std::string> missing;
  for (const std::string& id : read) {
    if (acknowledged.count(id) == 0) missing.push_back(id);
  }
  EXPECT_TRUE(missing.empty()) << missing.size() << " stored read without their acknowledged receipt, the first "
                               << missing.front();
  EXPECT_LT(read.size(), static_cast<std::size_t>(kWaiting)) << "every message was read before the end";
  RecordProperty("stored_read", static_cast<int>(read.size()));
  RecordProperty("acknowledged", static_cast<int>(acknowledged.size()));
}

const EndMoment kEndMoments[] = {
    {"SlowAsTheChatOpensKilled", 300, 1, Way::kKill},
    {"SlowAfterASecondBySessionEnd", 300, 300, Way::kEndOfSession},
    {"SlowAfterASecondByQuit", 300, 300, Way::kQuitCommand},
    {"SlowAfterASecondKilled", 300, 300, Way::kKill},
    {"SlowAfterThreeSecondsKilled", 300, 900, Way::kKill},
    {"StoppedBySessionEnd", 0, 200, Way::kEndOfSession},
    {"StoppedByQuit", 0, 200, Way::kQuitCommand},
    {"StoppedKilled", 0, 200, Way::kKill},
};

INSTANTIATE_TEST_SUITE_P(Moments, ClientReadMarksTest, ::testing::ValuesIn(kEndMoments),
                         [](const ::testing::TestParamInfo<EndMoment>& info) { return std::string(info.param.name); });

// A message seen in the open chat, the service reading nothing.
struct SeenEnd {
  const char* name;
  // The assigned customer's waiting message seen as its chat opens, or a
  // message that comes into the open chat.
  bool assigned;
  Way way;
};

void PrintTo(const SeenEnd& end, std::ostream* out) { *out << end.name; }

class ClientSeenReadMarkTest : public ClientReadMarksBase, public ::testing::WithParamInterface<SeenEnd> {
 protected:
  // The record's read state in the file while the client runs; -1 without it.
  int IsRead(const fs::path& file, const std::string& msg_id) {
    ndb::SQLiteDB db;
    if (!db.Open(file.string(), ui::ServiceSettings::Instance().user_db_key)) return -1;
    ndb::SQLiteStatement stmt(db, "SELECT isRead FROM record WHERE MsgId = ?");
    stmt.BindText(1, msg_id);
    return stmt.Step() == ndb::kSqliteRow ? stmt.ColumnInt(0) : -1;
  }
  bool WaitForReadState(const fs::path& file, const std::string& msg_id, int state) {
    const auto until = std::chrono::steady_clock::now() + kHangGuard;
    while (IsRead(file, msg_id) != state) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(milliseconds(20));
    }
    return true;
  }
};

TEST_P(ClientSeenReadMarkTest, IsNotStoredReadWithoutItsAcknowledgedReceipt) {
  const SeenEnd& end = GetParam();
  const fs::path file = StoreWaiting();
  peer::ChatSocketServer& chat = peer_.chat_socket();
  StartClient();
  ASSERT_TRUE(chat.WaitUntil([&chat] { return chat.OpenConnections() == 1; }, kHangGuard)) << "the client signed in";
  const std::string seen = end.assigned ? "wait-20002" : "live-20001";
  if (end.assigned) {
    const std::string said = R"({"fromName":"新顾客","imageIconUrl":"","msgString":"在吗"})";
    peer_.state().SetHistory("20002", {{1, "20002", seen, said, 34, 1765400000000}});
    peer::EnvelopeHead head;
    head.msg_id = "assign-20002";
    head.from_id = "20002";
    head.dest_id = kAgent;
    head.from_type = 1;
    ASSERT_EQ(chat.Push(peer::CustomerAssignedEnvelope(head, "20002", kAgent)), 1);
    // The history's copy awaits its live copy.
    ASSERT_TRUE(WaitForReadState(file, seen, 2));
    chat.SetReadPace(0);
    Command("open 20002");
    // Seen: made unread, to be receipted.
    ASSERT_TRUE(WaitForReadState(file, seen, 0));
  } else {
    Command(std::string("open ") + kCustomer);
    ASSERT_TRUE(chat.WaitUntil([&] { return ReadReceiptsSeen() > 0; }, kHangGuard)) << "the chat opened";
    chat.SetReadPace(0);
    peer::EnvelopeHead head;
    head.msg_id = seen;
    head.from_id = kCustomer;
    head.dest_id = kAgent;
    head.from_type = 1;
    ASSERT_EQ(chat.Push(peer::TextEnvelope(head, "还在吗", "顾客", "")), 1);
    ASSERT_TRUE(WaitForReadState(file, seen, 0) || IsRead(file, seen) == 1) << "the message was stored";
  }
  switch (end.way) {
    case Way::kEndOfSession:
      ASSERT_EQ(::kill(client_.pid(), SIGTERM), 0);
      EXPECT_EQ(client_.WaitForEnd(std::chrono::duration_cast<std::chrono::seconds>(kHangGuard)), 0);
      break;
    case Way::kQuitCommand:
      Command("quit");
      EXPECT_EQ(client_.WaitForEnd(std::chrono::duration_cast<std::chrono::seconds>(kHangGuard)), 0);
      break;
    case Way::kKill:
      client_.Kill();
      break;
  }
  EXPECT_EQ(chat.AcknowledgedReadMarks().count(seen), 0u) << "the service read its receipt: it tested nothing";
  EXPECT_NE(IsRead(file, seen), 1) << "stored read without the service's word";
}

const SeenEnd kSeenEnds[] = {
    {"ComingInBySessionEnd", false, Way::kEndOfSession},
    {"ComingInByQuit", false, Way::kQuitCommand},
    {"ComingInKilled", false, Way::kKill},
    {"AssignedBySessionEnd", true, Way::kEndOfSession},
    {"AssignedByQuit", true, Way::kQuitCommand},
    {"AssignedKilled", true, Way::kKill},
};

INSTANTIATE_TEST_SUITE_P(Ends, ClientSeenReadMarkTest, ::testing::ValuesIn(kSeenEnds),
                         [](const ::testing::TestParamInfo<SeenEnd>& info) { return std::string(info.param.name); });

}  // namespace
