/*
 * Runs a debounced, cancellable search. Search drops earlier work and posts Start after the pause,
 * guarded by pause_flag_. Start hands the search to the search-road worker along with a shared
 * stop flag. Its rows come back to the UI thread, where the generation number decides whether they
 * are shown. Cancel and the destructor set the stop flag and bump the generation.
 */
#include "chat_content/record_search.h"

#include "chat_content/bubble_media_road.h"
#include "core/user_date_db.h"
#include "framework/base/thread_manager.h"

namespace ui {

RecordSearch::SearchFn RecordSearch::StoreSearch(const std::wstring& peer_id, UserDateDB* db) {
  // Captures peer_id by value and db as a pointer. A null db is resolved to the process-wide store
  // when the worker runs. SearchRecords receives 200 and the cancelled test, and a return of 0
  // counts as success.
  return [peer_id, db](const std::wstring& text, const std::function<bool()>& cancelled, Rows& rows) {
    UserDateDB& store = db ? *db : UserDateDB::Instance();
    return store.SearchRecords(peer_id, text, rows, 200, cancelled) == 0;
  };
}

RecordSearch::RecordSearch(SearchFn search, AnswerFn answer, std::chrono::milliseconds pause)
    : search_(std::move(search)), answer_(std::move(answer)), pause_(pause) {}

RecordSearch::~RecordSearch() { Cancel(); }

void RecordSearch::Search(const std::wstring& text) {
  // Cancel first drops the earlier text's waiting task and worker job, then leaves the state idle,
  // so kWaiting is set afterwards.
  Cancel();
  state_ = State::kWaiting;
  // Because the task is wrapped by pause_flag_, a later Cancel kills it before Start runs.
  nbase::ThreadManager::PostDelayedTask(nbase::kThreadUI, pause_flag_.ToWeakCallback([this, text] { Start(text); }),
                                        pause_);
}

void RecordSearch::Cancel() {
  pause_flag_.Cancel();
  if (stop_) stop_->store(true);
  stop_.reset();
  // Any answer already posted carries the old number and is dropped. For example, Start captures
  // 3, Cancel makes it 4, and the answer returns at the check below.
  ++generation_;
  state_ = State::kIdle;
}

void RecordSearch::Start(const std::wstring& text) {
  auto stop = std::make_shared<std::atomic<bool>>(false);
  // The flag is shared between stop_ and the worker job, so Cancel can reach a job that is already
  // queued or running.
  stop_ = stop;
  state_ = State::kRunning;
  const unsigned generation = generation_;
  // Checked on the UI thread, where the answer runs: a search that a newer
  // one overtook, or whose owner has gone, shows nothing.
  auto answer = ToWeakCallback([this, generation, text](bool found, const Rows& rows) {
    if (generation != generation_) return;
    state_ = State::kIdle;
    stop_.reset();
    // A failed or cancelled search leaves the state idle and calls no answer.
    if (found) answer_(text, rows);
  });
  // Copies search_ and the stop flag into the job, so the worker never touches this object.
  PostToBubbleRoad(BubbleRoad::kSearch, [search = search_, text, stop, answer] {
    if (stop->load()) return;
    // The rows are held by shared_ptr, so the posted UI task captures a pointer rather than the
    // vector.
    auto rows = std::make_shared<Rows>();
    const bool found = search(text, [&stop] { return stop->load(); }, *rows);
    PostToBubbleUi([answer, found, rows] { answer(found, *rows); });
  });
}

}  // namespace ui
