#pragma once
// A stored chat between the agent kefu01 (10001) and the customer 20001,
// for the tests of the chat-history window, headless and on a display.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/app_context.h"
#include "core/user_date_db.h"
#include "framework/ui/box.h"

namespace history_test {

// Record n ("h" + n, a minute after n - 1), the customer's when n is odd.
inline void StoreRecord(int n, int kind, const std::string& content) {
  ui::RecordRow row;
  const bool incoming = n % 2 == 1;
  row.fromId = incoming ? "20001" : "10001";
  row.destId = incoming ? "10001" : "20001";
  row.fromName = incoming ? "顾客" : "客服";
  row.MsgId = "h" + std::to_string(n);
  row.msgType = kind;
  row.content = content;
  row.timeStamp = 1765000000000LL + n * 60000LL;
  ASSERT_TRUE(AppContext::Instance().userDateDB->InsertRecord(row));
}

// Texts first .. first + count - 1, a notice as every notice_every-th.
inline void StoreChat(int count, int notice_every = 0, int first = 1) {
  for (int n = first; n < first + count; ++n) {
    const int kind = notice_every > 0 && n % notice_every == 0 ? 101 : 0;
    StoreRecord(n, kind, "第 " + std::to_string(n) + " 条");
  }
}

// Texts 1 .. count, notices as the given records.
inline void StoreChat(int count, const std::vector<int>& notices) {
  for (int n = 1; n <= count; ++n) {
    const bool notice = std::find(notices.begin(), notices.end(), n) != notices.end();
    StoreRecord(n, notice ? 101 : 0, "第 " + std::to_string(n) + " 条");
  }
}

// What a history list shows of the records from first to last: their
// names, oldest first, without the notices.
inline std::vector<std::wstring> Shown(int first, int last, const std::vector<int>& notices = {}) {
  std::vector<std::wstring> names;
  for (int n = first; n <= last; ++n) {
    if (std::find(notices.begin(), notices.end(), n) == notices.end()) names.push_back(L"h" + std::to_wstring(n));
  }
  return names;
}

inline std::vector<std::wstring> Names(ui::Box* list) {
  std::vector<std::wstring> names;
  for (std::size_t i = 0; i < list->GetCount(); ++i) names.push_back(list->GetItemAt(i)->GetName());
  return names;
}

}  // namespace history_test
