/*
 * Reads one customer's items through the injected database or the global one into items_. NextId
 * takes the largest cached id after a fresh read.
 */
#include "tools/to_do_store.h"

#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/trace.h"

namespace {
constexpr const char* kLogSource = "to_do";
}  // namespace

ToDoStore& ToDoStore::Instance() {
  // The store is allocated once and never deleted, so it stays usable while the process exits.
  static auto* store = new ToDoStore;
  return *store;
}

std::vector<ui::ToDoItem> ToDoStore::Load(const std::wstring& fid) {
  ui::UserDateDB& db = db_ ? *db_ : ui::UserDateDB::Instance();
  // Any nonzero status from SelectToDos counts as a failed read.
  read_failed_ = db.SelectToDos(fid, items_) != 0;
  if (items_.empty()) nbase::Trace(std::wstring(L"待办列表未成功"));
  return items_;
}

int ToDoStore::NextId(const std::wstring& fid) {
  Load(fid);
  if (read_failed_) return kNoId;
  int largest = 0;
  for (const auto& item : items_) {
    if (item.id > largest) largest = item.id;
  }
  // This check keeps largest + 1 from overflowing. Example: ids 3 and 7 give 8, and no items give
  // 1.
  if (largest == INT_MAX) {
    QLOG_APP(kLogSource, L"no to-do number is left above {0}") << largest;
    return kNoId;
  }
  return largest + 1;
}
