// The client's program in a process of its own, a chat where many messages
// wait, and a service that reads the chat link slowly or not at all. The
// agent opens the chat, and the client ends at several moments of its
// receipts: with the desktop session (SIGTERM), by its quit command (退出)
// or killed. However it ended, no message is stored read whose read
// receipt the service did not acknowledge (counted at the service, not in
// its socket). How long an orderly end took goes to the test's record.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "apps/client_process_test_util.h"
#include "core/digest_util.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "core/session_info.h"
#include "core/sqlite_db.h"
#include "core/user_date_db.h"
#include "core/waiting_texts_test_util.h"
#include "peer/peer_chat_socket.h"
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

class ClientReadMarksTest : public client_test::ClientProcessTest, public ::testing::WithParamInterface<EndMoment> {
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

}  // namespace
