// What the service host's customers send when a test or the console asks:
// every kind the client receives, notices, receipts, an assignment with a
// history of every kind, duplicates and malformed texts.

#include "peer/peer_customer_push.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <functional>
#include <thread>

#include "connection/peer_link_test_util.h"
#include "peer/peer_chat_envelope.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_console.h"
#include "peer/peer_customer_side.h"
#include "peer/peer_demo_data.h"
#include "peer/peer_demo_media.h"
#include "peer/peer_host.h"
#include "peer/peer_signature.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>

namespace {

using peertest::AgentLink;
using peertest::ParseJson;
using std::chrono::milliseconds;

class CustomerPushesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here stops gtest from running the test body, so no test runs against a host
    // that failed to start.
    ASSERT_TRUE(host_.Start(peer::PeerOptions{}));
    agent_ = host_.state().Agents().front();
    customer_ = host_.state().Customers().front();
  }

  // Ticking happens only when this code calls Tick, because own_thread is off, and the clock stays
  // at zero. The helper opens the first agent's link and then ticks every 5 ms until one envelope
  // per customer has arrived or 5 s have passed.
  void StartSide(bool greet = false) {
    peer::CustomerSideOptions options;
    options.own_thread = false;
    options.greet = greet;
    options.clock = [] { return 0; };
    side_ = std::make_unique<peer::CustomerSide>(host_.state(), host_.chat_socket(), options);
    side_->Start();
    ASSERT_TRUE(link_.Open(host_.ws_port(), agent_.token));
    // One assignment is expected per customer. With three customers, for example, the loop stops
    // once the link holds three envelopes.
    const std::size_t assignments = host_.state().Customers().size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (link_.Count() < assignments && std::chrono::steady_clock::now() < deadline) {
      side_->Tick();
      std::this_thread::sleep_for(milliseconds(5));
    }
    // The check is at least, not equal, because with greet set the greeting arrives after the
    // assignments; ConsoleCommandsAndTheGreeting expects customers plus one.
    ASSERT_GE(link_.Count(), assignments);
  }

  // The envelope a push brought, after waiting for it.
  Json::Value Next() {
    // Next waits for one envelope beyond those already taken. If the wait times out, it records a
    // failure and returns a null Json::Value. DuplicatesAndMalformedTextsGoOutAsTheyAre relies on
    // that null.
    const std::size_t want = seen_ + 1;
    EXPECT_TRUE(link_.WaitForCount(want));
    std::vector<Json::Value> all = link_.Envelopes();
    // The post-increment returns the old index. For example, with seen_ at 2, the wait is for 3
    // envelopes, all[2] is returned and seen_ becomes 3.
    return all.size() >= want ? all[seen_++] : Json::Value();
  }

  // Everything that has arrived so far, such as assignments or the greeting, counts as taken, so
  // the next Next returns the first push that follows.
  void SkipArrived() { seen_ = link_.Count(); }

  bool Published(const std::string& address) const {
    // substr(1) drops the leading '/', so "/files/test/report.pdf" is looked up as
    // media/files/test/report.pdf under the data directory. An empty address makes substr throw
    // std::out_of_range.
    return std::filesystem::is_regular_file(host_.data_dir() / "media" / address.substr(1));
  }

  // Every media address a message names is served, and a voice clip's or
  // video's length is the one of the demo media it names.
  void ExpectMediaServed(const Json::Value& content) {
    // Only the address keys present in this content are checked, so each kind is checked for its
    // own set of keys.
    for (const char* key : {"fileUrl", "url", "vedioUrl", "getVedioBitmapUrl"}) {
      if (content.isMember(key)) {
        EXPECT_TRUE(Published(content[key].asString())) << key << " " << content[key];
      }
    }
    // The clip is found by matching content["url"] against the demo clips. Its seconds are
    // compared as a decimal string, and known stays false when no demo clip has that address.
    if (content.isMember("userVoiceTime")) {
      bool known = false;
      for (const peer::DemoVoiceClip& clip : peer::DemoVoiceClips()) {
        if (clip.address != content["url"].asString()) continue;
        known = true;
        EXPECT_EQ(content["userVoiceTime"].asString(), std::to_string(clip.seconds));
      }
      EXPECT_TRUE(known) << content["url"];
    }
    // A video is found by matching vedioUrl. Both its length in milliseconds, as a string, and its
    // cover address must equal the demo entry.
    if (content.isMember("vedioSize")) {
      bool known = false;
      for (const peer::DemoVideo& video : peer::DemoVideos()) {
        if (video.address != content["vedioUrl"].asString()) continue;
        known = true;
        EXPECT_EQ(content["vedioSize"].asString(), std::to_string(video.length_ms));
        EXPECT_EQ(content["getVedioBitmapUrl"].asString(), video.cover_address);
      }
      EXPECT_TRUE(known) << content["vedioUrl"];
    }
  }

  peer::PeerHost host_;
  peer::PeerAgent agent_;
  peer::PeerCustomer customer_;
  std::unique_ptr<peer::CustomerSide> side_;
  AgentLink link_;
  // The count of envelopes already consumed through Next or SkipArrived; it is the index of the
  // next one Next returns.
  std::size_t seen_ = 0;
};

TEST_F(CustomerPushesTest, EveryKindArrivesInTheServiceFormat) {
  StartSide();
  SkipArrived();
  // content_keys is the exact member set of the parsed content, so an extra or missing key fails
  // the test. The case with the trailing true must carry "msgid" instead of "msgId". The read
  // receipt lists no keys because its content is an array, which is checked separately.
  struct Case {
    const char* name;
    peer::CustomerPush push;
    std::vector<std::string> content_keys;
  } cases[] = {
      {"text", {peer::kKindText, "", "t-1", "在吗 \"quoted\"\r\nline"}, {"msgString", "fromName", "imageIconUrl"}},
      {"picture", {peer::kKindPicture, "", "p-1"}, {"fileUrl", "msgString", "fromName", "imageIconUrl"}},
      {"file", {peer::kKindFile, "", "f-1"}, {"fileName", "fileSize", "fileUrl", "fromName", "imageIconUrl"}},
      {"voice", {peer::kKindVoice, "", "s-1"}, {"url", "userVoiceTime", "fromName", "imageIconUrl"}},
      {"video", {peer::kKindVideo, "", "v-1"},
       {"vedioUrl", "vedioSize", "getVedioBitmapUrl", "msgString", "fromName", "imageIconUrl"}},
      {"order card", {peer::kKindOrderCard, "", "o-1"},
       {"goodTitle", "orderNo", "goodImg", "orderStatus", "orderAmount", "msgString", "fromName", "imageIconUrl"}},
      {"withdraw", {peer::kKindWithdraw, "", "w-1", "", {"t-1"}}, {"msgId"}},
      {"withdraw, older spelling", {peer::kKindWithdraw, "", "w-2", "", {"t-1"}, "", "", "", true}, {"msgid"}},
      {"read receipt of three", {peer::kKindReadReceipt, "", "r-1", "", {"a", "b", "c"}}, {}},
      {"assignment", {peer::kKindCustomerAssigned, "", "c-1"}, {"mallUserId", "kfUserId"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Push returns the line it sent; an empty string means nothing went out, as the
    // unknown-customer case in the next test shows.
    const std::string line = side_->Push(c.push);
    ASSERT_FALSE(line.empty());
    Json::Value envelope = Next();
    EXPECT_EQ(envelope["messageType"].asInt(), c.push.kind);
    EXPECT_EQ(envelope["msgId"].asString(), c.push.msg_id);
    EXPECT_EQ(envelope["fromId"].asString(), customer_.user_id);
    EXPECT_EQ(envelope["destId"].asString(), agent_.user_id);
    // A fromType of 1 marks the sender as the customer side for every kind, the notices included.
    EXPECT_EQ(envelope["fromType"].asInt(), 1);
    // The content is JSON text carried inside a string, so it is parsed a second time.
    ASSERT_TRUE(envelope["content"].isString());
    Json::Value content = ParseJson(envelope["content"].asString());
    // A receipt's content holds one {"id": ...} object per listed id. The three ids a, b and c
    // give three entries, with "c" last.
    if (c.push.kind == peer::kKindReadReceipt) {
      ASSERT_TRUE(content.isArray());
      ASSERT_EQ(content.size(), 3u);
      EXPECT_EQ(content[2]["id"].asString(), "c");
      continue;
    }
    std::vector<std::string> keys = content.getMemberNames();
    std::vector<std::string> want = c.content_keys;
    // want is sorted so that it matches the sorted order in which getMemberNames returns the names
    // of a jsoncpp object.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(keys, want);
    ExpectMediaServed(content);
  }
  // Chat kinds are in the history getMsgs serves; notices are not.
  std::set<std::string> kept;
  // History is keyed by customer. Only the ids matter here, so they are collected into a set.
  for (const peer::PeerHistoryMessage& message : host_.state().History(customer_.user_id)) kept.insert(message.msg_id);
  for (const char* id : {"t-1", "p-1", "f-1", "s-1", "v-1", "o-1"}) EXPECT_TRUE(kept.count(id)) << id;
  for (const char* id : {"w-1", "r-1", "c-1"}) EXPECT_FALSE(kept.count(id)) << id;
}

TEST_F(CustomerPushesTest, DuplicatesAndMalformedTextsGoOutAsTheyAre) {
  StartSide();
  SkipArrived();
  const std::string line = side_->Push({peer::kKindText, "", "dup-1", "once"});
  // PushRaw returns the number of links the raw line went out on. The fixture opened one link, so
  // the answer is 1 even for the truncated JSON.
  EXPECT_EQ(side_->PushRaw(line), 1);
  EXPECT_EQ(side_->PushRaw("{\"messageType\":34,\"msgId\":"), 1);
  EXPECT_EQ(Next()["msgId"].asString(), "dup-1");
  EXPECT_EQ(Next()["msgId"].asString(), "dup-1");
  // The truncated line reaches the link but yields no envelope there, so this third wait times out
  // and Next returns null.
  EXPECT_TRUE(Next().isNull());
  // A file published for the test travels under its relative address,
  // with whatever name the customer gives it.
  ASSERT_TRUE(host_.PublishMedia("/files/test/report.pdf", "%PDF-1.4"));
  // An address containing ".." is refused, so nothing can be published outside the media
  // directory.
  EXPECT_FALSE(host_.PublishMedia("/files/../escape.txt", "x"));
  peer::CustomerPush file{peer::kKindFile, "", "file-1"};
  file.address = "/files/test/report.pdf";
  // The customer's file name is sent unchanged, even one that looks like a path.
  file.file_name = "../../x";
  ASSERT_FALSE(side_->Push(file).empty());
  Json::Value content = ParseJson(Next()["content"].asString());
  EXPECT_EQ(content["fileName"].asString(), "../../x");
  EXPECT_TRUE(Published(content["fileUrl"].asString()));
  // Unknown customers get nothing sent.
  peer::CustomerPush stranger;
  // An id that no customer has makes Push return an empty string, and nothing is sent.
  stranger.customer_id = "999999";
  EXPECT_EQ(side_->Push(stranger), "");
}

TEST_F(CustomerPushesTest, AHistoryOfEveryKindReachesBothWays) {
  // This test needs no CustomerSide. It checks the generated history itself, where direction 1
  // marks customer messages and 2 the agent's, as AnAgentsTextIsReadThenAnswered in the side tests
  // shows.
  const std::vector<peer::PeerHistoryMessage> history =
      peer::DemoHistoryOfEveryKind(customer_, agent_, host_.state().Orders());
  std::set<std::pair<int, int>> seen;
  for (const peer::PeerHistoryMessage& message : history) {
    seen.insert({message.direction, message.msg_type});
    Json::Value content = ParseJson(message.content);
    ASSERT_TRUE(content.isObject()) << message.content;
    EXPECT_FALSE(content["fromName"].asString().empty());
    ExpectMediaServed(content);
  }
  for (int kind : {peer::kKindText, peer::kKindPicture, peer::kKindFile, peer::kKindVoice, peer::kKindVideo,
                   peer::kKindOrderCard}) {
    // The customer side must cover all six chat kinds; the agent side only needs text and picture.
    EXPECT_TRUE(seen.count({1, kind})) << kind;
  }
  EXPECT_TRUE(seen.count({2, peer::kKindText}));
  EXPECT_TRUE(seen.count({2, peer::kKindPicture}));
}

TEST_F(CustomerPushesTest, ConsoleCommandsAndTheGreeting) {
  StartSide(/*greet=*/true);
  // The greeting follows the assignments.
  std::vector<Json::Value> opening = link_.Envelopes();
  // The greeting is one envelope past the assignments and comes last.
  ASSERT_EQ(opening.size(), host_.state().Customers().size() + 1);
  EXPECT_EQ(opening.back()["messageType"].asInt(), peer::kKindText);
  SkipArrived();

  peer::PeerConsole console(host_.state(), *side_);
  struct Case {
    const char* command;
    // A kind of -1 means a line went out but the link parsed no envelope from it, so Next is
    // expected to time out with null.
    int kind;  // 0: nothing arrives
    const char* answer;
  } cases[] = {
      {"text - 你好 there", peer::kKindText, "sent {"},
      {"picture 20001", peer::kKindPicture, "sent {"},
      {"file - /files/demo/size-chart.csv my file.csv", peer::kKindFile, "sent {"},
      {"voice -", peer::kKindVoice, "sent {"},
      {"video -", peer::kKindVideo, "sent {"},
      {"order -", peer::kKindOrderCard, "sent {"},
      {"withdraw - abc msgid", peer::kKindWithdraw, "sent {"},
      {"read - a,b", peer::kKindReadReceipt, "sent {"},
      {"assign 20002", peer::kKindCustomerAssigned, "sent {"},
      {"again", peer::kKindCustomerAssigned, "sent again on 1"},
      {"raw not json", -1, "raw text sent on 1"},
      {"withdraw -", 0, "withdraw needs"},
      {"text 424242 hi", 0, "not sent"},
      {"dance", 0, "? commands"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string answer = console.Run(c.command);
    // rfind with position 0 acts as a starts-with check on the console's answer.
    EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << answer;
    // Commands with kind 0 send nothing, so no envelope is taken for them; otherwise the next Next
    // would swallow the following command's envelope.
    if (c.kind == 0) continue;
    Json::Value envelope = Next();
    if (c.kind < 0) {
      EXPECT_TRUE(envelope.isNull());
    } else {
      EXPECT_EQ(envelope["messageType"].asInt(), c.kind);
      // Receipt content is an array, and the raw line has no envelope at all, so only object
      // contents are checked for media.
      if (envelope["content"].isString()) {
        const Json::Value content = ParseJson(envelope["content"].asString());
        if (content.isObject()) ExpectMediaServed(content);
      }
    }
  }
  EXPECT_EQ(host_.state().History("20002").size(), 9u);
  // Every envelope that arrived was consumed by a case, which shows that the refused commands sent
  // nothing extra.
  EXPECT_EQ(link_.Count(), seen_);
}

// The host program with its standard input and output piped to the test.
class ConsoleProgram {
 public:
  ~ConsoleProgram() { Stop(); }
  // Start runs the host binary with ports 0 and demo customers, its stdout and stdin connected to
  // pipes. It then reads stdout until five key=value lines have been collected into settings_. End
  // of file or an empty line first makes it return false.
  bool Start() {
    const std::filesystem::path program = std::filesystem::path(ORV_INSTALL_TREE) / "orv_peer_host";
    std::vector<std::string> args = {program.string(), "--rest-port", "0",       "--ws-port",
                                     "0",              "--update-port", "0",     "--demo-customers"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out_fds[2];
    int in_fds[2];
    if (pipe(out_fds) != 0 || pipe(in_fds) != 0) return false;
    pid_ = fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      dup2(out_fds[1], STDOUT_FILENO);
      dup2(in_fds[0], STDIN_FILENO);
      // The child closes the pipe ends only the parent uses.
      close(out_fds[0]);
      close(in_fds[1]);
      execv(argv[0], argv.data());
      // If execv fails, the child exits at once with 127 rather than carrying on into the test's
      // code and destructors.
      _exit(127);
    }
    // The parent closes the write end of the child's stdout pipe, so fgets sees end of file once
    // the child exits instead of blocking for ever.
    close(out_fds[1]);
    close(in_fds[0]);
    out_ = fdopen(out_fds[0], "r");
    in_ = in_fds[1];
    // Lines without '=' are skipped and do not count toward the five settings.
    while (settings_.size() < 5) {
      const std::string line = ReadLine();
      if (line.empty()) return false;
      const std::size_t eq = line.find('=');
      if (eq != std::string::npos) settings_[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return true;
  }
  // atoi of a setting that was never read yields 0.
  int Port(const std::string& name) { return std::atoi(settings_[name].c_str()); }
  // Types a command; its answer line.
  std::string Command(const std::string& line) {
    const std::string typed = line + "\n";
    // A short or failed write returns an empty string without reading any answer.
    if (write(in_, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) return {};
    return ReadLine();
  }
  // Stop sends SIGTERM, reaps the child and closes both pipes. It returns the exit status, or -1
  // if the child ended by a signal. Because pid_ is reset, a second call, such as the
  // destructor's, returns -1 and does nothing.
  int Stop() {
    if (pid_ <= 0) return -1;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    close(in_);
    std::fclose(out_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  std::string ReadLine() {
    char line[8192];
    // fgets reads at most 8191 characters, so a longer line is returned in pieces across several
    // calls.
    if (std::fgets(line, sizeof line, out_) == nullptr) return {};
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }

  pid_t pid_ = -1;
  FILE* out_ = nullptr;
  int in_ = -1;
  std::map<std::string, std::string> settings_;
};

// One HTTP exchange on loopback: the whole reply, read until the host closes.
std::string Exchange(int port, const std::string& request) {
  // The request goes out in one send; a partial send or a failed connect leaves the reply empty.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    // The read goes on until recv returns 0 or an error, so a complete reply depends on the
    // request asking for Connection: close.
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, got);
  }
  close(fd);
  return reply;
}

// The demo host as scripts/run starts it: a customer greets the agent who
// signs in, answers the agent's text with a read receipt and a reply, and
// the console makes customers send what is typed.
TEST(PeerHostConsoleTest, GreetingAnswersAndTypedCommands) {
  // The program is looked for in the install tree, and the test is skipped when it is absent.
  if (!std::filesystem::exists(std::filesystem::path(ORV_INSTALL_TREE) / "orv_peer_host")) {
    GTEST_SKIP() << "orv_peer_host is not built";
  }
  ConsoleProgram host;
  ASSERT_TRUE(host.Start());
  // The password travels as the lowercase hex MD5 of the plain text.
  const std::string body = "loginName=kefu01&passwd=" + peer::Md5HexLower("123456");
  const std::string reply = Exchange(host.Port("rest_port"),
                                     "POST /lumora/mall/kefu/login HTTP/1.1\r\nHost:127.0.0.1\r\n"
                                     "Content-Type:application/x-www-form-urlencoded\r\nContent-Length:" +
                                         std::to_string(body.size()) + "\r\nConnection:close\r\n\r\n" + body);
  // The JSON body starts at the first '{'. If there is no '{', find gives npos, min clamps it to
  // size and the empty substring parses to a null value, so the token check below fails.
  const Json::Value login = ParseJson(reply.substr(std::min(reply.find('{'), reply.size())));
  const std::string token = login["data"]["token"].asString();
  const std::string agent_id = login["data"]["userId"].asString();
  ASSERT_FALSE(token.empty()) << reply;
  AgentLink link;
  ASSERT_TRUE(link.Open(host.Port("ws_port"), token));
  const std::size_t customers = peer::DemoCustomers().size();
  ASSERT_TRUE(link.WaitForCount(customers + 1));
  // The greeting arrives after one assignment per demo customer, so it sits at index customers.
  const Json::Value greeting = link.Envelopes()[customers];
  EXPECT_EQ(greeting["messageType"].asInt(), peer::kKindText);
  EXPECT_EQ(greeting["destId"].asString(), agent_id);

  const std::string sent = host.Command("text 20002 hello from the console");
  ASSERT_EQ(sent.rfind("sent {", 0), 0u) << sent;
  // "sent " is five characters, so substr(5) starts at the '{' of the echoed JSON.
  const std::string typed_id = ParseJson(sent.substr(5))["msgId"].asString();
  // Customers also write of their own accord: look for the typed one.
  ASSERT_TRUE(link.WaitForCount(customers + 2));
  const auto typed_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  Json::Value typed;
  while (typed.isNull() && std::chrono::steady_clock::now() < typed_deadline) {
    for (const Json::Value& envelope : link.Envelopes()) {
      if (envelope["msgId"].asString() == typed_id) typed = envelope;
    }
    if (typed.isNull()) std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_EQ(typed["fromId"].asString(), "20002");
  EXPECT_EQ(ParseJson(typed["content"].asString())["msgString"].asString(), "hello from the console");

  // The agent writes; the customer reads, then answers.
  const std::string id = "7f9e2c1a-5b7e-4f90-a1c2-000000000001";
  link.Send(peertest::ClientLine(peer::kKindText, id, agent_id, "20001", R"({"msgString":"您好"})"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  bool read = false;
  bool answered = false;
  // Every 50 ms the scan goes over all envelopes again until both are seen or 15 s pass. The read
  // flag survives between passes.
  while (!(read && answered) && std::chrono::steady_clock::now() < deadline) {
    for (const Json::Value& envelope : link.Envelopes()) {
      if (envelope["fromId"].asString() != "20001") continue;
      const int kind = envelope["messageType"].asInt();
      if (kind == peer::kKindReadReceipt) {
        read = read || ParseJson(envelope["content"].asString())[0]["id"].asString() == id;
      } else if (kind == peer::kKindText && envelope != greeting) {
        // A text of 20001 after the receipt: its answer (or a message it
        // wrote of its own accord, which the same customer writes too).
        answered = answered || read;
      }
    }
    std::this_thread::sleep_for(milliseconds(50));
  }
  EXPECT_TRUE(read);
  EXPECT_TRUE(answered);
  // The help answer must begin with "commands:".
  EXPECT_EQ(host.Command("help").rfind("commands:", 0), 0u);
  link.Close();
  // An exit status of 0 after SIGTERM shows that the host shut down through its normal exit path.
  EXPECT_EQ(host.Stop(), 0);
}

}  // namespace
