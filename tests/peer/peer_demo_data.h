#pragma once
// The demo shop the local service host serves: a few agents of one store,
// customers with orders in every status, goods, and the pictures they name.

#include <cstdint>
#include <string>
#include <vector>

#include "peer/peer_state.h"

namespace peer {

std::vector<PeerAgent> DemoAgents();
std::vector<PeerCustomer> DemoCustomers();
std::vector<PeerOrder> DemoOrders();
// Picture addresses of the goods may start with kDemoMediaBase, which
// stands for the media server's own https address ("https://...:port/lumora"),
// known only once the host runs.
constexpr const char* kDemoMediaBase = "{media}";
std::vector<PeerGoods> DemoGoods();
std::vector<PeerHistoryMessage> DemoHistory(const PeerCustomer& customer, const PeerAgent& agent);

// A picture named by the demo data: its relative media address and the
// colour it is drawn in.
struct DemoPicture {
  std::string address;
  uint8_t red, green, blue;
};
std::vector<DemoPicture> DemoPictures();

// A file the media server holds for demo customers to send: its relative
// media address, the name the customer gives it, and its bytes.
struct DemoFile {
  std::string address;
  std::string name;
  std::string bytes;
};
std::vector<DemoFile> DemoFiles();

// What demo customers write of their own accord, and how they answer the
// agent.
std::vector<std::string> DemoCustomerLines();
std::vector<std::string> DemoCustomerAnswers();

}  // namespace peer
