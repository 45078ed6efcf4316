#pragma once
// The contents of the notices about messages already exchanged: read
// receipts (33), withdraw notices (32) and the service's acknowledgements
// (998).

#include <string>
#include <vector>

// The message ids a read receipt names, in order, empty ids left out. Every
// backslash of the content text is read as a double quote first, as the
// service writes its receipts; a text that is then no JSON array gives none.
std::vector<std::string> ReadReceiptIds(const std::string& content_text);

// The withdrawn message's id: `msgId`, else `msgid`; empty when the content
// is no JSON object or names none.
std::string WithdrawnMessageId(const std::string& content_text);

// The message a server acknowledgement names: `msgId` of its content; empty
// when the content is no JSON object or names none.
std::string AcknowledgedMessageId(const std::string& content_text);
