// Orvanta: the customer-service desk client. Reads no arguments.

#include <chrono>
#include <cstdlib>

#include "connection/login_roads.h"
#include "orvanta_app.h"
#include "tools/tools_road.h"
#include "updater/update_journal.h"
#include "updater/update_paths.h"

int main() {
  // An update ended half way is taken back before the client reads any of
  // the installation's files. The client's log is not open yet; the
  // updater's own messages go to standard error.
  updater::RollBackUnfinishedUpdate(updater::GetInstallFolder(), updater::GetUpDataFolder());
  int status = orvanta::RunClient();
  // A request the service never answers would hold the closed client until
  // its time-out, and its late answer would meet the process's teardown:
  // such a client ends here, without the static clean-up.
  if (!ui::StopLoginRoads(std::chrono::milliseconds(200)) || ToolsRoadsBusy()) std::_Exit(status);
  return status;
}
