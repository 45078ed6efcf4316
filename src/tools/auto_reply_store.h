#pragma once
// Automatic-reply rules as the incoming-text handler matches them. A store
// never writes the table: callers run the statements, then tell the store.
// The table is the authority: Match and NextId read it again first, so a
// rule saved through any store (or by another connection to the file)
// answers the very next text. The read is skipped only when the database
// reports no rule write since the last read (see
// ui::UserDateDB::AutoRepliesVersion); re-reading 1,000 rules costs several
// times the match itself. UI thread only; the stores have no lock.

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/user_date_db.h"

// A rule as matched: the keyword text cut into its keywords.
struct AutoReplyRule {
  int id = 0;
  std::vector<std::wstring> keywords;
  std::wstring reply;
};

class AutoReplyStore {
 public:
  // NextId's answer when the largest stored id leaves no room above it.
  static constexpr int kNoFreeId = 0;

  // Rules are read through db; null reads through ui::UserDateDB::Instance()
  // (both reach the same file of the signed-in agent).
  explicit AutoReplyStore(ui::UserDateDB* db = nullptr) : db_(db) {}

  // The process-wide store of the rule editors and the rule list.
  static AutoReplyStore& Instance();

  // Reads every rule in table order (creation order). False when the rules
  // could not be read: the store is then empty.
  bool Reload();
  // How many times the table was read; for tests and the benchmark.
  std::uint64_t reads() const { return reads_; }
  // The reply of the first rule, in table order, one of whose keywords is
  // in text (ASCII letters folded); empty when none. A matching rule with
  // an empty reply ends the search.
  std::wstring Match(const std::wstring& text);
  // The largest stored id plus one, at least 1; kNoFreeId when the largest
  // id is INT_MAX.
  int NextId();
  void Add(const ui::AutoReplyRow& row);
  // The first row and the first rule with the row's id take its texts.
  void Update(const ui::AutoReplyRow& row);
  // Every row and rule with the id.
  void Remove(int id);

  const std::vector<ui::AutoReplyRow>& rows() const { return rows_; }
  const std::vector<AutoReplyRule>& rules() const { return rules_; }

  // The keyword text cut at U+0020 only; empty pieces dropped, the rest
  // kept exactly, in order.
  static std::vector<std::wstring> SplitKeywords(const std::wstring& keyword);
  // A..Z to a..z; every other character unchanged.
  static std::wstring FoldAscii(std::wstring text);
  static AutoReplyRule BuildRule(const ui::AutoReplyRow& row);

 private:
  ui::UserDateDB& Database() const;
  // Reads the table unless the database reports no change since the last
  // read that succeeded. Add, Update and Remove count as changes.
  void Refresh();

  ui::UserDateDB* db_;
  std::vector<ui::AutoReplyRow> rows_;
  std::vector<AutoReplyRule> rules_;
  // The version the rows were read at; invalid when they may differ from
  // the table.
  ui::UserDateDB::RulesVersion read_at_;
  std::uint64_t reads_ = 0;
};
