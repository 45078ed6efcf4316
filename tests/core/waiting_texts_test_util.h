#pragma once
// A customer's texts to the agent as the store keeps them received and not
// read yet: ids prefix0, prefix1..., one millisecond apart, in that order.

#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"

namespace orv_test {

inline std::vector<ui::RecordRow> WaitingTexts(const std::string& customer, const std::string& agent, int count,
                                               const std::string& prefix) {
  std::vector<ui::RecordRow> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ui::RecordRow row;
    row.fromId = customer;
    row.fromName = "顾客";
    row.destId = agent;
    row.MsgId = prefix + std::to_string(i);
    row.content = "在吗 " + std::to_string(i);
    row.msgType = 0;
    row.Date = "26-12-01";
    row.Time = "10:00";
    row.timeStamp = 1764600000000 + i;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace orv_test
