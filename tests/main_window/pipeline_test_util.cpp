/*
 * Helpers for PipelineTest that drive the main window against a peer chat socket: signing in and
 * again, pushing texts and waiting until the window took and handled them, reading back the frames
 * the client sent, and seeding or reading the user database. PushAndSettle installs a recording
 * handler through WatchTakenTexts, pushes through the peer, polls Took over taken_, then lets
 * Settle wait for a lasting idle. TearDown settles, checks every frame the client sent against
 * ClientFrameChecker, and waits for the tools roads before the base teardown. EndClient clears
 * wnd_ and driver_, so that TearDown skips its settling and frame check afterwards.
 */
#include "main_window/pipeline_test_util.h"

#include <algorithm>
#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <boost/property_tree/json_parser.hpp>

#include "chat_content/bubble_file.h"
#include "chat_content/con_list.h"
#include "connection/login_roads.h"
#include "connection/receive_queue.h"
#include "connection/window_messages.h"
#include "core/app_context.h"
#include "core/json_util.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "core/sqlite_db.h"
#include "core/url_download.h"
#include "core/user_date_db.h"
#include "core/waiting_texts_test_util.h"
#include "framework/base/sanitizer_slowdown.h"
#include "framework/base/string_util.h"
#include "framework/ui/list_box.h"
#include "framework/ui/list_container_element.h"
#include "framework/ui/window.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_frame_checker.h"
#include "tools/tools_road.h"

namespace pipeline_test {

using std::chrono::milliseconds;

// Contacts are stored only for a positive count. The sign-in must then show one chat link on the
// client and one open connection on the peer.
void PipelineTest::SignInWith(int contacts) {
  if (contacts > 0) StoreContacts(contacts);
  ASSERT_NE(SignIn(), nullptr);
  ASSERT_TRUE(WaitForChatLinks(1));
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return peer_.chat_socket().OpenConnections() == 1; }));
}

void PipelineTest::SignInAgain() {
  // driver_ is dropped before the windows are destroyed, so no driver is left holding a destroyed
  // window.
  ASSERT_TRUE(driver_->Click(L"quit_login"));
  driver_.reset();
  ui::TestDriver::Pump();
  // Each window still open is destroyed, and the pump lets the destruction be handled before the
  // peer is watched.
  for (ui::Window* w : ui::GetAllWindows()) w->Destroy();
  ui::TestDriver::Pump();
  // The wait is 5 s scaled by kSanitizerSlowdown for the peer to see the old link close. Only then
  // is its socket restarted for the new sign-in.
  ASSERT_TRUE(peer_.chat_socket().WaitUntil([this] { return peer_.chat_socket().OpenConnections() == 0; },
                                            milliseconds(5000 * nbase::kSanitizerSlowdown)));
  peer_.chat_socket().Restart();
  // The exit reports the agent offline on the sign-in road, which takes
  // no sign-in until it is done.
  ASSERT_TRUE(ui::WaitLoginRoadsIdle(main_wnd_test::kHangGuard));
  // On failure the message carries the login_error_tip text, or "<no tip>" when there is no login
  // window or no such control.
  if (!SignIn()) {
    ui::Control* tip = login_ ? login_->FindControl(L"login_error_tip") : nullptr;
    FAIL() << "no main window; the sign-in says: " << nbase::UTF16ToUTF8(tip ? tip->GetText() : L"<no tip>");
  }
  ASSERT_TRUE(ui::TestDriver::RunUntil([this] { return peer_.chat_socket().OpenConnections() == 1; },
                                       main_wnd_test::kHangGuard));
  ASSERT_TRUE(Settle());
}

void PipelineTest::TearDown() {
  // This runs only while a main window exists; Settle's result is not checked here.
  if (wnd_) Settle(milliseconds(5000 * nbase::kSanitizerSlowdown));
  // Whatever a test did, every frame the client sent keeps the format.
  if (wnd_) {
    // Every text the peer received is checked, and the deviations are joined into the failure
    // message.
    const std::vector<std::string> deviations =
        peer::ClientFrameChecker(kAgent).CheckAll(peer_.chat_socket().ReceivedTexts());
    EXPECT_TRUE(deviations.empty()) << peer::JoinDeviations(deviations);
  }
  // Order rows fetch their goods pictures from this test's service.
  ui::TestDriver::RunUntil([] { return !ToolsRoadsBusy(); }, milliseconds(60000 * nbase::kSanitizerSlowdown));
  MainWndTest::TearDown();
}

peer::EnvelopeHead PipelineTest::From(const std::string& customer, const std::string& msg_id) {
  peer::EnvelopeHead head;
  head.msg_id = msg_id;
  head.from_id = customer;
  head.dest_id = kAgent;
  // from_type is set to 1 here; ReadReceipt overrides it with 3 and redirects dest_id to the given
  // agent.
  head.from_type = 1;
  return head;
}

// The head comes from From for customer "20001", then is sent to the agent given and wrapped by
// peer::ReadReceiptEnvelope.
std::string PipelineTest::ReadReceipt(const std::string& read_id, const std::string& agent) {
  peer::EnvelopeHead head = From("20001");
  head.dest_id = agent;
  head.from_type = 3;
  return peer::ReadReceiptEnvelope(head, read_id);
}

// Idle means an empty ReceiveQueue, a main window, and no pending chat work. Any busy look resets
// idle_since, and true comes once idle has lasted 150 ms, or at the deadline if idle then. For
// example, idle at 0, busy at 100, idle again from 120 gives true at 270. With no window it is
// never idle, so RunUntil returns false at limit.
bool PipelineTest::Settle(milliseconds limit) {
  // Texts on the wire are not in the queue yet: idle must last a moment.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A default time_point marks that no idle stretch has begun.
  auto idle_since = std::chrono::steady_clock::time_point();
  return ui::TestDriver::RunUntil(
      [&] {
        const bool idle = ui::ReceiveQueue::Instance().Size() == 0 && wnd_ && wnd_->PendingChatWork() == 0;
        const auto now = std::chrono::steady_clock::now();
        if (!idle) {
          idle_since = {};
          return false;
        }
        if (idle_since == std::chrono::steady_clock::time_point()) idle_since = now;
        return now - idle_since >= milliseconds(150) || now >= deadline;
      },
      limit);
}

void PipelineTest::Push(const std::vector<std::string>& texts) { ASSERT_TRUE(PushAndSettle(texts)); }

bool PipelineTest::PushAndSettle(const std::vector<std::string>& texts) {
  WatchTakenTexts();
  // Only texts taken after this count, so earlier takes of equal texts cannot satisfy the wait.
  const std::size_t from = taken_.size();
  // False unless PushAll returns 1.
  if (peer_.chat_socket().PushAll(texts) != 1) return false;
  // A quiet moment alone does not tell a text still on its way, as it may
  // be for long on a loaded machine: each is awaited until the window took it.
  return ui::TestDriver::RunUntil([&] { return Took(texts, from); }, main_wnd_test::kHangGuard) && Settle();
}

void PipelineTest::WatchTakenTexts() {
  // The handler is installed once per window handle. A new window, such as after SignInAgain, has
  // a new handle and gets its own handler.
  if (!wnd_ || wnd_->GetHWND() == watched_) return;
  watched_ = wnd_->GetHWND();
  ui::MainWnd* wnd = wnd_;
  // The handler captures this window rather than wnd_. It records each text, then returns what
  // HandleReceivedText returns.
  wnd->SetReceivedTextHandler([this, wnd](const std::wstring& text) {
    taken_.push_back(text);
    return wnd->HandleReceivedText(text);
  });
}

// Each pushed text must match a distinct taken text, so duplicates need as many takes. For
// example, texts {a, a} against taken {a, b} leaves the second a unmatched and gives false.
bool PipelineTest::Took(const std::vector<std::string>& texts, std::size_t from) const {
  std::vector<std::wstring> left(taken_.begin() + static_cast<std::ptrdiff_t>(from), taken_.end());
  for (const std::string& text : texts) {
    auto at = std::find(left.begin(), left.end(), nbase::UTF8ToUTF16(text));
    if (at == left.end()) return false;
    left.erase(at);
  }
  return true;
}

std::vector<boost::property_tree::ptree> PipelineTest::Frames() {
  std::vector<boost::property_tree::ptree> frames;
  for (const std::string& text : peer_.chat_socket().ReceivedTexts()) {
    boost::property_tree::ptree frame;
    // Texts that do not parse as JSON are skipped.
    if (ParseJson(text, &frame)) frames.push_back(frame);
  }
  return frames;
}

std::vector<boost::property_tree::ptree> PipelineTest::FramesOf(int message_type) {
  std::vector<boost::property_tree::ptree> frames;
  for (auto& frame : Frames()) {
    // A frame without messageType counts as 0.
    if (frame.get<int>("messageType", 0) == message_type) frames.push_back(frame);
  }
  return frames;
}

std::vector<std::string> PipelineTest::ReceiptIds() {
  std::vector<std::string> ids;
  // The id is the msgId inside each type-999 frame's content, or "" when it is absent.
  for (const auto& frame : FramesOf(999)) ids.push_back(ContentOf(frame).get<std::string>("msgId", ""));
  return ids;
}

std::set<std::string> PipelineTest::AcknowledgedReadIds() { return peer_.chat_socket().AcknowledgedReadMarks(); }

std::set<std::string> PipelineTest::ReadInFile(const std::string& file) {
  ndb::SQLiteDB db;
  std::set<std::string> read;
  // The file is opened with the service's user_db_key. Rows with isRead = 1 give the set, so the
  // ids come back sorted.
  EXPECT_TRUE(db.Open(file, ui::ServiceSettings::Instance().user_db_key));
  ndb::SQLiteStatement stmt(db, "SELECT MsgId FROM record WHERE isRead = 1");
  while (stmt.Step() == ndb::kSqliteRow) read.insert(stmt.ColumnText(0));
  return read;
}

// Read ids in the file that the peer never acknowledged, in sorted order.
std::vector<std::string> PipelineTest::ReadWithoutAcknowledgedReceipt(const std::string& file) {
  const std::set<std::string> acknowledged = AcknowledgedReadIds();
  std::vector<std::string> missing;
  for (const std::string& id : ReadInFile(file)) {
    if (acknowledged.count(id) == 0) missing.push_back(id);
  }
  return missing;
}

PipelineTest::Ended PipelineTest::EndClient(EndWay way) {
  Ended ended;
  // The database path is taken before the window ends.
  ended.file = AppContext::Instance().userDateDB->dbPath();
  // WM_EXIT_APP or WM_ENDSESSION is posted with 1, depending on the way.
  wnd_->PostMessage(way == EndWay::kQuitCommand ? ui::WM_EXIT_APP : WM_ENDSESSION, 1);
  wnd_ = nullptr;
  driver_.reset();
  const auto began = std::chrono::steady_clock::now();
  // took times this pump, which handles the ending.
  ui::TestDriver::Pump();
  ended.took = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - began);
  ended.acknowledged = AcknowledgedReadIds();
  EXPECT_EQ(main_wnd_test::CountWindows(L"MainWnd"), 0);
  // What the window had not taken yet ends with it, as with its process.
  std::deque<std::wstring> left;
  // Texts left in the queue are drained, so none reach a window of a later sign-in.
  ui::ReceiveQueue::Instance().PopAll(left);
  return ended;
}

// This is like ReadWithoutAcknowledgedReceipt, but against the acknowledgements snapshotted when
// the client ended.
std::vector<std::string> PipelineTest::Ended::ReadWithoutReceipt() const {
  std::vector<std::string> missing;
  for (const std::string& id : ReadInFile(file)) {
    if (acknowledged.count(id) == 0) missing.push_back(id);
  }
  return missing;
}

std::vector<std::string> PipelineTest::ReadReceiptIds() {
  std::vector<std::string> ids;
  for (const auto& frame : FramesOf(33)) {
    // A type-33 frame's content is iterated as an array, with one id per element.
    boost::property_tree::ptree array = ContentOf(frame);
    for (const auto& element : array) ids.push_back(element.second.get<std::string>("id", ""));
  }
  return ids;
}

bool PipelineTest::WaitForFrames(int message_type, std::size_t count, milliseconds limit) {
  // Counted by their kind's key alone: reading every frame on each look
  // takes longer than tens of thousands of frames take to arrive.
  const std::string key = "\"messageType\":" + std::to_string(message_type);
  return ui::TestDriver::RunUntil(
      [&] {
        std::size_t seen = 0;
        for (const std::string& text : peer_.chat_socket().ReceivedTexts()) {
          const std::size_t at = text.find(key);
          // The digit check keeps key "messageType":3 from counting "messageType":33. At the
          // text's end, operator[] yields the terminating null, which is not a digit. At most one
          // match is counted per text.
          seen += at != std::string::npos && !std::isdigit(static_cast<unsigned char>(text[at + key.size()]));
        }
        return seen >= count;
      },
      limit);
}

void PipelineTest::StoreAutoReply(const std::wstring& keyword, const std::wstring& reply) {
  ui::AutoReplyRow rule;
  // The rule's id is always 1.
  rule.id = 1;
  rule.keyword = keyword;
  rule.reply = reply;
  ASSERT_TRUE(AppContext::Instance().userDateDB->InsertAutoReply(rule));
}

bool PipelineTest::Stored(const std::string& msg_id, ui::RecordRow* row) {
  ui::UserDateDB* db = AppContext::Instance().userDateDB;
  // False when the context has no user database.
  return db && db->SelectRecordByMsgId(nbase::UTF8ToUTF16(msg_id), *row);
}

std::vector<std::string> PipelineTest::StoreWaiting(const std::string& customer, int count,
                                                   const std::string& prefix) {
  // A separate UserDateDB is used for agent 10001. Every insert must report kInserted, so ids
  // already stored fail the expectation.
  ui::UserDateDB db;
  db.SetAgentId(L"10001");
  const std::vector<ui::RecordRow> rows = orv_test::WaitingTexts(customer, kAgent, count, prefix);
  std::vector<std::string> ids;
  for (const ui::RecordRow& row : rows) ids.push_back(row.MsgId);
  for (ui::RecordInsert stored : db.InsertRecords(rows)) EXPECT_EQ(stored, ui::RecordInsert::kInserted);
  return ids;
}

ui::BubbleFile* PipelineTest::OpenAReceivedFileNotAtItsPlace(const std::string& body, std::filesystem::path* place) {
  Publish("/files/earlier.pdf", body);
  *place = GetUserDataPath() / "File" / "earlier_6d2a.pdf";
  StoreReceivedFile("20001", "earlier-file", "报价单.pdf", *place, "/files/earlier.pdf");
  Open(L"20001");
  if (!Settle()) return nullptr;
  // nullptr when Settle fails or the bubble found is not a BubbleFile.
  return dynamic_cast<ui::BubbleFile*>(wnd_->GetChatList()->FindBubble(L"earlier-file"));
}

void PipelineTest::StoreReceivedFile(const std::string& customer, const std::string& msg_id,
                                     const std::string& file_name, const std::filesystem::path& place,
                                     const std::string& address) {
  boost::property_tree::ptree content;
  content.put("fileName", file_name);
  content.put("fileSize", "48KB");
  content.put("filePath", place.u8string());
  // The fileUrl is the full media address built from the published path.
  content.put("fileUrl", FullMediaUrl(address));
  std::ostringstream json;
  boost::property_tree::write_json(json, content);
  ui::RecordRow row;
  row.fromId = customer;
  row.fromName = "顾客";
  row.destId = kAgent;
  row.MsgId = msg_id;
  row.msgType = 5;
  row.content = json.str();
  // The row is stored as read, with fixed date, time and timestamp.
  row.isRead = true;
  row.Date = "26-12-01";
  row.Time = "10:00";
  row.timeStamp = 1764600000000;
  ui::UserDateDB db;
  db.SetAgentId(L"10001");
  EXPECT_TRUE(db.InsertRecord(row));
}

void PipelineTest::Open(const std::wstring& customer) {
  auto* list = dynamic_cast<ui::ListBox*>(wnd_->FindControl(L"tourist_list_item"));
  ASSERT_NE(list, nullptr);
  // With no row for the customer, OpenChat on its session must return 1; otherwise the row is
  // clicked.
  if (!list->FindSubControl(customer)) {
    // A customer without a chat row yet opens as a double click does.
    ASSERT_EQ(wnd_->OpenChat(wnd_->FindSession(customer)), 1);
    ui::TestDriver::Pump();
    return;
  }
  ClickRow(customer);
  ui::TestDriver::Pump();
}

void PipelineTest::ClickRow(const std::wstring& customer) {
  auto* list = dynamic_cast<ui::ListBox*>(wnd_->FindControl(L"tourist_list_item"));
  ASSERT_NE(list, nullptr);
  ui::EventArgs args;
  args.Type = ui::kEventClick;
  args.pSender = list->FindSubControl(customer);
  ASSERT_NE(args.pSender, nullptr);
  // The click is handed straight to OnSessionRowClick, with the row as sender, without real input.
  wnd_->OnSessionRowClick(&args);
}

std::wstring PipelineTest::Badge(const std::wstring& customer) {
  auto* list = dynamic_cast<ui::ListBox*>(wnd_->FindControl(L"tourist_list_item"));
  ui::Control* row = list ? list->FindSubControl(customer) : nullptr;
  auto* element = dynamic_cast<ui::ListContainerElement*>(row);
  ui::Control* badge = element ? element->FindSubControl(L"numTip") : nullptr;
  if (!badge) return L"<none>";
  return badge->IsVisible() ? badge->GetText() : L"";
}

std::wstring PipelineTest::Preview(const std::wstring& customer) {
  auto* list = dynamic_cast<ui::ListBox*>(wnd_->FindControl(L"tourist_list_item"));
  auto* element = list ? dynamic_cast<ui::ListContainerElement*>(list->FindSubControl(customer)) : nullptr;
  ui::Control* label = element ? element->FindSubControl(L"strDes") : nullptr;
  return label ? label->GetText() : L"<none>";
}

std::string PipelineTest::Publish(const std::string& address, const std::string& bytes) {
  // The leading slash is dropped, so "/files/earlier.pdf" lands at
  // data_dir/media/files/earlier.pdf. The address is returned unchanged.
  std::filesystem::path file = peer_.data_dir() / "media" / address.substr(1);
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
  return address;
}

boost::property_tree::ptree ContentOf(const boost::property_tree::ptree& frame) {
  boost::property_tree::ptree content;
  // The frame's content is a JSON string, parsed a second time.
  ParseJson(frame.get<std::string>("content", ""), &content);
  return content;
}

void PipelineTest::StartHandOver(const std::wstring& agent) {
  wnd_->LoadTransferAgents();
  // The agent list is loaded through the tools roads, so their idle and a pump come before the row
  // is looked up.
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return !ToolsRoadsBusy(); }, main_wnd_test::kHangGuard));
  ui::TestDriver::Pump();
  auto* agents = dynamic_cast<ui::ListBox*>(wnd_->FindControl(L"switch_list_item"));
  ASSERT_NE(agents, nullptr);
  ui::Control* row = agents->FindSubControl(agent);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(driver_->Click(row));
}

void PipelineTest::HandOverTo(const std::wstring& agent) {
  StartHandOver(agent);
  // A failed ASSERT in StartHandOver only leaves that helper, so the failure is checked here
  // before going on.
  if (HasFatalFailure()) return;
  ASSERT_TRUE(ui::TestDriver::RunUntil([] { return !ToolsRoadsBusy(); }, main_wnd_test::kHangGuard));
  ui::TestDriver::Pump();
}

}  // namespace pipeline_test
