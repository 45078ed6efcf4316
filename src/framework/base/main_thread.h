#pragma once
// The loop object of a UI thread. The process's main loop runs on GLib's
// default context (the one GTK uses), is thread identifier 0, and at its end
// releases the process-wide resources the kit registered; a secondary loop
// runs on a context of its own, registers nothing and releases nothing of
// the process, since the main loop goes on drawing with those resources.
// Windows made before the loop runs need identifier 0 already: the start-up
// code calls ThreadManager::RegisterThread(kThreadUI) first, and the main
// loop adopts that registration and what was posted to it.

#include "framework/base/callback.h"
#include "framework/base/framework_thread.h"

namespace nbase {

class MainThread : public FrameworkThread, public SupportWeakCallback {
 public:
  explicit MainThread(bool is_process_main_loop = true);
  ~MainThread() override;

  bool IsProcessMainLoop() const { return is_process_main_loop_; }

  // Adds a release of a process-wide resource (the font table, the picture
  // cache). The end of the process's main loop runs each once, the last
  // added first.
  static void AddProcessReleaseHook(StdClosure hook);

 protected:
  void Cleanup() override;

 private:
  const bool is_process_main_loop_;
};

}  // namespace nbase
