// The gate between the read road, the chat link and the exit: a batch of
// read marks is committed only once its receipts are told left, and never
// once the exit has given up waiting for it, however the road, the link's
// word and the exit interleave.

#include "main_window/read_receipt_gate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <ostream>

#include "framework/base/sanitizer_slowdown.h"

namespace ui {
namespace {

using std::chrono::milliseconds;

// Only tells a hang from a busy machine.
constexpr milliseconds kHangGuard{60000 * nbase::kSanitizerSlowdown};

TEST(ReadReceiptGate, ABatchIsCommittedOnlyOnceItsReceiptsAreToldLeft) {
  const struct {
    const char* name;
    bool left;
  } cases[] = {{"left", true}, {"not left", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadReceiptGate gate;
    const ReadReceiptGate::Ticket batch = gate.Begin();
    ASSERT_NE(batch, 0u);
    // The road waits for the link's word, which comes from another thread.
    auto awaited = std::async(std::launch::async, [&gate, batch] { return gate.AwaitLeft(batch); });
    gate.Tell(batch, c.left);
    ASSERT_EQ(awaited.wait_for(kHangGuard), std::future_status::ready);
    EXPECT_EQ(awaited.get(), c.left);
    // A word for another batch, or a second one, changes nothing.
    gate.Tell(batch + 1, !c.left);
    gate.Tell(batch, !c.left);
    EXPECT_EQ(gate.AwaitLeft(batch), c.left);
    if (c.left) {
      int commits = 0;
      EXPECT_TRUE(gate.CommitUnlessClosed([&commits] { return ++commits == 1; }));
      EXPECT_EQ(commits, 1);
    }
    gate.End(batch);
    EXPECT_TRUE(gate.Close(milliseconds(0))) << "no batch was under way";
  }
}

// However the link's word and the exit's giving up fall around a batch,
// nothing commits once the exit has given up on it, and no batch begins.
struct GiveUp {
  const char* name;
  // Run on a batch begun on an open gate, then the exit closes it without
  // waiting, then `after` runs.
  void (*before)(ReadReceiptGate& gate, ReadReceiptGate::Ticket batch);
  void (*after)(ReadReceiptGate& gate, ReadReceiptGate::Ticket batch);
};

void PrintTo(const GiveUp& c, std::ostream* out) { *out << c.name; }

class ReadReceiptGateGiveUpTest : public ::testing::TestWithParam<GiveUp> {};

TEST_P(ReadReceiptGateGiveUpTest, NothingCommitsOnceTheExitHasGivenUpOnTheBatch) {
  ReadReceiptGate gate;
  const ReadReceiptGate::Ticket batch = gate.Begin();
  ASSERT_NE(batch, 0u);
  GetParam().before(gate, batch);
  EXPECT_FALSE(gate.Close(milliseconds(0))) << "the batch was under way";
  GetParam().after(gate, batch);
  int commits = 0;
  EXPECT_FALSE(gate.CommitUnlessClosed([&commits] { return ++commits == 1; }));
  EXPECT_EQ(commits, 0) << "a batch was committed after the exit gave up on it";
  gate.End(batch);
  EXPECT_EQ(gate.Begin(), 0u) << "a batch began after the exit";
}

const GiveUp kGiveUps[] = {
    {"ToldLeftAndAwaitedBeforeTheExit",
     [](ReadReceiptGate& gate, ReadReceiptGate::Ticket batch) {
       gate.Tell(batch, true);
       EXPECT_TRUE(gate.AwaitLeft(batch));
     },
     [](ReadReceiptGate&, ReadReceiptGate::Ticket) {}},
    {"ToldLeftBeforeTheExitAwaitedAfter",
     [](ReadReceiptGate& gate, ReadReceiptGate::Ticket batch) { gate.Tell(batch, true); },
     [](ReadReceiptGate& gate, ReadReceiptGate::Ticket batch) { EXPECT_FALSE(gate.AwaitLeft(batch)); }},
    {"ToldLeftAfterTheExit", [](ReadReceiptGate&, ReadReceiptGate::Ticket) {},
     [](ReadReceiptGate& gate, ReadReceiptGate::Ticket batch) {
       gate.Tell(batch, true);
       EXPECT_FALSE(gate.AwaitLeft(batch));
     }},
};

INSTANTIATE_TEST_SUITE_P(Orders, ReadReceiptGateGiveUpTest, ::testing::ValuesIn(kGiveUps),
                         [](const ::testing::TestParamInfo<GiveUp>& info) { return std::string(info.param.name); });

// The road waiting for a word that never comes is let go by the exit.
TEST(ReadReceiptGate, TheExitLetsGoOfARoadWaitingForAWordThatNeverComes) {
  ReadReceiptGate gate;
  const ReadReceiptGate::Ticket batch = gate.Begin();
  auto awaited = std::async(std::launch::async, [&gate, batch] { return gate.AwaitLeft(batch); });
  EXPECT_FALSE(gate.Close(milliseconds(0)));
  ASSERT_EQ(awaited.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_FALSE(awaited.get());
}

// The exit waits for a batch under way: told left and committed
// meanwhile, it is stored, and the exit returns once it has ended.
TEST(ReadReceiptGate, TheExitWaitsForTheBatchUnderWayToEnd) {
  ReadReceiptGate gate;
  const ReadReceiptGate::Ticket batch = gate.Begin();
  auto closed = std::async(std::launch::async, [&gate] { return gate.Close(kHangGuard); });
  gate.Tell(batch, true);
  ASSERT_TRUE(gate.AwaitLeft(batch));
  int commits = 0;
  EXPECT_TRUE(gate.CommitUnlessClosed([&commits] { return ++commits == 1; }));
  gate.End(batch);
  ASSERT_EQ(closed.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_TRUE(closed.get());
  EXPECT_EQ(commits, 1);
}

}  // namespace
}  // namespace ui
