// Orvanta: the customer-service desk client. Reads no arguments.

#include "framework/base/glib_leak_check.h"
#include "orvanta_app.h"
#include "updater/update_journal.h"
#include "updater/update_paths.h"

int main() {
  nbase::LeaveGlibsNameTableOutOfTheLeakCheck();
  // An update ended half way is taken back before the client reads any of
  // the installation's files. The client's log is not open yet; the
  // updater's own messages go to standard error.
  updater::RollBackUnfinishedUpdate(updater::GetInstallFolder(), updater::GetUpDataFolder());
  return orvanta::FinishProcess(orvanta::RunClient());
}
