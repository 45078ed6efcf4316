// The records that wait for the store: per chat, in the order they came,
// each written once, after the new chats' contacts that wait with them, and
// written read only when the agent saw a customer's message or the
// customer read the agent's.

#include "main_window/unkept_records.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using ui::RecordInsert;
using ui::RecordRow;
using ui::UnkeptRecords;

UnkeptRecords::Entry Waiting(const std::wstring& chat, const std::string& from, const std::string& id,
                             bool seen = false) {
  UnkeptRecords::Entry entry;
  entry.chatId = chat;
  entry.row.fromId = from;
  entry.row.MsgId = id;
  entry.seen = seen;
  return entry;
}

std::vector<std::string> Ids(const std::vector<RecordRow>& rows) {
  std::vector<std::string> ids;
  for (const RecordRow& row : rows) ids.push_back(row.MsgId);
  return ids;
}

TEST(UnkeptRecordsTest, EachChatGetsItsOwnRecordsInTheOrderTheyCameOnceEach) {
  UnkeptRecords unkept;
  EXPECT_TRUE(unkept.Hold(Waiting(L"20001", "20001", "a")));
  EXPECT_TRUE(unkept.Hold(Waiting(L"20002", "20002", "b")));
  EXPECT_TRUE(unkept.Hold(Waiting(L"20001", "10001", "c")));
  // Sent again before it was written: the first copy stays.
  UnkeptRecords::Entry again = Waiting(L"20001", "20001", "a");
  again.row.content = "second copy";
  EXPECT_FALSE(unkept.Hold(again));
  EXPECT_EQ(Ids(unkept.RowsOf(L"20001")), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(unkept.RowsOf(L"20001").front().content, "");
  EXPECT_EQ(Ids(unkept.RowsOf(L"20002")), (std::vector<std::string>{"b"}));
  EXPECT_TRUE(unkept.RowsOf(L"20003").empty());
  unkept.Forget("a");
  EXPECT_FALSE(unkept.Holds("a"));
  EXPECT_EQ(unkept.Size(), 2u);
}

// The store takes every contact: only the records' fate counts.
RecordInsert AnyContact(const ui::SessionInfo&) { return RecordInsert::kInserted; }

// A record written into a batch that was then not kept waits again: at its
// own place, not after those that came later, so its chat shows it and the
// next round writes it in the order the messages came.
TEST(UnkeptRecordsTest, ARecordHeldAgainAfterALostWriteGoesBackToItsPlace) {
  UnkeptRecords unkept;
  for (const char* id : {"a", "b", "c"}) unkept.Hold(Waiting(L"20001", "20001", id));
  const UnkeptRecords::Writers writers{AnyContact, [](const RecordRow&) { return RecordInsert::kInserted; }};
  UnkeptRecords::Entry a;
  UnkeptRecords::Entry b;
  ASSERT_TRUE(unkept.WriteOne("a", writers, &a));
  ASSERT_TRUE(unkept.WriteOne("b", writers, &b));
  EXPECT_TRUE(unkept.Hold(Waiting(L"20001", "20001", "d")));
  // The batch holding a and b is not kept: they wait again, b first.
  EXPECT_TRUE(unkept.Hold(std::move(b)));
  EXPECT_TRUE(unkept.Hold(std::move(a)));
  EXPECT_EQ(Ids(unkept.RowsOf(L"20001")), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(UnkeptRecordsTest, ARoundWritesOldestFirstUntilTheStoreRefusesOne) {
  UnkeptRecords unkept;
  for (const char* id : {"a", "b", "c", "d"}) unkept.Hold(Waiting(L"20001", "20001", id));
  std::vector<std::string> tried;
  // "b" was stored meanwhile (the service sent it again); "c" is refused.
  const UnkeptRecords::Writers writers{AnyContact, [&](const RecordRow& row) {
                                         tried.push_back(row.MsgId);
                                         if (row.MsgId == "b") return RecordInsert::kDuplicate;
                                         return row.MsgId == "c" ? RecordInsert::kFailed : RecordInsert::kInserted;
                                       }};
  std::vector<std::string> written;
  for (const UnkeptRecords::Entry& entry : unkept.WriteAll(writers).records) written.push_back(entry.row.MsgId);
  EXPECT_EQ(written, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(tried, (std::vector<std::string>{"a", "b", "c"})) << "nothing after a refusal";
  EXPECT_EQ(Ids(unkept.RowsOf(L"20001")), (std::vector<std::string>{"c", "d"}));

  UnkeptRecords::Entry one;
  EXPECT_FALSE(unkept.WriteOne("c", writers, &one));
  EXPECT_TRUE(unkept.Holds("c"));
  EXPECT_TRUE(unkept.WriteOne("d", writers, &one));
  EXPECT_EQ(one.row.MsgId, "d");
  EXPECT_FALSE(unkept.Holds("d"));
  EXPECT_FALSE(unkept.WriteOne("d", writers, &one)) << "written once";
}

// A chat whose records are stored has its row: the waiting contacts go in
// first, once each, and while the store refuses one no record is written.
TEST(UnkeptRecordsTest, ContactsGoInBeforeAnyRecordAndOnceEach) {
  UnkeptRecords unkept;
  ui::SessionInfo first;
  first.Id = L"20031";
  ui::SessionInfo second;
  second.Id = L"20032";
  EXPECT_TRUE(unkept.HoldContact(first));
  EXPECT_FALSE(unkept.HoldContact(first));
  EXPECT_FALSE(unkept.Empty()) << "a contact waits";
  EXPECT_TRUE(unkept.HoldContact(second));
  unkept.Hold(Waiting(L"20031", "20031", "a"));

  std::vector<std::wstring> contacts_tried;
  std::vector<std::string> records_tried;
  bool take_contacts = false;
  const UnkeptRecords::Writers writers{[&](const ui::SessionInfo& contact) {
                                         contacts_tried.push_back(contact.Id);
                                         // The first goes in; the second only once the store takes it.
                                         return contact.Id == L"20031" || take_contacts ? RecordInsert::kInserted
                                                                                       : RecordInsert::kFailed;
                                       },
                                       [&](const RecordRow& row) {
                                         records_tried.push_back(row.MsgId);
                                         return RecordInsert::kInserted;
                                       }};
  UnkeptRecords::Entry one;
  EXPECT_FALSE(unkept.WriteOne("a", writers, &one));
  UnkeptRecords::Written written = unkept.WriteAll(writers);
  EXPECT_EQ(written.contacts, 0u);
  EXPECT_TRUE(written.records.empty());
  EXPECT_EQ(contacts_tried, (std::vector<std::wstring>{L"20031", L"20032", L"20032"}));
  EXPECT_TRUE(records_tried.empty()) << "no record while a contact waits";
  EXPECT_EQ(unkept.ContactCount(), 1u);

  take_contacts = true;
  written = unkept.WriteAll(writers);
  EXPECT_EQ(written.contacts, 1u);
  ASSERT_EQ(written.records.size(), 1u);
  EXPECT_EQ(records_tried, std::vector<std::string>{"a"});
  EXPECT_EQ(contacts_tried.back(), L"20032");
  EXPECT_TRUE(unkept.Empty());
}

// A customer's message is written unread, seen or not: it is stored read
// only once the service has its read receipt, which it asks for when the
// agent saw it. The agent's own message is written read when the
// customer's read receipt came while it waited.
TEST(UnkeptRecordsTest, WrittenReadIsWhatTheCustomerReadAndTheAgentsSeeingAsksForAReceipt) {
  const struct {
    const char* name;
    const char* from;
    bool seen;
    bool read_by_customer;
    bool read;
    bool receipt;
  } cases[] = {
      {"customer's, seen", "20001", true, false, false, true},
      {"customer's, not seen", "20001", false, false, false, false},
      {"agent's own, seen", "10001", true, false, false, false},
      {"agent's own, read by the customer", "10001", true, true, true, false},
      {"agent's own, read by the customer, not seen", "10001", false, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UnkeptRecords unkept;
    unkept.Hold(Waiting(L"20001", c.from, "m"));
    if (c.seen) unkept.MarkSeen(L"20001");
    unkept.MarkSeen(L"20002");
    EXPECT_EQ(unkept.SetRead(c.read_by_customer ? "m" : "other"), c.read_by_customer);
    std::set<bool> read;
    const UnkeptRecords::Written written = unkept.WriteAll({AnyContact, [&](const RecordRow& row) {
                                                              read.insert(row.isRead);
                                                              return RecordInsert::kInserted;
                                                            }});
    EXPECT_EQ(read, std::set<bool>{c.read});
    ASSERT_EQ(written.records.size(), 1u);
    EXPECT_EQ(UnkeptRecords::OwesReadReceipt(written.records.front()), c.receipt);
  }
}

}  // namespace
