/*
 * Builds the fixed demo data the test peer serves: agents, customers, orders, goods, chat history,
 * pictures, files and canned customer lines. Each builder makes a fresh vector from constant seed
 * tables, so every call returns the same data. Some builders rebuild others: DemoOrders takes ids,
 * names and mobiles from DemoCustomers, and DemoPictures walks the agents, the customers and the
 * goods numbers so that the avatar and goods paths they produce get a picture entry. Goods are
 * numbered from one, in table order, and GoodsPicture turns a goods number and picture index into
 * the path that goods, orders and pictures share.
 */
#include "peer/peer_demo_data.h"

#include <json/json.h>

#include <iterator>

namespace peer {

namespace {

// Every agent and every order carries this store id; goods do not.
constexpr const char* kStoreId = "9001";

// Paths are keyed by login, by customer id with a 'c' prefix, or by goods number and picture
// index; for example GoodsPicture(2, 1) gives "/images/goods/g2_1.png".
std::string AgentAvatar(const std::string& login) { return "/images/avatar/" + login + ".png"; }
std::string CustomerAvatar(const std::string& id) { return "/images/avatar/c" + id + ".png"; }
std::string GoodsPicture(int goods, int index) {
  return "/images/goods/g" + std::to_string(goods) + "_" + std::to_string(index) + ".png";
}

// A seed's position in kGoods plus one is its goods number in picture paths and SPU numbers.
struct GoodsSeed {
  const char* name;
  const char* title;
  double price;
};

// Six regular goods, numbered 1 to 6; DemoOrders picks from them by status modulo six.
const GoodsSeed kGoods[] = {
    {"保温杯", "不锈钢真空保温杯 500ml", 89.0},
    {"蓝牙耳机", "降噪无线蓝牙耳机", 299.0},
    {"棉质T恤", "纯棉圆领短袖T恤", 59.9},
    {"运动鞋", "轻便透气跑步鞋", 399.0},
    {"台灯", "护眼LED台灯 三档调光", 129.0},
    {"双肩包", "防水大容量双肩背包", 168.0},
};

// Goods whose pictures and names try the goods list's edges: three
// pictures, none, a trailing comma, no name, a Latin-and-Chinese name, two
// addresses that end alike, and an absolute https address.
struct EdgeGoodsSeed {
  const char* name;
  const char* title;
  double price;
  const char* images;
};

// These continue the goods numbering at 7 to 14 in DemoGoods, and their images strings are stored
// unchanged.
const EdgeGoodsSeed kEdgeGoods[] = {
    {"多功能收纳盒", "桌面多功能收纳盒 三色可选", 39.9,
     "/images/goods/g7_1.png,/images/goods/g7_2.png,/images/goods/g7_3.png"},
    {"香薰蜡烛", "无烟香薰蜡烛 礼盒装", 69.0, ""},
    {"陶瓷马克杯", "简约陶瓷马克杯 350ml", 35.0, "/images/goods/g9_1.png,"},
    {"", "未命名的新品", 19.9, "/images/goods/g10_1.png"},
    {"iPhone手机壳", "透明防摔手机壳", 29.9, "/images/goods/g11_1.png"},
    {"帆布袋", "加厚帆布购物袋", 25.0, "/images/goods/a/cover.png"},
    {"草编帽", "夏季遮阳草编帽", 45.0, "/images/goods/b/cover.png"},
    {"蓝牙音箱", "便携防水蓝牙音箱", 159.0, "{media}/images/goods/g14_1.png"},
};

const char* const kCustomerNames[] = {"张小明", "李华", "王芳", "赵磊", "陈静"};
// Indexed by order status 0 to 8, so it must keep at least nine entries.
const char* const kStatusDates[] = {"2026-12-01 09:12:00", "2026-12-02 10:30:00", "2026-12-03 14:05:00",
                                    "2026-12-04 16:45:00", "2026-12-05 11:20:00", "2026-12-06 08:55:00",
                                    "2026-12-07 19:10:00", "2026-12-08 13:33:00", "2026-12-09 21:02:00"};

// Two decimals, so 59.9 becomes "59.90".
std::string Money(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

// Four agents; status "1" starts online, and an agent without an avatar gets an empty path, which
// DemoPictures skips.
std::vector<PeerAgent> DemoAgents() {
  struct Seed {
    const char* id;
    const char* login;
    const char* password;
    const char* nickname;
    const char* status;  // "1": online from the start
    bool avatar;
  };
  const Seed seeds[] = {
      {"10001", "kefu01", "123456", "客服小美", "", true},
      {"10002", "kefu02", "123456", "客服小刚", "1", true},
      {"10003", "kefu03", "abc123", "客服小琳", "", true},
      {"10004", "kefu04", "abc123", "售后小周", "1", false},
  };
  std::vector<PeerAgent> agents;
  for (const auto& seed : seeds) {
    PeerAgent agent;
    agent.user_id = seed.id;
    agent.login_name = seed.login;
    agent.password = seed.password;
    agent.store_id = kStoreId;
    agent.nickname = seed.nickname;
    agent.avatar = seed.avatar ? AgentAvatar(seed.login) : "";
    agent.status = seed.status;
    agents.push_back(agent);
  }
  return agents;
}

// Ids run from 20001 by position, and each mobile is a fixed prefix followed by the position
// digit.
std::vector<PeerCustomer> DemoCustomers() {
  std::vector<PeerCustomer> customers;
  int index = 0;
  for (const char* name : kCustomerNames) {
    PeerCustomer customer;
    customer.user_id = std::to_string(20001 + index);
    customer.nickname = name;
    customer.avatar = CustomerAvatar(customer.user_id);
    customer.mobile = "1380000000" + std::to_string(index);
    customers.push_back(customer);
    ++index;
  }
  return customers;
}

std::vector<PeerOrder> DemoOrders() {
  auto customers = DemoCustomers();
  std::vector<PeerOrder> orders;
  // One order in each status 0..8, spread over the customers so that the
  // first customer has several to page through.
  for (int status = 0; status <= 8; ++status) {
    // Even statuses go to the first customer; an odd status s goes to customer (s/2) % 5, so 1, 3,
    // 5 and 7 reach customers 0, 1, 2 and 3, and the fifth customer gets no order.
    const auto& customer = customers[status % 2 == 0 ? 0 : (status / 2) % customers.size()];
    const GoodsSeed& first = kGoods[status % std::size(kGoods)];
    // The second goods is the next one and wraps, so status 5 pairs goods 6 with goods 1.
    const GoodsSeed& second = kGoods[(status + 1) % std::size(kGoods)];
    PeerOrder order;
    char number[32];
    // Status 0 gives "2026120" + "1" + "00001000" = "2026120100001000", sixteen characters.
    std::snprintf(number, sizeof number, "2026120%d%08d", 1 + status % 9, 1000 + status);
    order.order_no = number;
    order.customer_id = customer.user_id;
    order.store_id = kStoreId;
    order.order_status = status;
    order.add_date = kStatusDates[status];
    // Statuses 0 and 1 have an empty pay date.
    order.pay_date = status >= 2 ? kStatusDates[status] : "";
    order.addr_name = customer.nickname;
    order.addr_mobile = customer.mobile;
    order.addr_region = "浙江省 杭州市 西湖区";
    order.addr_detail = "文三路 " + std::to_string(100 + status) + " 号";
    double total = 0;
    // Even statuses get one goods line, odd ones two.
    for (int line = 0; line < 1 + status % 2; ++line) {
      const GoodsSeed& seed = line == 0 ? first : second;
      // The goods number comes from the seed's offset in kGoods plus one, so it works only for
      // references into kGoods.
      int goods_index = static_cast<int>(&seed - kGoods) + 1;
      PeerGoodsLine goods;
      goods.images = GoodsPicture(goods_index, 1);
      goods.title = seed.title;
      goods.params = line == 0 ? "颜色:黑色;规格:标准" : "颜色:白色;规格:加大";
      goods.market_price = Money(seed.price);
      goods.coupon_amount = Money(status % 3 == 0 ? 0.0 : 10.0);
      // Each line loses 10 unless the status divides by 3; status 1 gives (299 - 10) + (59.9 - 10)
      // = 338.9, written "338.90".
      total += seed.price - (status % 3 == 0 ? 0.0 : 10.0);
      order.goods.push_back(goods);
    }
    order.order_amount = Money(total);
    orders.push_back(order);
  }
  // Three goods lines, the first at 100 less 12.5; its number shares
  // fragments with the others ("20261201", "0001").
  PeerOrder three;
  // This order's amounts are fixed strings and are not computed by Money.
  three.order_no = "202612010001100";
  three.customer_id = customers[0].user_id;
  three.store_id = kStoreId;
  three.order_status = 3;
  three.add_date = "2026-12-10 10:00:00";
  three.pay_date = "2026-12-10 10:01:00";
  three.addr_name = customers[0].nickname;
  three.addr_mobile = customers[0].mobile;
  three.addr_region = "浙江省 杭州市 西湖区";
  three.addr_detail = "文三路 110 号";
  const struct {
    int goods;
    const char* params;
    const char* market;
    const char* coupon;
  } lines[] = {
      {1, "颜色:银色;容量:500ml", "100", "12.5"},
      {3, "颜色:白色;尺码:L", "59.90", "0"},
      {5, "颜色:黑色", "129.00", "10.00"},
  };
  for (const auto& line : lines) {
    PeerGoodsLine goods;
    goods.images = GoodsPicture(line.goods, 1);
    // The goods numbers in the lines are one-based indexes into kGoods.
    goods.title = kGoods[line.goods - 1].title;
    goods.params = line.params;
    goods.market_price = line.market;
    goods.coupon_amount = line.coupon;
    three.goods.push_back(goods);
  }
  // Matches the lines: (100 - 12.5) + (59.90 - 0) + (129.00 - 10.00) = 266.40.
  three.order_amount = "266.40";
  orders.push_back(three);
  return orders;
}

// Regular goods get two pictures each and prices derived from the seed; edge goods continue the
// same index, so SPU numbers run from SPU100001 to SPU100014.
std::vector<PeerGoods> DemoGoods() {
  std::vector<PeerGoods> goods;
  int index = 1;
  for (const auto& seed : kGoods) {
    PeerGoods item;
    item.spu_no = "SPU" + std::to_string(100000 + index);
    item.name = seed.name;
    item.title = seed.title;
    item.images = GoodsPicture(index, 1) + "," + GoodsPicture(index, 2);
    item.market_price = seed.price;
    item.single_price = seed.price - 5;
    item.supply_price = seed.price * 0.6;
    item.offical_price = seed.price + 20;
    item.good_type = index % 2;
    item.inventory_manner = 1;
    // Only goods 6 has status 0.
    item.status = index == 6 ? 0 : 1;
    // Goods 3 holds 150; edge goods use 10 per index, so goods 7 holds 70.
    item.inventory = 50 * index;
    item.publish_date = "2026-11-" + std::to_string(10 + index);
    goods.push_back(item);
    ++index;
  }
  for (const auto& seed : kEdgeGoods) {
    PeerGoods item;
    item.spu_no = "SPU" + std::to_string(100000 + index);
    item.name = seed.name;
    item.title = seed.title;
    item.images = seed.images;
    item.market_price = seed.price;
    item.single_price = seed.price - 2;
    item.supply_price = seed.price * 0.5;
    item.offical_price = seed.price + 10;
    item.good_type = index % 2;
    item.inventory_manner = 2;
    item.status = 1;
    item.inventory = 10 * index;
    item.publish_date = "2026-12-" + std::to_string(index - 6);
    goods.push_back(item);
    ++index;
  }
  return goods;
}

std::vector<PeerHistoryMessage> DemoHistory(const PeerCustomer& customer, const PeerAgent& agent) {
  struct Line {
    int direction;  // 1: from the customer
    const char* text;
  };
  const Line lines[] = {
      {1, "你好，我想问一下订单什么时候发货？"},
      {2, "您好，已经在安排了，预计明天发出。"},
      {1, "好的，谢谢！"},
  };
  std::vector<PeerHistoryMessage> history;
  // std::stoll throws on a non-numeric id; customer 20001 starts 20001000 ms after the base, so
  // each customer's history has its own start time.
  int64_t time = 1796000000000 + std::stoll(customer.user_id) * 1000;
  int index = 0;
  // No indentation and UTF-8 output keep each content on one line, with the Chinese text
  // unescaped.
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  writer["emitUTF8"] = true;
  for (const auto& line : lines) {
    // Only direction 1 takes the customer's name and avatar; any other value takes the agent's.
    bool from_customer = line.direction == 1;
    Json::Value content;
    content["fromName"] = from_customer ? customer.nickname : agent.nickname;
    content["imageIconUrl"] = from_customer ? customer.avatar : agent.avatar;
    content["msgString"] = line.text;
    PeerHistoryMessage message;
    message.direction = line.direction;
    message.customer_id = customer.user_id;
    // Ids such as "h20001-0" differ by customer and position.
    message.msg_id = "h" + customer.user_id + "-" + std::to_string(index);
    message.content = Json::writeString(writer, content);
    message.msg_type = 34;
    // The three messages are 60000 ms apart.
    message.create_time = time + index * 60000;
    history.push_back(message);
    ++index;
  }
  return history;
}

std::vector<DemoPicture> DemoPictures() {
  std::vector<DemoPicture> pictures;
  uint8_t shade = 40;
  for (const auto& agent : DemoAgents()) {
    if (agent.avatar.empty()) continue;
    // With three agents that have avatars, the shades are 40, 90 and 140.
    pictures.push_back({agent.avatar, 30, shade, 200});
    shade = static_cast<uint8_t>(shade + 50);
  }
  shade = 40;
  for (const auto& customer : DemoCustomers()) {
    // The five customers get shades 40, 80, 120, 160 and 200.
    pictures.push_back({customer.avatar, 220, shade, 60});
    shade = static_cast<uint8_t>(shade + 40);
  }
  for (int goods = 1; goods <= static_cast<int>(std::size(kGoods)); ++goods) {
    for (int index = 1; index <= 2; ++index) {
      // The first value is 40 times the goods number, at most 240 for goods 6, so it fits in
      // uint8_t.
      pictures.push_back({GoodsPicture(goods, index), static_cast<uint8_t>(40 * goods), static_cast<uint8_t>(180),
                          static_cast<uint8_t>(100 * index)});
    }
  }
  // One entry for each picture path of an edge goods; the goods with no images gets none, and the
  // g14 entry carries the path without the "{media}" prefix.
  const DemoPicture edge[] = {
      {"/images/goods/g7_1.png", 230, 120, 40},  {"/images/goods/g7_2.png", 60, 160, 230},
      {"/images/goods/g7_3.png", 150, 80, 200},  {"/images/goods/g9_1.png", 200, 60, 90},
      {"/images/goods/g10_1.png", 120, 120, 120}, {"/images/goods/g11_1.png", 40, 40, 40},
      {"/images/goods/a/cover.png", 240, 200, 40}, {"/images/goods/b/cover.png", 40, 120, 90},
      {"/images/goods/g14_1.png", 20, 170, 190},
  };
  pictures.insert(pictures.end(), std::begin(edge), std::end(edge));
  return pictures;
}

// Each entry holds a served path, a display name and the text content.
std::vector<DemoFile> DemoFiles() {
  return {
      {"/files/demo/return-policy.txt", "退换货说明.txt",
       "七天无理由退换货：商品未使用、包装完好，签收后七天内可申请。\n运费：质量问题由本店承担。\n"},
      {"/files/demo/size-chart.csv", "尺码表.csv", "尺码,胸围,衣长\nS,92,66\nM,96,68\nL,100,70\nXL,104,72\n"},
  };
}

// Twelve lines the customers pick from when they write; two end in an f[...] code.
std::vector<std::string> DemoCustomerLines() {
  return {
      "在吗？",
      "请问这款还有货吗？",
      "我的订单什么时候发货呀",
      "能便宜一点吗f[013]",
      "这个颜色和图片一样吗？",
      "快递到杭州要几天？",
      "收到了，质量不错f[014]",
      "可以开发票吗？",
      "尺码偏大还是偏小？",
      "我想换一个颜色，可以吗",
      "包装有点破损，里面的东西没事",
      "好的，我再看看",
  };
}

// Six answers to the agent's texts; two end in an f[...] code.
std::vector<std::string> DemoCustomerAnswers() {
  return {
      "好的，谢谢！",
      "明白了f[002]",
      "那我等一下",
      "行，就这样吧",
      "嗯嗯，麻烦你了",
      "收到f[004]",
  };
}

}  // namespace peer
