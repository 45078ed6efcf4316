/*
 * Queues acknowledged read-mark batches under a lock and stores them together. Drain takes every
 * queued batch, makes one store call with all their ids, then ends each batch's ticket on the gate
 * and hands that batch's retry list to its callback.
 */
#include "main_window/read_commits.h"

#include <iterator>
#include <utility>

namespace ui {

bool ReadCommits::Add(Batch batch) {
  std::lock_guard<std::mutex> guard(lock_);
  batches_.push_back(std::move(batch));
  // Only the batch that finds the queue empty asks for a drain; later batches are taken by that
  // same drain.
  return batches_.size() == 1;
}

std::vector<ReadCommits::Batch> ReadCommits::TakeAll() {
  std::lock_guard<std::mutex> guard(lock_);
  return std::exchange(batches_, {});
}

void ReadCommits::Drain(const Store& store) {
  std::vector<Batch> batches = TakeAll();
  std::vector<std::string> acknowledged;
  for (Batch& batch : batches) {
    acknowledged.insert(acknowledged.end(), std::make_move_iterator(batch.acknowledged.begin()),
                        std::make_move_iterator(batch.acknowledged.end()));
  }
  if (!acknowledged.empty()) store(acknowledged);
  for (Batch& batch : batches) {
    gate_->End(batch.ticket);
    if (batch.ended) batch.ended(std::move(batch.again));
  }
}

void ReadCommits::Abandon() {
  for (Batch& batch : TakeAll()) gate_->End(batch.ticket);
}

}  // namespace ui
