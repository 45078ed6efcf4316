#pragma once
// The agent tools' background roads. Service calls (goods, orders, agents,
// transfers) go one after another on one worker and goods pictures on
// another, so a slow picture never holds a transfer and the UI thread never
// waits on the network. Each road is one thread that lives as long as the
// process: a task stuck on the network at exit is left to it. Results come
// back to the UI thread as posted tasks, which callers bind weakly to their
// owner so that a closed window or a destroyed row never sees them.

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

enum class ToolsRoad { kService, kPictures };

// Runs task on the road after what was posted there before it. False when
// the road's thread could not be started (the task is dropped).
bool PostToToolsRoad(ToolsRoad road, std::function<void()> task);

// Runs work on the road, then reply with its result on the UI thread.
template <typename Result>
bool PostToolsWork(ToolsRoad road, std::function<Result()> work, std::function<void(Result)> reply);

// Posts to the UI thread a task that counts as the road's work until it
// has run, so that ToolsRoadsBusy stays true until the reply is handled.
void PostToolsReply(std::function<void()> reply);

// True while a task or its reply has not finished on any road.
[[nodiscard]] bool ToolsRoadsBusy();

template <typename Result>
bool PostToolsWork(ToolsRoad road, std::function<Result()> work, std::function<void(Result)> reply) {
  return PostToToolsRoad(road, [work = std::move(work), reply = std::move(reply)]() mutable {
    auto result = std::make_shared<Result>(work());
    PostToolsReply([reply = std::move(reply), result] { reply(std::move(*result)); });
  });
}
