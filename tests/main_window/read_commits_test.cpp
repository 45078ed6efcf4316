// Read marks of batches that end close together go into one commit: each
// batch's ticket ends once it is stored, and each is told then which of it
// go again.

#include "main_window/read_commits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ui {
namespace {

TEST(ReadCommits, BatchesEndedBeforeADrainAreStoredTogetherThenEachIsTold) {
  auto gate = std::make_shared<ReadReceiptGate>();
  ReadCommits commits(gate);
  std::vector<std::string> told;
  const ReadReceiptGate::Ticket first = gate->Begin();
  const ReadReceiptGate::Ticket second = gate->Begin();
  EXPECT_TRUE(commits.Add({first, {"a", "b"}, {}, [&](std::vector<std::string> again) {
                             told.push_back("first:" + std::to_string(again.size()));
                           }}))
      << "the first batch asks for a drain";
  EXPECT_FALSE(commits.Add({second, {"c"}, {"d"}, [&](std::vector<std::string> again) {
                              told.push_back("second:" + again.front());
                            }}))
      << "a drain is due already";
  std::vector<std::vector<std::string>> stored;
  commits.Drain([&](const std::vector<std::string>& msg_ids) {
    EXPECT_EQ(gate->UnderWay(), 2u) << "a ticket ended before its marks were stored";
    stored.push_back(msg_ids);
  });
  EXPECT_EQ(stored, (std::vector<std::vector<std::string>>{{"a", "b", "c"}}));
  EXPECT_EQ(told, (std::vector<std::string>{"first:0", "second:d"}));
  EXPECT_EQ(gate->UnderWay(), 0u);
  // Nothing left: the next batch asks for a drain again, and one abandoned
  // ends unstored.
  const ReadReceiptGate::Ticket third = gate->Begin();
  EXPECT_TRUE(commits.Add({third, {"e"}, {}, [&](std::vector<std::string>) { told.push_back("third"); }}));
  commits.Abandon();
  EXPECT_EQ(gate->UnderWay(), 0u);
  EXPECT_EQ(told.size(), 2u) << "an abandoned batch is told nothing";
}

}  // namespace
}  // namespace ui
