#pragma once
// The client's start-up and shutdown, kept apart from main() so the
// start-up tests can run them in-process.

#include <functional>
#include <string>

namespace ui {
class LoginForm;
}

namespace orvanta {

// Lets a caller watch the run: the login window once it is shown, and
// each shutdown step by name ("loop_cleanup", "main_thread", "login_db",
// "app_info") as it happens.
struct RunObserver {
  std::function<void(ui::LoginForm*)> on_login_shown;
  std::function<void(const std::string& step)> on_shutdown_step;
};

// The exit status of a start refused because another client runs on the
// same data folder.
constexpr int kStatusRunningElsewhere = 3;

// Starts the client, runs its loop until a window quits it and shuts down.
// Call it on the process's first thread before any other thread starts.
// Returns the process's exit status: 0; 1 when the display it was given
// cannot be opened; kStatusRunningElsewhere when another client runs on its
// data folder (that one is asked to show its window). Nothing else is
// started in either case.
int RunClient(const RunObserver* observer = nullptr);

// What main returns after RunClient: status, once the transfers still
// under way are cancelled; unless work is still running on a worker (a
// request the service never answers, a job left behind by a window's
// road). Its late end must not meet the process's static clean-up and the
// TLS library's exit handlers, so the process then ends here at once with
// status.
int FinishProcess(int status);

}  // namespace orvanta
