#pragma once
// The history window's search of one customer's stored chat. The store's
// search reads and decrypts the whole chat, far too long for the UI thread,
// so it runs on a worker once the typing pauses, and only the newest text's
// answer is shown: a search that a newer text overtook is told to stop and
// its answer is dropped, as is any answer that comes back after its owner
// has gone.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/records.h"
#include "framework/base/callback.h"

namespace ui {

class UserDateDB;

class RecordSearch : public nbase::SupportWeakCallback {
 public:
  using Rows = std::vector<RecordRow>;
  // Runs on the worker: fills rows with what text finds; false when the
  // search failed or gave up because cancelled answered true.
  using SearchFn = std::function<bool(const std::wstring& text, const std::function<bool()>& cancelled, Rows& rows)>;
  // Runs on the UI thread with the newest text's rows.
  using AnswerFn = std::function<void(const std::wstring& text, const Rows& rows)>;

  // Long enough to cover the gap between two keys of a person typing, short
  // enough not to be noticed once the typing stops.
  static constexpr std::chrono::milliseconds kPause{250};

  // The store's search of the chat with peer_id, through db or, when null,
  // through the process-wide store (which outlives every worker).
  static SearchFn StoreSearch(const std::wstring& peer_id, UserDateDB* db = nullptr);

  RecordSearch(SearchFn search, AnswerFn answer, std::chrono::milliseconds pause = kPause);
  // A search still running is told to stop; its answer is dropped.
  ~RecordSearch() override;
  RecordSearch(const RecordSearch&) = delete;
  RecordSearch& operator=(const RecordSearch&) = delete;

  // Searches for text after the pause, in place of whatever was waiting or
  // running for an earlier text.
  void Search(const std::wstring& text);
  // Drops whatever is waiting or running.
  void Cancel();
  // An answer is still to come: the pause is not over or the search runs.
  [[nodiscard]] bool Pending() const { return state_ != State::kIdle; }
  // The search has gone to the worker and its answer has not come back.
  [[nodiscard]] bool Running() const { return state_ == State::kRunning; }

 private:
  enum class State { kIdle, kWaiting, kRunning };

  void Start(const std::wstring& text);

  const SearchFn search_;
  const AnswerFn answer_;
  const std::chrono::milliseconds pause_;
  // Guards the task that starts the search once the pause is over.
  nbase::WeakCallbackFlag pause_flag_;
  // Set to stop the search on the worker; shared with its job.
  std::shared_ptr<std::atomic<bool>> stop_;
  // Tells the newest search's answer from older ones.
  unsigned generation_ = 0;
  State state_ = State::kIdle;
};

}  // namespace ui
