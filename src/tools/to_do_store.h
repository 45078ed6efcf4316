#pragma once
// One customer's to-do items as last read from the user database: only a
// cache, read again by every operation.

#include <climits>
#include <string>
#include <vector>

#include "core/records.h"

namespace ui {
class UserDateDB;
}

class ToDoStore {
 public:
  // NextId's answer when no number can be given: the items could not be
  // read (a guess would replace an item), or the largest is INT_MAX.
  static constexpr int kNoId = 0;

  // Items are read through db; null reads through ui::UserDateDB::Instance().
  explicit ToDoStore(ui::UserDateDB* db = nullptr) : db_(db) {}

  // The process-wide store that numbers new items.
  static ToDoStore& Instance();

  // The customer's items in table order, read now. Empty when there are
  // none, and when they could not be read (read_failed() says which).
  std::vector<ui::ToDoItem> Load(const std::wstring& fid);
  // The customer's largest item number plus one; 1 when there is none.
  int NextId(const std::wstring& fid);
  bool read_failed() const { return read_failed_; }

 private:
  ui::UserDateDB* db_;
  std::vector<ui::ToDoItem> items_;
  bool read_failed_ = false;
};
