/*
 * Turns one typed console line into a customer push or a raw send through CustomerSide, and
 * answers with a one-line report. The first word picks the command; for the envelope kinds it
 * fills a CustomerPush from the remaining words and hands it to CustomerSide::Push, while "raw"
 * and "again" go through PushRaw. Whatever went out last is kept in last_line_, so "again" repeats
 * it verbatim, same msgId included, on every open link. "assign" also stores a demo history in
 * PeerState before the assignment itself is pushed.
 */
#include "peer/peer_console.h"

#include <sstream>
#include <vector>

#include "peer/peer_chat_envelope.h"
#include "peer/peer_customer_push.h"
#include "peer/peer_customer_side.h"
#include "peer/peer_state.h"

namespace peer {

namespace {

const char kHelp[] =
    "commands: text C words | picture C [address] | file C [address [name]] | voice C [address] | "
    "video C [address] | order C | withdraw C ID [msgid] | read C ID[,ID] | assign C | raw TEXT | again";

// Splits on any whitespace, so runs of spaces never produce empty words.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The rest of the line after the first `skip` words.
std::string RestAfter(const std::string& line, std::size_t skip) {
  // Skips `skip` space-separated words and then the spaces after them; e.g. "text c1  hello world"
  // with skip 2 gives "hello world", and running out of words gives an empty string.
  std::size_t at = 0;
  for (std::size_t i = 0; i < skip; ++i) {
    at = line.find_first_not_of(' ', at);
    at = line.find(' ', at);
    if (at == std::string::npos) return {};
  }
  at = line.find_first_not_of(' ', at);
  return at == std::string::npos ? std::string() : line.substr(at);
}

// Empty pieces are dropped, so "a,,b," gives {a, b}.
std::vector<std::string> SplitIds(const std::string& text) {
  std::vector<std::string> ids;
  std::stringstream in(text);
  for (std::string id; std::getline(in, id, ',');) {
    if (!id.empty()) ids.push_back(id);
  }
  return ids;
}

}  // namespace

std::string PeerConsole::Run(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  if (words.empty()) return {};
  const std::string& command = words[0];
  if (command == "help") return kHelp;
  // Everything after the command is sent as it is, inner spacing kept, and the answer reports how
  // many links SendTo reached.
  if (command == "raw") {
    const std::string text = RestAfter(line, 1);
    const int reached = customers_.PushRaw(text);
    last_line_ = text;
    return "raw text sent on " + std::to_string(reached) + " links";
  }
  if (command == "again") {
    // Only the raw branch and a successful envelope push set last_line_.
    if (last_line_.empty()) return "nothing sent yet";
    return "sent again on " + std::to_string(customers_.PushRaw(last_line_)) + " links";
  }
  const std::pair<const char*, int> kinds[] = {
      {"text", kKindText},   {"picture", kKindPicture},  {"file", kKindFile},
      {"voice", kKindVoice}, {"video", kKindVideo},      {"order", kKindOrderCard},
      {"withdraw", kKindWithdraw}, {"read", kKindReadReceipt}, {"assign", kKindCustomerAssigned},
  };
  CustomerPush push;
  bool known = false;
  for (const auto& [name, kind] : kinds) {
    if (command == name) {
      push.kind = kind;
      known = true;
    }
  }
  // Every envelope command needs at least the customer word; "-" leaves customer_id empty, which
  // CustomerSide reads as the first demo customer.
  if (!known || words.size() < 2) return std::string("? ") + kHelp;
  if (words[1] != "-") push.customer_id = words[1];
  const std::string arg = words.size() > 2 ? words[2] : std::string();
  switch (push.kind) {
    case kKindText:
      push.text = RestAfter(line, 2);
      break;
    case kKindPicture:
    case kKindVoice:
    case kKindVideo:
      push.address = arg;
      break;
    case kKindFile:
      push.address = arg;
      // The name is the whole rest of the line, so it may contain spaces.
      push.file_name = words.size() > 3 ? RestAfter(line, 3) : std::string();
      break;
    case kKindWithdraw:
      if (arg.empty()) return "withdraw needs the message id";
      push.ids = {arg};
      push.lower_case_withdraw_key = words.size() > 3 && words[3] == "msgid";
      break;
    case kKindReadReceipt:
      push.ids = SplitIds(arg);
      if (push.ids.empty()) return "read needs message ids";
      break;
    case kKindCustomerAssigned: {
      // Only the first matching customer, or the first of all for "-", gets its history replaced,
      // with the first agent as the other side; with no agents nothing is stored, but the
      // assignment is still pushed.
      for (const PeerCustomer& customer : state_.Customers()) {
        if (push.customer_id.empty() || customer.user_id == push.customer_id) {
          const std::vector<PeerAgent> agents = state_.Agents();
          if (agents.empty()) break;
          state_.SetHistory(customer.user_id, DemoHistoryOfEveryKind(customer, agents.front(), state_.Orders()));
          break;
        }
      }
      break;
    }
    default:
      break;
  }
  const std::string sent = customers_.Push(push);
  // Push returns the line sent on the first link it reached; empty means the customer id matched
  // nobody, the side has stopped, or no link took it.
  if (sent.empty()) return "not sent: no agent signed in, or no such customer";
  last_line_ = sent;
  return "sent " + sent;
}

}  // namespace peer
