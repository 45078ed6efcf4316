/*
 * Keeps a copy of the auto-reply table as rows and, index by index, as rules with split keywords.
 * Match and NextId call Refresh first, which compares the database's rules version with the one
 * saved at the last good Reload. Add, Update and Remove edit the copy and reset that version, so
 * the next Refresh reads the table again rather than keeping the local edits.
 */
#include "tools/auto_reply_store.h"

#include <algorithm>

#include "core/user_date_db.h"
#include "framework/base/logger.h"
#include "framework/base/trace.h"

namespace {
constexpr const char* kLogSource = "auto_reply";
}  // namespace

AutoReplyStore& AutoReplyStore::Instance() {
  // Kept until the process ends: late callers at exit find it, not a
  // destroyed object.
  static auto* store = new AutoReplyStore;
  return *store;
}

ui::UserDateDB& AutoReplyStore::Database() const { return db_ ? *db_ : ui::UserDateDB::Instance(); }

std::vector<std::wstring> AutoReplyStore::SplitKeywords(const std::wstring& keyword) {
  std::vector<std::wstring> pieces;
  std::size_t start = 0;
  // For example, L"hi  there" gives hi and there: the double blank yields an empty piece, which is
  // skipped, and an empty text gives no pieces.
  while (start <= keyword.size()) {
    std::size_t end = keyword.find(L' ', start);
    if (end == std::wstring::npos) end = keyword.size();
    if (end > start) pieces.push_back(keyword.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::wstring AutoReplyStore::FoldAscii(std::wstring text) {
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  }
  return text;
}

AutoReplyRule AutoReplyStore::BuildRule(const ui::AutoReplyRow& row) {
  return AutoReplyRule{row.id, SplitKeywords(row.keyword), row.reply};
}

bool AutoReplyStore::Reload() {
  // Both copies are cleared before the read, so a failed read leaves the store empty; reads_
  // counts failed reads too.
  rows_.clear();
  rules_.clear();
  ++reads_;
  // Taken before the read: a write in between makes the next look read again.
  const ui::UserDateDB::RulesVersion version = Database().AutoRepliesVersion();
  const bool read = Database().SelectAutoReplies(rows_);
  // A failed read keeps a default version, so the next Refresh tries again.
  read_at_ = read ? version : ui::UserDateDB::RulesVersion();
  rules_.reserve(rows_.size());
  for (const auto& row : rows_) rules_.push_back(BuildRule(row));
  return read;
}

void AutoReplyStore::Refresh() {
  if (read_at_.valid && Database().AutoRepliesVersion() == read_at_) return;
  Reload();
}

std::wstring AutoReplyStore::Match(const std::wstring& text) {
  Refresh();
  const std::wstring folded = FoldAscii(text);
  for (const auto& rule : rules_) {
    for (const auto& keyword : rule.keywords) {
      // Keywords are folded on each call, so the text Hello World matches the keyword WORLD. Empty
      // keywords cannot occur because SplitKeywords drops them.
      if (folded.find(FoldAscii(keyword)) != std::wstring::npos) return rule.reply;
    }
  }
  return std::wstring();
}

int AutoReplyStore::NextId() {
  Refresh();
  // The count starts at 0, so no rules, or only negative ids, give 1.
  int largest = 0;
  for (const auto& rule : rules_) {
    if (rule.id > largest) largest = rule.id;
  }
  // This keeps largest + 1 from overflowing.
  if (largest == INT_MAX) {
    QLOG_APP(kLogSource, L"no rule id is left above {0}") << largest;
    return kNoFreeId;
  }
  const int next = largest + 1;
  nbase::Trace(std::to_string(next));
  return next;
}

void AutoReplyStore::Add(const ui::AutoReplyRow& row) {
  // Update and Remove do the same: a default version makes the next Refresh read the table, which
  // then replaces these local edits.
  read_at_ = ui::UserDateDB::RulesVersion();
  rows_.push_back(row);
  rules_.push_back(BuildRule(row));
}

void AutoReplyStore::Update(const ui::AutoReplyRow& row) {
  read_at_ = ui::UserDateDB::RulesVersion();
  for (auto& stored : rows_) {
    if (stored.id == row.id) {
      stored.keyword = row.keyword;
      stored.reply = row.reply;
      break;
    }
  }
  for (auto& rule : rules_) {
    if (rule.id == row.id) {
      rule.keywords = SplitKeywords(row.keyword);
      rule.reply = row.reply;
      break;
    }
  }
}

void AutoReplyStore::Remove(int id) {
  read_at_ = ui::UserDateDB::RulesVersion();
  auto row_end = std::remove_if(rows_.begin(), rows_.end(), [id](const ui::AutoReplyRow& r) { return r.id == id; });
  rows_.erase(row_end, rows_.end());
  auto rule_end = std::remove_if(rules_.begin(), rules_.end(), [id](const AutoReplyRule& r) { return r.id == id; });
  rules_.erase(rule_end, rules_.end());
}
