// The gate between the read road and the exit: batches of read marks are
// committed each on its own while the exit has not given up on them, and
// none after, however the road's commits and the exit interleave.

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

// Several batches under way at once commit each on its own, in any order,
// and the exit finds none under way once they have ended.
TEST(ReadReceiptGate, BatchesUnderWayAtOnceCommitEachOnItsOwn) {
  ReadReceiptGate gate;
  const ReadReceiptGate::Ticket first = gate.Begin();
  const ReadReceiptGate::Ticket second = gate.Begin();
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(gate.UnderWay(), 2u);
  int commits = 0;
  EXPECT_TRUE(gate.CommitUnlessClosed([&commits] { return ++commits == 1; }));
  gate.End(second);
  EXPECT_TRUE(gate.CommitUnlessClosed([&commits] { return ++commits == 2; }));
  gate.End(first);
  // An end told twice changes nothing.
  gate.End(first);
  EXPECT_EQ(commits, 2);
  EXPECT_TRUE(gate.Close(milliseconds(0))) << "no batch was under way";
}

// However the commits fall around the exit's giving up, nothing commits
// once it has given up, and no batch begins once it has begun.
struct GiveUp {
  const char* name;
  // Run on a batch begun on an open gate; then the exit closes it without
  // waiting.
  void (*before)(ReadReceiptGate& gate, ReadReceiptGate::Ticket batch);
};

void PrintTo(const GiveUp& c, std::ostream* out) { *out << c.name; }

class ReadReceiptGateGiveUpTest : public ::testing::TestWithParam<GiveUp> {};

TEST_P(ReadReceiptGateGiveUpTest, NothingCommitsOnceTheExitHasGivenUpOnTheBatch) {
  ReadReceiptGate gate;
  const ReadReceiptGate::Ticket batch = gate.Begin();
  ASSERT_NE(batch, 0u);
  GetParam().before(gate, batch);
  EXPECT_FALSE(gate.Close(milliseconds(0))) << "the batch was under way";
  int commits = 0;
  EXPECT_FALSE(gate.CommitUnlessClosed([&commits] { return ++commits == 1; }));
  EXPECT_EQ(commits, 0) << "a batch was committed after the exit gave up on it";
  gate.End(batch);
  EXPECT_EQ(gate.Begin(), 0u) << "a batch began after the exit";
}

const GiveUp kGiveUps[] = {
    {"NotCommittedBeforeTheExit", [](ReadReceiptGate&, ReadReceiptGate::Ticket) {}},
    {"CommittedInPartBeforeTheExit",
     [](ReadReceiptGate& gate, ReadReceiptGate::Ticket) {
       EXPECT_TRUE(gate.CommitUnlessClosed([] { return true; }));
     }},
};

INSTANTIATE_TEST_SUITE_P(Orders, ReadReceiptGateGiveUpTest, ::testing::ValuesIn(kGiveUps),
                         [](const ::testing::TestParamInfo<GiveUp>& info) { return std::string(info.param.name); });

// The exit begins nothing new while it waits for the batches under way:
// committed and ended meanwhile, they are stored, and the exit returns
// once the last has ended.
TEST(ReadReceiptGate, TheExitWaitsForTheBatchesUnderWayAndBeginsNoNewOne) {
  ReadReceiptGate gate;
  const ReadReceiptGate::Ticket first = gate.Begin();
  const ReadReceiptGate::Ticket second = gate.Begin();
  auto closed = std::async(std::launch::async, [&gate] { return gate.Close(kHangGuard); });
  // The exit has begun once no batch may begin.
  ReadReceiptGate::Ticket late = 0;
  while ((late = gate.Begin()) != 0) gate.End(late);
  int commits = 0;
  EXPECT_TRUE(gate.CommitUnlessClosed([&commits] { return ++commits == 1; }));
  gate.End(first);
  EXPECT_EQ(closed.wait_for(milliseconds(0)), std::future_status::timeout) << "the exit left a batch under way";
  EXPECT_TRUE(gate.CommitUnlessClosed([&commits] { return ++commits == 2; }));
  gate.End(second);
  ASSERT_EQ(closed.wait_for(kHangGuard), std::future_status::ready);
  EXPECT_TRUE(closed.get());
  EXPECT_EQ(commits, 2);
}

}  // namespace
}  // namespace ui
