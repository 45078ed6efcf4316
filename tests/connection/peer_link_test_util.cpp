/*
 * Runs a websocketpp client on its own thread so that a test can hold one chat connection to a
 * host on 127.0.0.1. The client's open, close, fail and message handlers run on that thread and
 * change the shared state in Impl only through Change. Open, Close and the wait helpers block on
 * the same condition variable. Open must come before Send or Close, since it sets the handle and
 * starts the thread.
 */
#include "connection/peer_link_test_util.h"

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "framework/base/sanitizer_slowdown.h"

namespace peertest {

namespace {

using Client = websocketpp::client<websocketpp::config::asio_client>;

}  // namespace

struct AgentLink::Impl {
  Client client;
  std::thread thread;
  websocketpp::connection_hdl hdl;
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  bool open = false;
  bool ended = false;
  std::vector<Json::Value> envelopes;
  std::vector<std::string> acked;

  template <typename F>
  void Change(F&& change) {
    {
      std::lock_guard<std::mutex> guard(lock);
      change();
    }
    // Notifying after the guard is released lets a woken waiter take the lock at once.
    changed.notify_all();
  }
};

AgentLink::AgentLink() : impl_(std::make_unique<Impl>()) {
  Impl& d = *impl_;
  d.client.clear_access_channels(websocketpp::log::alevel::all);
  d.client.clear_error_channels(websocketpp::log::elevel::all);
  d.client.init_asio();
  // The handlers hold d by reference; the destructor stops and joins the thread before impl_ is
  // freed, so d is still alive whenever a handler runs.
  d.client.set_open_handler([&d](websocketpp::connection_hdl) { d.Change([&] { d.open = true; }); });
  // Close and failure share one handler, so Open wakes on either and tells them apart by open.
  auto gone = [&d](websocketpp::connection_hdl) {
    d.Change([&] {
      d.open = false;
      d.ended = true;
    });
  };
  d.client.set_close_handler(gone);
  d.client.set_fail_handler(gone);
  d.client.set_message_handler([&d](websocketpp::connection_hdl, Client::message_ptr message) {
    Json::Value root = ParseJson(message->get_payload());
    d.Change([&] {
      // A payload that is not JSON parses to null, is not an object, and lands among envelopes.
      // For messageType 998 the msgId is read from content, which is itself JSON text parsed a
      // second time.
      if (root.isObject() && root["messageType"].asInt() == 998) {
        d.acked.push_back(ParseJson(root["content"].asString())["msgId"].asString());
      } else {
        d.envelopes.push_back(root);
      }
    });
  });
}

AgentLink::~AgentLink() {
  // Close comes first so the host gets a normal closing handshake; stop then ends run() so the
  // join returns.
  Close();
  impl_->client.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

bool AgentLink::Open(int port, const std::string& token) {
  Impl& d = *impl_;
  websocketpp::lib::error_code ec;
  Client::connection_ptr con =
      d.client.get_connection("ws://127.0.0.1:" + std::to_string(port) + "/im?token=" + token + "&device=3", ec);
  // Returning here leaves the thread unstarted, so the destructor's joinable check skips the join.
  if (ec) return false;
  d.hdl = con->get_handle();
  d.client.connect(con);
  d.thread = std::thread([&d] { d.client.run(); });
  std::unique_lock<std::mutex> guard(d.lock);
  const auto limit = std::chrono::seconds(5 * nbase::kSanitizerSlowdown);
  // If the fail handler ran, ended is true and open is false, so the wait succeeds but the result
  // is still false.
  return d.changed.wait_for(guard, limit, [&] { return d.open || d.ended; }) && d.open;
}

void AgentLink::Send(const std::string& text) {
  websocketpp::lib::error_code ec;
  impl_->client.send(impl_->hdl, text, websocketpp::frame::opcode::text, ec);
}

void AgentLink::Close() {
  Impl& d = *impl_;
  {
    std::lock_guard<std::mutex> guard(d.lock);
    // Returns at once if the link never opened or is already down.
    if (!d.open) return;
  }
  websocketpp::lib::error_code ec;
  d.client.close(d.hdl, websocketpp::close::status::normal, "", ec);
  std::unique_lock<std::mutex> guard(d.lock);
  // A timeout is not reported; Close simply returns.
  d.changed.wait_for(guard, std::chrono::seconds(5 * nbase::kSanitizerSlowdown), [&] { return d.ended; });
}

std::vector<Json::Value> AgentLink::Envelopes() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->envelopes;
}

std::size_t AgentLink::Count() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->envelopes.size();
}

std::vector<std::string> AgentLink::Acked() const {
  std::lock_guard<std::mutex> guard(impl_->lock);
  return impl_->acked;
}

bool AgentLink::WaitForCount(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> guard(impl_->lock);
  // With count 0, or with enough envelopes already in, this returns true without waiting.
  return impl_->changed.wait_for(guard, timeout, [&] { return impl_->envelopes.size() >= count; });
}

Json::Value ParseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  // The parse errors are discarded.
  if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors)) return Json::Value();
  return root;
}

std::string ClientLine(int kind, const std::string& msg_id, const std::string& agent_id,
                       const std::string& customer_id, const std::string& content_json) {
  std::string content;
  for (char c : content_json) {
    // Only backslash and quote are escaped: {"a":1} becomes {\"a\":1}. The ids go in unquoted, so
    // they must be numeric text.
    if (c == '\\' || c == '"') content.push_back('\\');
    content.push_back(c);
  }
  return "{\"msgId\":\"" + msg_id + "\",\"fromId\":" + agent_id + ",\"fromType\":1,\"destId\":" + customer_id +
         ",\"content\":\"" + content + "\",\"messageType\":" + std::to_string(kind) +
         ",\"sendTime\":1796000000000,\"receiveTime\":0,\"version\":2,\"sync\":0,\"mapId\":0,\"mobile\":\"\","
         "\"bizType\":1,\"label\":0}";
}

}  // namespace peertest
