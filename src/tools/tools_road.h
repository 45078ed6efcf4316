#pragma once
// The agent tools' background roads. Service calls (goods, orders, agents,
// transfers) go one after another on one worker and goods pictures on
// another, so a slow picture never holds a transfer and the UI thread never
// waits on the network. Results come back to the UI thread as posted
// tasks, which callers bind weakly to their owner so that a closed window
// or a destroyed row never sees them. Before the process ends, the client
// stops the roads: no transfer may meet the libraries' clean-up at exit.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <utility>

enum class ToolsRoad { kService, kPictures };

// Runs task on the road after what was posted there before it. False when
// the road's thread could not be started (the task is dropped).
bool PostToToolsRoad(ToolsRoad road, std::function<void()> task);

// Runs work on the road, then reply with its result on the UI thread.
// Work that never runs (no thread, or dropped by StopToolsRoads) gives
// reply a default result (false, an empty text), so a caller always hears
// back.
template <typename Result>
bool PostToolsWork(ToolsRoad road, std::function<Result()> work, std::function<void(Result)> reply);

// Posts to the UI thread a task that counts as the road's work until it
// has run, so that ToolsRoadsBusy stays true until the reply is handled.
void PostToolsReply(std::function<void()> reply);

// True while a task or its reply has not finished on any road.
[[nodiscard]] bool ToolsRoadsBusy();

// Set while the roads are being stopped; downloads on them watch it.
const std::atomic<bool>* ToolsRoadsCancel();

// Drops the tasks not yet started, cancels running downloads and waits for
// the running tasks. True when no task runs any more; false when one still
// waits on the service after limit. The roads take new tasks afterwards.
bool StopToolsRoads(std::chrono::milliseconds limit);

template <typename Result>
bool PostToolsWork(ToolsRoad road, std::function<Result()> work, std::function<void(Result)> reply) {
  // Answers with the default result when the task is dropped unrun.
  struct Answer {
    std::function<void(Result)> reply;
    ~Answer() {
      if (reply) PostToolsReply([reply = std::move(reply)] { reply(Result()); });
    }
  };
  auto answer = std::make_shared<Answer>();
  answer->reply = std::move(reply);
  return PostToToolsRoad(road, [work = std::move(work), answer]() {
    auto result = std::make_shared<Result>(work());
    PostToolsReply([reply = std::move(answer->reply), result] { reply(std::move(*result)); });
    answer->reply = nullptr;
  });
}
