// From the click on 登录 to the main window's first picture, through the
// real sign-in window on the stand-in service host (headless host), with
// the agent's user database as a store of each size leaves it: none yet
// (the empty store), 20 customers with 400 records, 500 customers with
// 100,000 records, 2,000 customers with 10,000 records. Every run gets
// data and installation folders of its own, the store copied in from a
// file made once per size. The store's cost follows what is shown, not
// what is kept: 500 customers with 100,000 records should cost at most 1.5
// times the empty store, 2,000 customers at most twice. Each run is one
// repetition, the repetitions of all sizes in random interleaving (seven
// each unless told), medians compared. The 1-minute load average is printed
// before and after, since other work on the machine moves every figure.
//
// After each timed run the window's start is let finish (untimed), and its
// lists must hold every customer before the next run begins.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_util.h"
#include "connection/login_form.h"
#include "connection/login_roads.h"
#include "core/app_context.h"
#include "core/app_info.h"
#include "core/config_ini.h"
#include "core/digest_util.h"
#include "core/path_util.h"
#include "core/service_settings.h"
#include "core/time_util.h"
#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/string_util.h"
#include "framework/ui/first_picture_watch_test_util.h"
#include "framework/ui/global_manager.h"
#include "framework/ui/list_box.h"
#include "framework/ui/rich_edit.h"
#include "framework/ui/test_driver.h"
#include "framework/ui/window.h"
#include "main_window/main_wnd.h"
#include "peer/peer_chat_socket.h"
#include "peer/peer_host.h"
#include "platform/app_folders.h"
#include "record_insert_bench_util.h"
#include "tools/tools_road.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// kefu01 of the stand-in service.
constexpr const char* kAgent = "10001";
constexpr auto kSettleLimit = std::chrono::seconds(120);
constexpr int kRuns = 7;
constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

fs::path Root() {
  static const fs::path root = [] {
    std::string templ = (fs::temp_directory_path() / "orv_sign_in_bench_XXXXXX").string();
    return mkdtemp(templ.data()) ? fs::path(templ) : fs::path();
  }();
  return root;
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A store as a working desk leaves it: every customer in the all-sessions
// list, one in ten handed over to another agent; records in both directions
// over the last 30 days, the newest last; every tenth customer also wrote
// today, and that last message is not read yet. The chat flags are those
// the day's start computes, as after a start earlier today.
fs::path MakeStore(int customers, int records) {
  const fs::path file = Root() / ("store_" + std::to_string(customers) + "_" + std::to_string(records) + ".db");
  if (fs::exists(file)) return file;
  const std::int64_t now = NowMs();
  // A minute ago is today but close to midnight.
  const std::int64_t today = now - 60 * 1000 - customers;
  std::vector<bool> today_chat(static_cast<std::size_t>(customers), false);
  std::vector<ui::RecordRow> rows;
  rows.reserve(static_cast<std::size_t>(records));
  for (int n = 0; n < records; ++n) {
    const int customer = n % customers;
    const int round = n / customers;
    const int rounds = (records + customers - 1) / customers;
    const bool last_round = round == rounds - 1;
    const bool writes_today = customer % 10 == 0 && last_round;
    // Oldest first: thirty days back to yesterday, then today's.
    std::int64_t stamp = now - 30 * kDayMs + (29 * kDayMs) * round / rounds + customer;
    if (writes_today) stamp = today + customer;
    const std::string id = std::to_string(20001 + customer);
    const bool incoming = round % 2 == 1 || writes_today;
    ui::RecordRow row = bench_util::TextRecord(n, incoming ? id : kAgent, incoming ? kAgent : id);
    row.MsgId = "store-" + std::to_string(n);
    row.timeStamp = stamp;
    FormatDateTime(stamp, row.Date, row.Time);
    row.isRead = !writes_today;
    if (writes_today) today_chat[static_cast<std::size_t>(customer)] = true;
    rows.push_back(std::move(row));
  }
  ui::UserDateDB db(file, bench_util::kUserDbKey);
  db.SetAgentId(nbase::UTF8ToUTF16(kAgent));
  db.BeginWriteBatch();
  for (int c = 0; c < customers; ++c) {
    ui::SessionInfo session;
    session.Id = std::to_wstring(20001 + c);
    session.remark = L"顾客" + std::to_wstring(c);
    session.IsAllChat = true;
    session.isTwoWay = c % 10 == 9 ? 0 : 1;
    session.IsChat = session.isTwoWay == 1 && today_chat[static_cast<std::size_t>(c)];
    db.InsertContact(session);
  }
  db.InsertRecords(rows);
  if (!db.EndWriteBatch()) return {};
  // Closed, so that the whole store is in the one file to copy.
  db.Close();
  return file;
}

struct Desk;
double SignInOnce(Desk& desk, const fs::path& store, std::size_t customers, const char** why);

struct Desk {
  peer::PeerHost peer;
  std::unique_ptr<kit_test::FirstPictureWatch> watch;
  // When the main window's first picture reached the screen.
  Clock::time_point painted;
  bool seen = false;
  fs::path last_run;
  int runs = 0;
  bool ready = false;
};

Desk& TheDesk() {
  static Desk* desk = [] {
    auto* d = new Desk;
    ui::TestDriver::EnsureUiThread();
    d->watch = std::make_unique<kit_test::FirstPictureWatch>([d](ui::Window* window) {
      if (dynamic_cast<ui::MainWnd*>(window) && !d->seen) {
        d->painted = Clock::now();
        d->seen = true;
      }
    });
    ui::GlobalManager::Startup(fs::path(ORV_BENCH_SOURCE_DIR) / "resources", L"themes/default",
                               L"lang/zh_CN/gdstrings.ini");
    nbase::Logger::Instance().SetLogFile(Root() / "bench.log");
    static AppInfo app_info;
    app_info.UniqueId = L"0123456789ABCDEF";
    AppContext::Instance().appInfo = &app_info;
    AppContext::Instance().openMainWnd = [] { return ui::MainWnd::OpenForSignedInAgent(); };
    d->ready = !Root().empty() && d->peer.Start(peer::PeerOptions{});
    if (d->ready) d->peer.ApplyTo(&ui::ServiceSettings::Instance());
    // The process's first sign-in also sets up what every later one finds
    // ready (the service libraries, the pinyin and emoji tables): untimed.
    const char* why = "";
    if (d->ready) d->ready = SignInOnce(*d, {}, 0, &why) >= 0;
    return d;
  }();
  return *desk;
}

// Data and installation folders of a run's own, the store copied in.
bool FreshFolders(Desk& desk, const fs::path& store) {
  std::error_code ignored;
  // The last run's store may still be open: its files go, its inode stays
  // until the next sign-in closes it.
  if (!desk.last_run.empty()) fs::remove_all(desk.last_run, ignored);
  desk.last_run = Root() / ("run-" + std::to_string(++desk.runs));
  const fs::path install = desk.last_run / "install";
  fs::create_directories(install);
  setenv("XDG_DATA_HOME", (desk.last_run / "data").c_str(), 1);
  platform::OverrideExecutableFolder(install);
  if (!CreateDataFolders()) return false;
  fs::create_directories(GetConfigIniPath().parent_path());
  if (store.empty()) return true;
  const fs::path target = GetAllUsersDir() / (Md5HexUpper(kAgent) + kUserDatabaseSuffix);
  return fs::copy_file(store, target, fs::copy_options::overwrite_existing, ignored);
}

// Closes every window and waits for what they started, so the next run
// meets a quiet desk.
void CloseWindows(Desk& desk) {
  for (ui::Window* window : ui::GetAllWindows()) window->Destroy();
  ui::TestDriver::Pump();
  ui::WaitLoginRoadsIdle(kSettleLimit);
  StopToolsRoads(kSettleLimit);
  ui::TestDriver::RunUntil([] { return !ToolsRoadsBusy(); }, kSettleLimit);
  desk.peer.chat_socket().WaitUntil([&desk] { return desk.peer.chat_socket().OpenConnections() == 0; },
                                    std::chrono::seconds(10));
}

std::size_t RowsOf(ui::MainWnd* wnd, const wchar_t* list) {
  auto* box = dynamic_cast<ui::ListBox*>(wnd->FindControl(list));
  return box ? box->GetCount() : 0;
}

// One sign-in from a fresh folder: the seconds from the click to the main
// window's first picture, or a negative number with the reason in why.
double SignInOnce(Desk& desk, const fs::path& store, std::size_t customers, const char** why) {
  if (!FreshFolders(desk, store)) {
    *why = "no folders for the run";
    return -1;
  }
  auto* login = new ui::LoginForm;
  login->Create(nullptr, L"账号登录", 0xCE0000, 0, true);
  login->ShowWindow(true, true);
  ui::TestDriver driver(login);
  dynamic_cast<ui::RichEdit*>(login->FindControl(L"username"))->SetText(L"kefu01");
  dynamic_cast<ui::RichEdit*>(login->FindControl(L"password"))->SetText(L"123456");
  driver.Click(L"is_agree");
  // What the sign-in window does before anyone can click (its version
  // check, opening the login database) is over.
  ui::TestDriver::RunUntil([] {
    return !ui::LoginRoadBusy(ui::LoginRoad::kVersionCheck) && !ui::LoginRoadBusy(ui::LoginRoad::kStore);
  });
  ui::TestDriver::Pump();
  desk.seen = false;
  const Clock::time_point clicked = Clock::now();
  driver.Click(L"btn_login");
  if (!ui::TestDriver::RunUntil([&desk] { return desk.seen; }, kSettleLimit)) {
    *why = "the main window never painted";
    CloseWindows(desk);
    return -1;
  }
  const double seconds = std::chrono::duration<double>(desk.painted - clicked).count();
  // The start finishes what it put off; every customer is listed then.
  ui::MainWnd* wnd = login->GetMainWnd();
  const bool settled =
      wnd && ui::TestDriver::RunUntil(
                 [&desk, wnd] {
                   return desk.peer.chat_socket().OpenConnections() == 1 && wnd->PendingChatWork() == 0;
                 },
                 kSettleLimit);
  const std::size_t listed = wnd ? RowsOf(wnd, L"user_list_item") : 0;
  CloseWindows(desk);
  if (!settled || listed != customers) {
    *why = "the window did not list every customer";
    return -1;
  }
  return seconds;
}

void BM_SignIn(benchmark::State& state) {
  Desk& desk = TheDesk();
  if (!desk.ready) {
    state.SkipWithError("no signed-in desk");
    return;
  }
  const int customers = static_cast<int>(state.range(0));
  const int records = static_cast<int>(state.range(1));
  const fs::path store = customers > 0 ? MakeStore(customers, records) : fs::path();
  if (customers > 0 && store.empty()) {
    state.SkipWithError("the store was not made");
    return;
  }
  for (auto _ : state) {
    const char* why = "";
    const double seconds = SignInOnce(desk, store, static_cast<std::size_t>(customers), &why);
    if (seconds < 0) {
      state.SkipWithError(why);
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SignIn)
    ->Args({0, 0})
    ->Args({20, 400})
    ->Args({500, 100000})
    ->Args({2000, 10000})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

double LoadAverage() {
  std::ifstream in("/proc/loadavg");
  double one = -1;
  in >> one;
  return one;
}

void PrintRatio(const bench_util::RatioReporter& runs, const std::string& subject, const std::string& baseline,
                const std::string& what, const char* goal) {
  const double ours = runs.Rate("BM_SignIn/" + subject + "/");
  const double base = runs.Rate("BM_SignIn/" + baseline + "/");
  if (ours <= 0 || base <= 0) return;
  std::printf("ratio signing in, click to painted main window, %s: %.2f  (%s%.0f ms vs %.0f ms; medians of %zu runs)\n",
              what.c_str(), base / ours, goal, 1000 / ours, 1000 / base,
              std::min(runs.Runs("BM_SignIn/" + subject + "/"), runs.Runs("BM_SignIn/" + baseline + "/")));
}

}  // namespace

int main(int argc, char** argv) {
  const double load_before = LoadAverage();
  bench_util::RunDefaults defaults;
  defaults.repetitions = kRuns;
  const int result = bench_util::RunBenchmarks(
      argc, argv,
      [load_before](const bench_util::RatioReporter& runs) {
        PrintRatio(runs, "20/400", "0/0", "20 customers vs the empty store", "");
        PrintRatio(runs, "500/100000", "0/0", "500 customers and 100,000 records vs the empty store",
                   "goal <= 1.5; ");
        PrintRatio(runs, "2000/10000", "0/0", "2,000 customers vs the empty store", "goal <= 2; ");
        PrintRatio(runs, "2000/10000", "20/400", "2,000 customers vs 20", "");
        std::printf("load average (1 minute): %.2f before, %.2f after\n", load_before, LoadAverage());
      },
      defaults);
  if (TheDesk().ready) {
    CloseWindows(TheDesk());
    TheDesk().peer.Stop();
  }
  std::error_code ignored;
  fs::remove_all(Root(), ignored);
  return result;
}
