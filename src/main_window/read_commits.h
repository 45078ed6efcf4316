#pragma once
// Batches of read marks whose receipts the service has acknowledged, stored
// together: a transaction per batch cost the store more than the receipts
// took to reach the service, and batches on their way together end close
// together. Whatever has ended by the time the read road gets to it goes
// into one transaction.
//
// Any thread adds a batch (the chat link's thread, as it is told); the
// road of read marks commits, beside the read road that hands out the
// next receipts.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "main_window/read_receipt_gate.h"

namespace ui {

class ReadCommits {
 public:
  struct Batch {
    ReadReceiptGate::Ticket ticket = 0;
    // Stored read in the commit.
    std::vector<std::string> acknowledged;
    // Handed to `ended` after the commit: those that go again.
    std::vector<std::string> again;
    std::function<void(std::vector<std::string> again)> ended;
  };
  // Stores the read marks of the batches ended so far, in one transaction.
  using Store = std::function<void(const std::vector<std::string>& msg_ids)>;

  explicit ReadCommits(std::shared_ptr<ReadReceiptGate> gate) : gate_(std::move(gate)) {}

  // True when the caller is to have Drain run on the road; false when a
  // drain is due already and will take this batch too.
  bool Add(Batch batch);
  // On the road of read marks: stores every batch added, then ends their tickets and
  // tells each which of it go again.
  void Drain(const Store& store);
  // The road is gone: the batches end unstored.
  void Abandon();

 private:
  std::vector<Batch> TakeAll();

  std::shared_ptr<ReadReceiptGate> gate_;
  std::mutex lock_;
  std::vector<Batch> batches_;
};

}  // namespace ui
