// The demo customers of the local service host: what an agent's link gets
// when it opens, what the customers write as time passes, how they answer,
// and that they stay within their bounds.

#include "peer/peer_customer_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "connection/peer_link_test_util.h"
#include "framework/base/sanitizer_slowdown.h"
#include "peer/peer_chat_envelope.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_host.h"

namespace {

using peertest::AgentLink;
using peertest::ParseJson;
using std::chrono::milliseconds;

// The messageType of assignment notices, the first envelopes a link receives; Messages drops them.
constexpr int kAssigned = 801;

// Envelopes of `link` past the assignments.
std::vector<Json::Value> Messages(const AgentLink& link) {
  // Everything except assignments is kept, in arrival order.
  std::vector<Json::Value> out;
  for (const Json::Value& envelope : link.Envelopes()) {
    if (envelope["messageType"].asInt() != kAssigned) out.push_back(envelope);
  }
  return out;
}

Json::Value Content(const Json::Value& envelope) {
  // A non-string content records a failure, and asString of it is then parsed anyway.
  EXPECT_TRUE(envelope["content"].isString()) << envelope.toStyledString();
  return ParseJson(envelope["content"].asString());
}

class CustomerSideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.Start(peer::PeerOptions{}));
    agents_ = host_.state().Agents();
    customers_ = host_.state().Customers();
    // At least two agents are needed, for the tests that open two links.
    ASSERT_GE(agents_.size(), 2u);
    ASSERT_FALSE(customers_.empty());
  }

  // The test's own clock, ticked by hand: nothing happens between ticks.
  peer::CustomerSideOptions Options(std::uint32_t seed = 7) {
    peer::CustomerSideOptions options;
    options.seed = seed;
    options.write_every = milliseconds(4000);
    options.read_after = milliseconds(1000);
    options.answer_after = milliseconds(3000);
    // The clock captures this, so options built here must not outlive the fixture.
    options.clock = [this] { return now_.load(); };
    options.own_thread = false;
    return options;
  }

  void StartSide(const peer::CustomerSideOptions& options) {
    side_ = std::make_unique<peer::CustomerSide>(host_.state(), host_.chat_socket(), options);
    side_->Start();
  }

  // Link events arrive from the network thread: tick until they are in.
  bool TickUntil(const std::function<bool()>& ready) {
    // TickUntil ticks every 5 ms for up to 5 s, then checks once more so that a late arrival still
    // counts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      side_->Tick();
      if (ready()) return true;
      std::this_thread::sleep_for(milliseconds(5));
    }
    return ready();
  }

  // Opens a link for `agent` and waits for its assignments.
  void OpenAssigned(AgentLink& link, const peer::PeerAgent& agent) {
    ASSERT_TRUE(link.Open(host_.ws_port(), agent.token));
    ASSERT_TRUE(TickUntil([&] { return link.Count() >= customers_.size(); }));
  }

  // Moves the clock on and ticks `times` times.
  void Advance(milliseconds step, int times = 1) {
    // Each step moves the clock first and then ticks once; Advance(6000 ms, 3), for example, moves
    // 18000 ms over three ticks.
    for (int i = 0; i < times; ++i) {
      now_ += step.count();
      side_->Tick();
    }
  }

  // The pointer goes into customers_ and is null for an unknown id.
  const peer::PeerCustomer* Customer(const std::string& id) const {
    for (const auto& customer : customers_) {
      if (customer.user_id == id) return &customer;
    }
    return nullptr;
  }

  peer::PeerHost host_;
  std::vector<peer::PeerAgent> agents_;
  std::vector<peer::PeerCustomer> customers_;
  // The clock starts at 100000 ms rather than 0.
  std::atomic<std::int64_t> now_{100000};
  std::unique_ptr<peer::CustomerSide> side_;
};

TEST_F(CustomerSideTest, AnOpeningLinkGetsOneAssignmentPerDemoCustomer) {
  StartSide(Options());
  AgentLink first;
  AgentLink second;
  OpenAssigned(first, agents_[0]);
  OpenAssigned(second, agents_[1]);
  struct Case {
    const char* name;
    const AgentLink& link;
    const peer::PeerAgent& agent;
  } cases[] = {{"first agent", first, agents_[0]}, {"second agent", second, agents_[1]}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> assigned;
    for (const Json::Value& envelope : c.link.Envelopes()) {
      EXPECT_EQ(envelope["messageType"].asInt(), kAssigned);
      EXPECT_FALSE(envelope["msgId"].asString().empty());
      EXPECT_EQ(envelope["destId"].asString(), c.agent.user_id);
      // From the customer's side, as the client's receipt rules expect.
      EXPECT_EQ(envelope["fromType"].asInt(), 1);
      Json::Value content = Content(envelope);
      // Each assignment names its customer twice, as fromId and as mallUserId, and the agent as
      // kfUserId.
      EXPECT_EQ(content["mallUserId"].asString(), envelope["fromId"].asString());
      EXPECT_EQ(content["kfUserId"].asString(), c.agent.user_id);
      assigned.insert(content["mallUserId"].asString());
    }
    EXPECT_EQ(c.link.Count(), customers_.size());
    // The set size shows that no customer is assigned twice to the same link.
    EXPECT_EQ(assigned.size(), customers_.size());
  }
  // No time has passed: nobody has written yet.
  for (int i = 0; i < 5; ++i) side_->Tick();
  EXPECT_EQ(first.Count(), customers_.size());
  // SentCount counts written messages only; assignments are not included.
  EXPECT_EQ(side_->SentCount(), 0);
}

TEST_F(CustomerSideTest, TicksWriteCustomerMessagesOfEveryKindInTheServiceFormat) {
  StartSide(Options());
  AgentLink link;
  OpenAssigned(link, agents_[0]);
  const int kWrites = 80;
  // A step of one and a half mean gaps is always past the next write.
  Advance(milliseconds(6000), kWrites);
  ASSERT_TRUE(link.WaitForCount(customers_.size() + kWrites));
  // Every tick wrote exactly one message, so 80 ticks give 80.
  EXPECT_EQ(side_->SentCount(), kWrites);

  const std::filesystem::path media = host_.data_dir() / "media";
  // Matches a face code such as "f[001]": "f[", three digits, then "]".
  const std::regex face("f\\[[0-9]{3}\\]");
  std::map<int, int> kinds;
  std::set<std::string> ids;
  bool faces = false;
  std::int64_t last_time = 0;
  for (const Json::Value& envelope : Messages(link)) {
    SCOPED_TRACE(envelope.toStyledString());
    const int kind = envelope["messageType"].asInt();
    ++kinds[kind];
    const std::string id = envelope["msgId"].asString();
    EXPECT_TRUE(ids.insert(id).second) << "repeated id";
    EXPECT_EQ(envelope["fromType"].asInt(), 1);
    EXPECT_EQ(envelope["destId"].asString(), agents_[0].user_id);
    const peer::PeerCustomer* customer = Customer(envelope["fromId"].asString());
    ASSERT_NE(customer, nullptr);
    // The client needs the sender's name and avatar on every message.
    const Json::Value content = Content(envelope);
    EXPECT_EQ(content["fromName"].asString(), customer->nickname);
    EXPECT_EQ(content["imageIconUrl"].asString(), customer->avatar);
    // A picture is saved under its send time: each must differ.
    EXPECT_GT(envelope["sendTime"].asInt64(), last_time);
    // The test starts at 0, so the first message only needs a positive sendTime.
    last_time = envelope["sendTime"].asInt64();
    switch (kind) {
      case peer::kKindText:
        EXPECT_FALSE(content["msgString"].asString().empty());
        faces = faces || std::regex_search(content["msgString"].asString(), face);
        break;
      case peer::kKindPicture:
      case peer::kKindFile: {
        // Relative, with an extension, and served by the media server.
        const std::string address = content["fileUrl"].asString();
        // rfind with position 0 checks that the address starts with '/'.
        ASSERT_EQ(address.rfind('/', 0), 0u);
        EXPECT_NE(address.find('.'), std::string::npos);
        EXPECT_TRUE(std::filesystem::is_regular_file(media / address.substr(1)));
        if (kind == peer::kKindFile) {
          EXPECT_FALSE(content["fileName"].asString().empty());
          EXPECT_NE(content["fileSize"].asString().find("KB"), std::string::npos);
        }
        break;
      }
      case peer::kKindOrderCard: {
        // The card must name an order that belongs to the customer who sent it, with the same
        // amount and status.
        auto order = host_.state().OrderByNo(content["orderNo"].asString());
        ASSERT_TRUE(order.has_value());
        EXPECT_EQ(order->customer_id, customer->user_id);
        EXPECT_EQ(content["orderAmount"].asString(), order->order_amount);
        EXPECT_EQ(content["orderStatus"].asString(), std::to_string(order->order_status));
        break;
      }
      default:
        ADD_FAILURE() << "unexpected kind " << kind;
    }
    // Kept as the service keeps it, for a later history fetch.
    bool stored = false;
    // Customer-written messages are stored with direction 1 and the same content text that was
    // sent.
    for (const auto& message : host_.state().History(customer->user_id)) {
      if (message.msg_id != id) continue;
      stored = true;
      EXPECT_EQ(message.direction, 1);
      EXPECT_EQ(message.msg_type, kind);
      EXPECT_EQ(message.content, envelope["content"].asString());
    }
    EXPECT_TRUE(stored);
  }
  EXPECT_TRUE(faces);
  for (int kind : {peer::kKindText, peer::kKindPicture, peer::kKindFile, peer::kKindOrderCard}) {
    EXPECT_GT(kinds[kind], 0) << kind;
  }
  // Texts must outnumber all the other kinds together: more than 40 of the 80.
  EXPECT_GT(kinds[peer::kKindText], kWrites / 2);
}

// What the customers of one run write, one entry per message.
std::vector<std::string> Conversation(std::uint32_t seed, int writes) {
  peer::PeerHost host;
  if (!host.Start(peer::PeerOptions{})) return {"host did not start"};
  std::atomic<std::int64_t> now{0};
  peer::CustomerSideOptions options;
  options.seed = seed;
  options.clock = [&now] { return now.load(); };
  options.own_thread = false;
  peer::CustomerSide side(host.state(), host.chat_socket(), options);
  side.Start();
  AgentLink link;
  if (!link.Open(host.ws_port(), host.state().Agents().front().token)) return {"link did not open"};
  const std::size_t assigned = host.state().Customers().size();
  // Up to 500 ticks, about 2.5 s, are spent waiting for the side to count the link as open before
  // any time passes.
  for (int i = 0; i < 500 && side.OpenLinks() == 0; ++i) {
    side.Tick();
    std::this_thread::sleep_for(milliseconds(5));
  }
  for (int i = 0; i < writes; ++i) {
    now += options.write_every.count() * 2;
    side.Tick();
  }
  // The result of the wait is ignored; a short run yields fewer entries, and the caller's size
  // check catches that.
  link.WaitForCount(assigned + writes);
  std::vector<std::string> out;
  for (const Json::Value& envelope : Messages(link)) {
    const Json::Value content = Content(envelope);
    out.push_back(envelope["messageType"].asString() + " " + envelope["fromId"].asString() + " " +
                  content["msgString"].asString() + content["fileUrl"].asString() + content["orderNo"].asString());
  }
  return out;
}

TEST(CustomerSideSeedTest, TheSameSeedWritesTheSameConversation) {
  const std::vector<std::string> first = Conversation(11, 30);
  EXPECT_EQ(first.size(), 30u);
  EXPECT_EQ(Conversation(11, 30), first);
  // A different seed must change at least one entry.
  EXPECT_NE(Conversation(12, 30), first);
}

TEST_F(CustomerSideTest, AnAgentsTextIsReadThenAnswered) {
  peer::CustomerSideOptions options = Options();
  // With a 10-minute gap and at most 63 s of steps below, only replies are expected.
  options.write_every = std::chrono::minutes(10);  // only replies in this test
  StartSide(options);
  AgentLink link;
  OpenAssigned(link, agents_[0]);
  const std::string agent = agents_[0].user_id;
  const std::string asked = customers_[0].user_id;
  const std::string shown = customers_[1].user_id;
  const std::string text = R"({    "imageIconUrl": "\/images\/avatar\/kefu01.png",    "msgString": "您好f[001]",)"
                           R"(    "fromName": "客服小美",    "storeId": "9001"})";
  const std::string picture = R"({    "imageIconUrl": "",    "msgString": "[图片]",    "fromName": "客服小美",)"
                              R"(    "storeId": "9001",    "fileUrl": "\/upload\/1.png"})";
  // Neither the client's receipts nor a message for someone else's
  // customer draw anything.
  link.Send(R"({"msgId":"r-1","fromId":)" + agent +
            R"(,"fromType":4,"destId":0,"content":"{    \"msgId\": \"x\"}","messageType":999})");
  link.Send(peertest::ClientLine(peer::kKindReadReceipt, "r-2", agent, asked, R"([{"id":"c-1"}])"));
  link.Send(peertest::ClientLine(peer::kKindText, "agent-0", agent, "99999", text));
  link.Send(peertest::ClientLine(peer::kKindText, "agent-1", agent, asked, text));
  link.Send(peertest::ClientLine(peer::kKindPicture, "agent-2", agent, shown, picture));
  ASSERT_TRUE(TickUntil([&] { return side_->AgentMessages() == 2; }));
  // Every frame had its acknowledgement from the service first.
  ASSERT_TRUE(host_.chat_socket().WaitUntil([&] { return link.Acked().size() == 5; },
                                            milliseconds(5000 * nbase::kSanitizerSlowdown)));
  // Acknowledgements come back in send order, each frame's id included.
  EXPECT_EQ(link.Acked(), (std::vector<std::string>{"r-1", "r-2", "agent-0", "agent-1", "agent-2"}));
  // The clock has not moved yet, so no receipt has been sent.
  EXPECT_TRUE(Messages(link).empty());

  // Read receipts come first, one per message, from its customer.
  Advance(milliseconds(1000));
  ASSERT_TRUE(link.WaitForCount(customers_.size() + 2));
  std::vector<Json::Value> sent = Messages(link);
  ASSERT_EQ(sent.size(), 2u);
  const std::pair<std::string, std::string> receipts[] = {{asked, "agent-1"}, {shown, "agent-2"}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(receipts[i].second);
    EXPECT_EQ(sent[i]["messageType"].asInt(), peer::kKindReadReceipt);
    EXPECT_EQ(sent[i]["fromId"].asString(), receipts[i].first);
    EXPECT_EQ(sent[i]["destId"].asString(), agent);
    // The client reads it only without backslashes, as a list of ids.
    EXPECT_EQ(sent[i]["content"].asString().find('\\'), std::string::npos);
    const Json::Value read = Content(sent[i]);
    ASSERT_TRUE(read.isArray());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0]["id"].asString(), receipts[i].second);
  }

  // Then the text (only the text) gets its answer.
  Advance(milliseconds(2000));
  ASSERT_TRUE(link.WaitForCount(customers_.size() + 3));
  Advance(milliseconds(60000), 3);
  sent = Messages(link);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2]["messageType"].asInt(), peer::kKindText);
  EXPECT_EQ(sent[2]["fromId"].asString(), asked);
  EXPECT_FALSE(Content(sent[2])["msgString"].asString().empty());

  // Both sides of the conversation are in the customer's history.
  std::map<std::string, int> directions;
  // In history, direction 2 marks the agent's text and 1 the customer's answer; the unknown
  // customer keeps nothing.
  for (const auto& message : host_.state().History(asked)) directions[message.msg_id] = message.direction;
  EXPECT_EQ(directions["agent-1"], 2);
  EXPECT_EQ(directions[sent[2]["msgId"].asString()], 1);
  EXPECT_TRUE(host_.state().History("99999").empty());
}

TEST_F(CustomerSideTest, TheCapsHold) {
  struct Case {
    const char* name;
    int per_link;
    int per_run;
    int links;
    // Envelopes other than assignments, expected on each link by index.
    std::vector<int> expected;  // counted envelopes per link
  } cases[] = {
      {"per link", 6, 100, 1, {6}},
      // Both links write on every tick: the run's cap is shared out.
      {"per run", 6, 10, 2, {5, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    peer::CustomerSideOptions options = Options();
    options.max_per_link = c.per_link;
    options.max_per_run = c.per_run;
    StartSide(options);
    std::vector<std::unique_ptr<AgentLink>> links;
    for (int i = 0; i < c.links; ++i) {
      links.push_back(std::make_unique<AgentLink>());
      OpenAssigned(*links.back(), agents_[i]);
    }
    // Forty ticks of 6000 ms would each write, so only the caps limit the counts: 6 on one link,
    // or 10 shared as 5 and 5.
    Advance(milliseconds(6000), 40);
    // An agent's text past the caps gets neither receipt nor answer.
    links[0]->Send(peertest::ClientLine(peer::kKindText, "late", agents_[0].user_id, customers_[0].user_id,
                                        R"({"msgString": "还在吗"})"));
    ASSERT_TRUE(TickUntil([&] { return side_->AgentMessages() == 1; }));
    Advance(milliseconds(6000), 10);
    // A short wait lets any envelope still in flight arrive before counting, so an extra one would
    // be caught.
    std::this_thread::sleep_for(milliseconds(100));
    int total = 0;
    for (int i = 0; i < c.links; ++i) {
      EXPECT_EQ(static_cast<int>(Messages(*links[i]).size()), c.expected[i]) << "link " << i;
      total += c.expected[i];
    }
    EXPECT_EQ(side_->SentCount(), total);
    // Links close before the side is destroyed, so the next case starts with no links and a fresh
    // side.
    links.clear();
    side_.reset();
  }
}

TEST_F(CustomerSideTest, AFloodOfFramesWaitsInABoundedInbox) {
  StartSide(Options());
  AgentLink link;
  OpenAssigned(link, agents_[0]);
  const int kFrames = 1500;
  // 1500 frames are more than the 1000 one tick takes in, so the bound is visible.
  for (int i = 0; i < kFrames; ++i) {
    link.Send(peertest::ClientLine(peer::kKindText, "flood-" + std::to_string(i), agents_[0].user_id,
                                   customers_[0].user_id, R"({"msgString": "?"})"));
  }
  // All of them reach the service and are acknowledged; between two ticks
  // the customers take in only so many.
  ASSERT_TRUE(host_.chat_socket().WaitUntil([&] { return link.Acked().size() == kFrames; },
                                            milliseconds(10000 * nbase::kSanitizerSlowdown)));
  side_->Tick();
  // One tick takes in exactly 1000 of the 1500 waiting frames.
  EXPECT_EQ(side_->AgentMessages(), 1000u);
}

TEST_F(CustomerSideTest, AClosedLinkIsForgotten) {
  StartSide(Options());
  AgentLink link;
  OpenAssigned(link, agents_[0]);
  Advance(milliseconds(6000), 3);
  ASSERT_TRUE(link.WaitForCount(customers_.size() + 3));
  link.Send(peertest::ClientLine(peer::kKindText, "agent-1", agents_[0].user_id, customers_[0].user_id,
                                 R"({"msgString": "稍等"})"));
  ASSERT_TRUE(TickUntil([&] { return side_->AgentMessages() == 1; }));
  link.Close();
  // Closing the link must drop the side's open-link count to 0 before the clock moves.
  ASSERT_TRUE(TickUntil([&] { return side_->OpenLinks() == 0; }));
  const int sent = side_->SentCount();
  Advance(milliseconds(6000), 20);
  // With no open link, twenty ticks that would each write send nothing.
  EXPECT_EQ(side_->SentCount(), sent);

  // The agent's next link is a new one: assigned afresh.
  AgentLink again;
  OpenAssigned(again, agents_[0]);
  // The new link counts as one; the closed one is not counted again.
  EXPECT_EQ(side_->OpenLinks(), 1u);
}

TEST_F(CustomerSideTest, StopJoinsAndSendsNothingAfter) {
  // These options leave out own_thread and clock, so the side runs its own thread, as running()
  // shows, ticking every 5 ms on the real clock.
  peer::CustomerSideOptions options;
  options.write_every = milliseconds(20);
  options.beat = milliseconds(5);
  StartSide(options);
  EXPECT_TRUE(side_->running());
  AgentLink link;
  ASSERT_TRUE(link.Open(host_.ws_port(), agents_[0].token));
  // The thread ticks by itself on the real clock.
  ASSERT_TRUE(link.WaitForCount(customers_.size() + 3));
  side_->Stop();
  EXPECT_FALSE(side_->running());
  // What left before the stop may still be on its way; then nothing more.
  const std::size_t seen = customers_.size() + static_cast<std::size_t>(side_->SentCount());
  ASSERT_TRUE(link.WaitForCount(seen));
  AgentLink late;
  ASSERT_TRUE(late.Open(host_.ws_port(), agents_[1].token));
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_EQ(link.Count(), seen);
  // A link opened after Stop gets not even assignments.
  EXPECT_EQ(late.Count(), 0u);
  EXPECT_EQ(side_->Tick(), 0);
  side_->Stop();  // idempotent
}

TEST(CustomerSideHostTest, OffUnlessAskedAndStoppedWithTheHost) {
  peer::PeerHost plain;
  ASSERT_TRUE(plain.Start(peer::PeerOptions{}));
  // Without demo_customers the host creates no customer side.
  EXPECT_EQ(plain.customer_side(), nullptr);

  peer::PeerOptions options;
  options.demo_customers = true;
  options.customers.write_every = milliseconds(20);
  options.customers.beat = milliseconds(5);
  peer::PeerHost host;
  ASSERT_TRUE(host.Start(options));
  ASSERT_NE(host.customer_side(), nullptr);
  AgentLink link;
  ASSERT_TRUE(link.Open(host.ws_port(), host.state().Agents().front().token));
  ASSERT_TRUE(link.WaitForCount(host.state().Customers().size() + 2));
  host.Stop();
  // The side object still exists after host.Stop, but it is no longer running.
  EXPECT_FALSE(host.customer_side()->running());
}

TEST(PeerStateHistoryTest, KeepsTheNewestMessagesOfACustomer) {
  peer::PeerState state;
  const std::string customer = state.Customers().front().user_id;
  const std::size_t before = state.History(customer).size();
  for (int i = 0; i < 5; ++i) {
    peer::PeerHistoryMessage message;
    message.customer_id = customer;
    message.msg_id = "m" + std::to_string(i);
    // The second argument caps how many entries this customer keeps. With B entries before, five
    // appends under a cap of B+3 leave B+3 entries, the last three being m2, m3 and m4; with B of
    // 0, only those three remain.
    state.AppendHistory(message, before + 3);
  }
  const auto history = state.History(customer);
  ASSERT_EQ(history.size(), before + 3);
  EXPECT_EQ(history.back().msg_id, "m4");
  EXPECT_EQ(history[history.size() - 3].msg_id, "m2");
  // A later, smaller cap trims the older entries too, leaving two.
  state.AppendHistory(peer::PeerHistoryMessage{1, customer, "m5"}, 2);
  EXPECT_EQ(state.History(customer).size(), 2u);
}

}  // namespace
