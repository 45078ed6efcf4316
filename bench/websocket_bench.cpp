// Chat envelopes per second from a loopback websocket server through the
// chat client into the UI loop (receive queue, one notice outstanding, all
// texts waiting taken at once on the UI thread), beside two bare
// websocketpp clients: one that only counts the same frames on its network
// thread, and one that hands a copy of each payload to a second thread
// through a mutex and a condition variable, the least any client must do to
// get a text to another thread. Repetitions run interleaved; the last lines
// print the ratios of the medians.

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>
#include <websocketpp/server.hpp>

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_util.h"
#include "connection/receive_queue.h"
#include "connection/websocket_client.h"
#include "connection/window_messages.h"
#include "framework/base/framework_thread.h"
#include "framework/base/thread_manager.h"

namespace {

constexpr int kEnvelopes = 10000;
using Hdl = websocketpp::connection_hdl;

std::vector<std::string> MakeStream() {
  std::vector<std::string> lines;
  lines.reserve(kEnvelopes);
  for (int i = 0; i < kEnvelopes; ++i) {
    lines.push_back("{\"msgId\":\"bench-" + std::to_string(i) +
                    "\",\"fromId\":\"9\",\"fromType\":1,\"destId\":\"7\",\"content\":\"{\\\"msgString\\\":\\\"您好，"
                    "请问这件还有货吗？" +
                    std::to_string(i) +
                    "\\\",\\\"fromName\\\":\\\"客户\\\",\\\"imageIconUrl\\\":\\\"/a.png\\\"}\",\"messageType\":34,"
                    "\"sendTime\":1765500000000,\"receiveTime\":1765500000000}");
  }
  return lines;
}

// Sends the whole stream to every open connection, from its own thread.
class StreamServer {
 public:
  StreamServer() {
    server_.clear_access_channels(websocketpp::log::alevel::all);
    server_.clear_error_channels(websocketpp::log::elevel::all);
    server_.init_asio();
    server_.set_reuse_addr(true);
    server_.set_open_handler([this](Hdl hdl) {
      std::lock_guard<std::mutex> guard(lock_);
      open_.insert(hdl);
    });
    server_.set_close_handler([this](Hdl hdl) {
      std::lock_guard<std::mutex> guard(lock_);
      open_.erase(hdl);
    });
    server_.listen(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    server_.start_accept();
    boost::system::error_code ec;
    port_ = server_.get_local_endpoint(ec).port();
    thread_ = std::thread([this] { server_.run(); });
  }
  ~StreamServer() {
    boost::asio::post(server_.get_io_service(), [this] {
      websocketpp::lib::error_code ec;
      server_.stop_listening(ec);
      server_.stop();
    });
    thread_.join();
  }
  int port() const { return port_; }
  std::size_t OpenConnections() {
    std::lock_guard<std::mutex> guard(lock_);
    return open_.size();
  }
  void Push(const std::vector<std::string>& lines) {
    boost::asio::post(server_.get_io_service(), [this, &lines] {
      std::set<Hdl, std::owner_less<Hdl>> open;
      {
        std::lock_guard<std::mutex> guard(lock_);
        open = open_;
      }
      for (const Hdl& hdl : open) {
        for (const std::string& line : lines) {
          websocketpp::lib::error_code ec;
          server_.send(hdl, line, websocketpp::frame::opcode::text, ec);
        }
      }
    });
  }

 private:
  websocketpp::server<websocketpp::config::asio> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex lock_;
  std::set<Hdl, std::owner_less<Hdl>> open_;
};

StreamServer& Server() {
  static StreamServer server;
  return server;
}

const std::vector<std::string>& Stream() {
  static const std::vector<std::string> lines = MakeStream();
  return lines;
}

using bench_util::RoundCounter;

bool WaitForOpen(std::size_t count) {
  for (int i = 0; i < 500; ++i) {
    if (Server().OpenConnections() == count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The measured part, the same for both clients: the whole stream pushed,
// then every envelope of it seen by the client.
void MeasureStreams(benchmark::State& state, RoundCounter& counter) {
  for (auto _ : state) {
    counter.Reset();
    Server().Push(Stream());
    if (!counter.Wait()) state.SkipWithError("stream did not arrive");
  }
  state.SetItemsProcessed(state.iterations() * kEnvelopes);
}

void BM_ChatClientIntoUiLoop(benchmark::State& state) {
  nbase::FrameworkThread ui("bench ui", nbase::kThreadUI, nbase::FrameworkThread::ContextKind::kDefault);
  ui.Start();
  if (!ui.WaitUntilStarted(std::chrono::seconds(5))) {
    state.SkipWithError("UI loop did not start");
    return;
  }
  RoundCounter counter(kEnvelopes);
  ui::ReceiveQueue queue;
  {
    ui::WebsocketClient::Options options;
    options.queue = &queue;
    ui::WebsocketClient client(options);
    client.SetOwner(
        [&](unsigned msg, std::uintptr_t, std::intptr_t) {
          if (msg != ui::WM_WS_MESSAGE) return true;
          // One wake takes every text waiting; the pop re-arms the queue,
          // so a text pushed after it posts the next notice.
          return nbase::ThreadManager::PostTask(nbase::kThreadUI, [&] {
            std::deque<std::wstring> texts;
            client.PopMessages(texts);
            for (const std::wstring& text : texts) {
              if (!text.empty()) counter.Tick();
            }
          });
        },
        nullptr);
    ui::ChatAddress address;
    address.host = "127.0.0.1";
    address.port = Server().port();
    address.token = "bench";
    client.SetAddress(address);
    client.InitHandlers();
    if (!client.Connect(address.Standard()) || !WaitForOpen(1)) {
      state.SkipWithError("chat client did not connect");
    } else {
      MeasureStreams(state, counter);
    }
    client.Close("");
    client.Shutdown();
    // The UI loop may still run posted pops; let them finish before the client goes.
    std::promise<void> drained;
    nbase::ThreadManager::PostTask(nbase::kThreadUI, [&] { drained.set_value(); });
    drained.get_future().wait();
  }
  WaitForOpen(0);
  nbase::ThreadManager::PostQuit(nbase::kThreadUI);
  ui.Join();
}
BENCHMARK(BM_ChatClientIntoUiLoop)->UseRealTime()->Unit(benchmark::kMillisecond);

using BareClient = websocketpp::client<websocketpp::config::asio_client>;

// A bare client on its own network thread; on_payload sees each frame.
template <typename OnPayload>
void MeasureBareClient(benchmark::State& state, RoundCounter& counter, OnPayload on_payload) {
  BareClient client;
  client.clear_access_channels(websocketpp::log::alevel::all);
  client.clear_error_channels(websocketpp::log::elevel::all);
  client.init_asio();
  client.start_perpetual();
  client.set_message_handler([&](Hdl, BareClient::message_ptr message) { on_payload(message->get_payload()); });
  std::thread io([&] { client.run(); });
  websocketpp::lib::error_code ec;
  BareClient::connection_ptr con =
      client.get_connection("ws://127.0.0.1:" + std::to_string(Server().port()) + "/im?token=bench", ec);
  if (!ec) client.connect(con);
  if (ec || !WaitForOpen(1)) {
    state.SkipWithError("bare client did not connect");
  } else {
    MeasureStreams(state, counter);
  }
  client.stop_perpetual();
  if (con) client.close(con->get_handle(), websocketpp::close::status::normal, "", ec);
  io.join();
  WaitForOpen(0);
}

void BM_Baseline_BareWebsocketpp(benchmark::State& state) {
  RoundCounter counter(kEnvelopes);
  MeasureBareClient(state, counter, [&](const std::string&) { counter.Tick(); });
}
BENCHMARK(BM_Baseline_BareWebsocketpp)->UseRealTime()->Unit(benchmark::kMillisecond);

// Payload copies handed from the network thread to a consumer thread.
class Handoff {
 public:
  explicit Handoff(RoundCounter& counter) : counter_(counter), consumer_([this] { Consume(); }) {}
  ~Handoff() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    cv_.notify_one();
    consumer_.join();
  }
  void Push(const std::string& payload) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      payloads_.push_back(payload);
    }
    cv_.notify_one();
  }

 private:
  void Consume() {
    for (;;) {
      std::string payload;
      {
        std::unique_lock<std::mutex> guard(lock_);
        cv_.wait(guard, [this] { return stop_ || !payloads_.empty(); });
        if (payloads_.empty()) return;
        payload = std::move(payloads_.front());
        payloads_.pop_front();
      }
      if (!payload.empty()) counter_.Tick();
    }
  }

  RoundCounter& counter_;
  std::mutex lock_;
  std::condition_variable cv_;
  std::deque<std::string> payloads_;
  bool stop_ = false;
  std::thread consumer_;
};

void BM_Baseline_BareWebsocketppToThread(benchmark::State& state) {
  RoundCounter counter(kEnvelopes);
  Handoff handoff(counter);
  MeasureBareClient(state, counter, [&](const std::string& payload) { handoff.Push(payload); });
}
BENCHMARK(BM_Baseline_BareWebsocketppToThread)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The usual table, then envelopes per second of the chat client as a share
// of each bare client's.
int main(int argc, char** argv) {
  bench_util::RunDefaults defaults;
  defaults.repetitions = 10;
  return bench_util::RunBenchmarks(
      argc, argv,
      [](const bench_util::RatioReporter& runs) {
        bench_util::PrintRateRatio(runs, "chat client into UI loop / bare websocketpp (envelopes per second)",
                                   "BM_ChatClientIntoUiLoop", "BM_Baseline_BareWebsocketpp/");
        bench_util::PrintRateRatio(runs,
                                   "chat client into UI loop / bare websocketpp handing copies to a thread "
                                   "(envelopes per second)",
                                   "BM_ChatClientIntoUiLoop", "BM_Baseline_BareWebsocketppToThread");
      },
      defaults);
}
