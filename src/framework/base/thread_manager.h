#pragma once
// Threads known by a number. A thread registers itself under an identifier;
// its GLib main context then runs every task posted to that identifier, from
// any thread, in posting order per posting thread. Identifier 0 is the UI
// thread; window messages travel the same queue, so tasks and messages keep
// one order. A loop runs what is queued, and what those tasks post, in
// slices of a few milliseconds with turns for input and painting between.

#include <chrono>
#include <cstdint>
#include <memory>

#include "framework/base/callback.h"

namespace nbase {

enum ThreadIds {
  kThreadUI = 0,
  // A worker loop for slow shell calls (opening links and folders).
  kThreadGlobalMisc = 2,
  // The sign-in window's roads: the version check and the sign-in to the
  // service, and the login database; each a serial worker.
  kThreadVersionCheck = 3,
  kThreadSignIn = 4,
  // Opens the login database, whose key derivation takes tens of
  // milliseconds, while the sign-in window shows.
  kThreadLoginStore = 5,
  // The main window's new-message sound: opening the media takes a moment.
  kThreadMessageSound = 9,
};

class ThreadManager {
 public:
  // The calling thread's thread-default GLib main context (the global
  // default one when none is pushed) gets this identifier. False when the
  // identifier is taken, negative, or the thread already has one.
  static bool RegisterThread(int identifier);
  // Forgets the calling thread; tasks still queued for it are dropped.
  static bool UnregisterThread();
  // The calling thread's identifier, -1 when it has none.
  static int QueryThreadId();

  // The loop object running on the calling (registered) thread says how to
  // stop it; PostQuit needs this.
  static bool SetQuitHandler(StdClosure quit);

  // False when no thread has that identifier (the task is dropped).
  static bool PostTask(int identifier, StdClosure task);
  // Tasks with equal delays posted from one thread run in posting order.
  static bool PostDelayedTask(int identifier, StdClosure task, std::chrono::milliseconds delay);
  // Runs task every period until guard expires (its owner is gone or its
  // cancel flag was cancelled) or the thread ends. Framework timers.
  static bool PostRepeatedTask(int identifier, std::weak_ptr<WeakFlag> guard, StdClosure task,
                               std::chrono::milliseconds period);
  // Ends that thread's running loop once the tasks queued before it have
  // run; tasks queued later are dropped. False when the thread is unknown or
  // runs no loop that can be stopped.
  static bool PostQuit(int identifier);
  // How many quits the calling thread's loops have run. A nested loop (a
  // modal box) that sees the number change ends as well, as a modal loop
  // ends on WM_QUIT: the quit is meant for the loop outside, which has
  // already been told to stop.
  static std::uint64_t QuitsRun();
};

}  // namespace nbase
