#pragma once
// The reading side of chat envelopes: one received text into its routing
// keys and tree, or the reason it is skipped.

#include <json/value.h>

#include <boost/property_tree/ptree.hpp>
#include <cstddef>
#include <string>

// The largest envelope read unless the service settings' envelope_limit
// says otherwise; larger texts are skipped unparsed.
constexpr std::size_t kDefaultEnvelopeLimit = 1024 * 1024;

enum class IncomingVerdict {
  kDispatch,      // hand it to its kind's handler (if any), then receipt
  kEmpty,         // the queue had nothing
  kTooLarge,      // over the size limit
  kNotJson,       // not a JSON object (bad text, binary frame...)
  kNoMsgId,       // a chat kind without a message id
  kBadId,         // a chat kind whose fromId or destId is not decimal
};

struct IncomingEnvelope {
  IncomingVerdict verdict = IncomingVerdict::kEmpty;
  // The whole envelope, `content` included (a JSON text of its own), read
  // by the chat's one JSON reader (received_json.h): every scalar a text.
  Json::Value tree;
  int messageType = 0;
  int fromType = 0;
  std::string msgId;
  std::string fromId;
  std::string destId;
};

// Reads one received text: CR LF and lone CR become LF, then the text is
// parsed and the five routing keys read (whole numbers default 0, texts
// default empty; a number and a text of digits read alike). Skipped texts
// and kinds without a handler are logged here, unless under QuietReading;
// the text itself never goes to the log.
// Without a limit, the service settings' envelope_limit holds.
IncomingEnvelope ReadIncomingEnvelope(const std::wstring& text);
IncomingEnvelope ReadIncomingEnvelope(const std::string& utf8);
IncomingEnvelope ReadIncomingEnvelope(const std::wstring& text, std::size_t size_limit);
IncomingEnvelope ReadIncomingEnvelope(const std::string& utf8, std::size_t size_limit);

// The same reads over the tree reader's trees, for the service's replies:
// a member read as a whole number (the member's whole text must be one,
// blanks around it allowed; otherwise fallback).
long long ReadWholeNumber(const boost::property_tree::ptree& tree, const std::string& key,
                          long long fallback);
// A member read as text, "" when missing; an object or array reads as "".
std::string ReadText(const boost::property_tree::ptree& tree, const std::string& key);
